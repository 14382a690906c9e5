// The tool paths in the registry and the Setup dialog, driven as a person
// would: text typed, buttons clicked, the folder browser and message boxes
// answered by a script.
#include "sdk/build/vudur/SetupDialog.h"
#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sdk/build/vudur/ToolPaths.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/TestFolders.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The tests read the registry directly under this key, so the key and value names are checked
// apart from what LoadToolPaths makes of them.
const std::string kKey = "HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent";
// Indexed like ToolPaths, in the order root, lib, libcc, include; the root path is stored under
// the name BinPath.
const char *const kValueNames[TOOL_PATH_COUNT] = {"BinPath", "LibPath", "LibCcPath", "IncludePath"};
const ToolPaths kDefaults = {"/opt/zlkgsdk", "/opt/zlkgsdk/zelkor/m68k-zelkor-coff/lib",
                             "/opt/zlkgsdk/zelkor/lib/gcc-lib/m68k-zelkor-coff/2.96", "/opt/zlkgsdk/usr/include"};
// Differs from kDefaults in all four places, so a value swapped with its neighbour or replaced by
// a default shows up in a comparison.
const ToolPaths kMine = {"/home/dev/sdk", "/home/dev/sdk/lib", "/home/dev/sdk/libcc", "/home/dev/sdk/include"};
const char *const kEdits[TOOL_PATH_COUNT] = {"id1007", "id1008", "id1009", "id1010"};
const char *const kBrowseButtons[TOOL_PATH_COUNT] = {"id1001", "id1002", "id1003", "id1004"};

// Reads the values without LoadToolPaths, which writes defaults for a missing key and would hide
// the gap. A value that is absent comes back as "<missing>", which equals no path used here.
ToolPaths StoredPaths()
{
    ToolPaths paths;
    for (int index = 0; index < TOOL_PATH_COUNT; ++index)
        paths[index] = RegistryReadString(kKey, kValueNames[index]).value_or("<missing>");
    return paths;
}

// Each test builds a dialog with Show, queues answers in script, then works the widgets through
// Type and Click. What the dialog did is read back from its edits, from Paths() and from the
// registry.
class SetupTest : public UserFoldersTest {
protected:
    void SetUp() override { EnsureApplication(); }

    // Assigning the pointer destroys any earlier dialog. The dialog is shown with show() rather
    // than exec(), so control returns to the test, which can then type and click.
    void Show(const ToolPaths &paths)
    {
        dialog = std::make_unique<SetupDialog>(paths);
        dialog->show();
    }

    QLineEdit *Edit(int index)
    {
        // EXPECT is used because ASSERT cannot return from a function that yields a value; the
        // failure is recorded and names the missing edit.
        QLineEdit *edit = dialog->findChild<QLineEdit *>(kEdits[index]);
        EXPECT_NE(edit, nullptr) << kEdits[index];
        return edit;
    }

    ToolPaths Shown()
    {
        ToolPaths paths;
        for (int index = 0; index < TOOL_PATH_COUNT; ++index)
            paths[index] = Edit(index)->text().toStdString();
        return paths;
    }

    void Click(const char *name)
    {
        QPushButton *button = dialog->findChild<QPushButton *>(name);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // As if typed: the whole text of the edit replaced.
    void Type(int index, const QString &text)
    {
        // Without the selection the keys would be inserted into the old text instead of replacing
        // it.
        Edit(index)->selectAll();
        QTest::keyClicks(Edit(index), text);
    }

    // Declared before dialog so that it outlives it: members are destroyed in reverse order.
    DialogScript script;
    std::unique_ptr<SetupDialog> dialog;
};

} // namespace

// The key must be absent at the start, and the load must come before StoredPaths, because it is
// the load that writes the defaults.
TEST_F(SetupTest, WithoutTheKeyTheFourDefaultsAreWritten)
{
    EXPECT_FALSE(RegistryKeyExists(kKey));
    EXPECT_EQ(LoadToolPaths(), kDefaults);
    EXPECT_EQ(StoredPaths(), kDefaults);
}

TEST_F(SetupTest, StoredValuesAreTakenWhole)
{
    // This path has 405 characters, enough to show up a cut at a short fixed buffer.
    std::string longPath = "/opt/" + std::string(400, 'x');
    ASSERT_TRUE(RegistryWriteString(kKey, "BinPath", "/srv/zlk"));
    ASSERT_TRUE(RegistryWriteString(kKey, "LibCcPath", longPath));
    // The two the key lacks take their defaults.
    EXPECT_EQ(LoadToolPaths(), (ToolPaths{"/srv/zlk", kDefaults[LIB_PATH], longPath, kDefaults[INCLUDE_PATH]}));
    // Loading fills the gaps but leaves a value that was already there as it was.
    EXPECT_EQ(RegistryReadString(kKey, "BinPath"), "/srv/zlk");
}

TEST_F(SetupTest, StoreWritesTheFourValues)
{
    // Checked twice: the raw values prove each path went under its own name, and the load proves
    // they come back in the same order.
    ASSERT_TRUE(StoreToolPaths(kMine));
    EXPECT_EQ(StoredPaths(), kMine);
    EXPECT_EQ(LoadToolPaths(), kMine);
}

TEST_F(SetupTest, PathsMakeAndTheShellWouldSplitAreUnsafe)
{
    // An empty path and bytes outside ASCII count as safe. Blanks, quotes, and the characters that
    // make or a shell treats specially do not.
    const struct {
        const char *path;
        bool safe;
    } cases[] = {
        {"/opt/zlkgsdk", true},
        {"/home/dev/zlk-sdk_2.96/usr/include", true},
        {"/opt/Zlkgsdk/ünïcode/路径", true},
        {"", true},
        {"/opt/my sdk", false},
        {"/opt/my\tsdk", false},
        {"/opt/sdk\n", false},
        {"/opt/\"sdk\"", false},
        {"/opt/'sdk'", false},
        {"/opt/`id`", false},
        {"/opt/#sdk", false},
        {"/opt/$(HOME)", false},
        {"/opt/$HOME", false},
        {"/opt/a;rm", false},
        {"/opt/a&b", false},
        {"/opt/a|b", false},
        {"/opt/a<b", false},
        {"/opt/a>b", false},
        {"/opt/a(b", false},
        {"/opt/a)b", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsSafeToolPath(c.path), c.safe) << c.path;

    ToolPaths paths = kMine;
    EXPECT_FALSE(FirstUnsafeToolPath(paths));
    // The include path is spoiled first but has the higher index, 3 against 2, so the answer
    // LIB_CC_PATH shows that the search goes by index.
    paths[INCLUDE_PATH] = "/opt/a b";
    paths[LIB_CC_PATH] = "/opt/$x";
    EXPECT_EQ(FirstUnsafeToolPath(paths), LIB_CC_PATH);
    // The message names the field by its label in the dialog, so the user knows which one to
    // change.
    EXPECT_NE(UnsafeToolPathMessage(LIB_CC_PATH).find("LibCc Path"), std::string::npos);
}

TEST_F(SetupTest, DialogShowsTheFourPathsUnderTheirLabels)
{
    Show(kMine);
    EXPECT_EQ(dialog->windowTitle(), "Setup");
    EXPECT_EQ(Shown(), kMine);
    QStringList labels;
    // The whole list is compared, so an added label or a changed order fails here too.
    for (QLabel *label : dialog->findChildren<QLabel *>())
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Root Path :", "Lib Path :", "LibCc Path :", "Include Path :"}));
    for (const char *button : kBrowseButtons)
        EXPECT_EQ(dialog->findChild<QPushButton *>(button)->text(), "...");
    EXPECT_EQ(dialog->findChild<QPushButton *>("id1")->text(), "OK");
    EXPECT_EQ(dialog->findChild<QPushButton *>("id2")->text(), "Cancel");
}

TEST_F(SetupTest, EachBrowseButtonFillsItsOwnFieldOnly)
{
    // A fresh dialog for each button means that expected differs from kMine in just one place.
    for (int index = 0; index < TOOL_PATH_COUNT; ++index) {
        Show(kMine);
        // The answer is queued before the click, because the folder browser is opened and answered
        // while the click is being handled.
        script.AnswerPath("/picked/folder");
        Click(kBrowseButtons[index]);
        ToolPaths expected = kMine;
        expected[index] = "/picked/folder";
        EXPECT_EQ(Shown(), expected) << kBrowseButtons[index];
    }
    // The script outlives the four dialogs, so its record holds one entry per pass; entry 2
    // belongs to the LibCc button.
    ASSERT_EQ(script.Shown().size(), 4u);
    EXPECT_EQ(script.Shown()[2].kind, DialogKind::Folder);
    EXPECT_EQ(script.Shown()[2].caption, "Select Folder");
}

TEST_F(SetupTest, CancelledBrowserChangesNothing)
{
    Show(kMine);
    // The typed text differs from the path the dialog started with, so a cancel that reset the
    // field would be noticed.
    Type(LIB_PATH, "/typed");
    // An empty path is how the script plays a cancelled browser.
    script.AnswerPath("");
    Click("id1003");
    EXPECT_EQ(Shown(), (ToolPaths{kMine[ROOT_PATH], "/typed", kMine[LIB_CC_PATH], kMine[INCLUDE_PATH]}));
}

TEST_F(SetupTest, TypedTextSurvivesAnotherFieldsPick)
{
    Show(kMine);
    Type(ROOT_PATH, "/typed/root");
    script.AnswerPath("/picked/include");
    Click("id1004");
    EXPECT_EQ(Shown(), (ToolPaths{"/typed/root", kMine[LIB_PATH], kMine[LIB_CC_PATH], "/picked/include"}));
}

TEST_F(SetupTest, OKStoresTheFourFields)
{
    Show(kDefaults);
    Type(ROOT_PATH, "/typed/root");
    script.AnswerPath("/picked/libcc");
    Click("id1003");
    Click("id1");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // One typed field, one picked field and two untouched ones, so both ways of changing a path
    // reach the registry.
    ToolPaths expected{"/typed/root", kDefaults[LIB_PATH], "/picked/libcc", kDefaults[INCLUDE_PATH]};
    EXPECT_EQ(dialog->Paths(), expected);
    EXPECT_EQ(StoredPaths(), expected);
    // The one entry is the folder browser; a message box would have made it two.
    EXPECT_TRUE(script.Shown().size() == 1) << "no message";
}

TEST_F(SetupTest, CancelChangesNothing)
{
    Show(kMine);
    Type(ROOT_PATH, "/typed/root");
    script.AnswerPath("/picked");
    Click("id1002");
    Click("id2");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
    // Neither the typed root nor the picked lib folder may reach Paths().
    EXPECT_EQ(dialog->Paths(), kMine);
    // Show hands kMine straight to the dialog without loading, so the key would exist only if the
    // dialog had written it.
    EXPECT_FALSE(RegistryKeyExists(kKey));
}

TEST_F(SetupTest, OKRefusesAPathWithABlankAndStoresNothing)
{
    ASSERT_TRUE(StoreToolPaths(kMine));
    Show(kMine);
    Type(LIB_PATH, "/opt/my sdk/lib");
    // This path is acceptable, yet it must not be stored either: one bad field holds back all
    // four.
    Type(INCLUDE_PATH, "/opt/include");
    script.Answer(MessageAnswer::Ok);
    Click("id1");

    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::MessageBox);
    EXPECT_TRUE(script.Shown()[0].text.contains("Lib Path")) << script.Shown()[0].text.toStdString();
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for the path to be mended";
    EXPECT_EQ(dialog->Paths(), kMine);
    EXPECT_EQ(StoredPaths(), kMine);

    // Mended, it goes through.
    Type(LIB_PATH, "/opt/my_sdk/lib");
    Click("id1");
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The include path typed before the refusal is stored now, which shows that the refusal left
    // the fields alone.
    EXPECT_EQ(StoredPaths(), (ToolPaths{kMine[ROOT_PATH], "/opt/my_sdk/lib", kMine[LIB_CC_PATH], "/opt/include"}));
}

TEST_F(SetupTest, AFailedWriteIsToldAndThePathsStillHold)
{
    // Must be done before OK is clicked, so that the write fails.
    std::filesystem::create_directories(RegistryFilePath());  // a folder where the file should be
    Show(kDefaults);
    Type(ROOT_PATH, "/typed/root");
    script.Answer(MessageAnswer::Ok);
    Click("id1");
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains("could not be stored"));
    // A failed write does not keep the dialog open: the new paths are accepted and stay available
    // from Paths().
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Paths()[ROOT_PATH], "/typed/root");
}
