// The download list dialog with real files in the test's folder, its file
// dialog and warnings answered by a script; and the header block it checks
// names and sizes against.
#include "sync/DownloadList.h"

#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sync/TidewellSettings.h"
#include "sync/YmodemHeader.h"
#include "sync/tests/TidewellTestSupport.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>

#include <cstring>

namespace {

std::vector<uint8_t> Bytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The block is 133 bytes: a 3-byte start, 128 bytes of payload and a 2-byte CRC.
TEST(YmodemHeaderBlock, NotesBinIsNameSizeZerosAndItsCrc)
{
    YmodemHeader header;
    ASSERT_EQ(BuildYmodemHeader("notes.bin", 1000, header), HeaderFit::Fits);
    std::vector<uint8_t> expected = {0x01, 0x00, 0xFF};
    // The length 15 is passed because a string built from the literal alone would end at the first
    // NUL: 9 letters, NUL, 4 digits, NUL. The literal is split because "\0" followed directly by
    // "10" would be read as one octal escape.
    for (uint8_t byte : Bytes(std::string("notes.bin\0" "1000\0", 15)))
        expected.push_back(byte);
    // Zeros fill the payload up to byte 130, so the CRC takes bytes 131 and 132.
    expected.resize(131, 0);
    expected.push_back(0x21);
    expected.push_back(0x6B);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
}

TEST(YmodemHeaderBlock, EndOfBatchIsEmpty)
{
    YmodemHeader header = EndOfBatchHeader();
    std::vector<uint8_t> expected = {0x01, 0x00, 0xFF};
    // The two check bytes are zero too: a CRC that starts at zero stays zero over zero data.
    expected.resize(133, 0);
    EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
}

TEST(YmodemHeaderBlock, NameAndSizeMustFitAsCodePage936)
{
    // Name, NUL, digits and NUL take bytes 3 to 130: 128 bytes.
    const std::string fits = std::string(122, 'a') + ".b"; // 124 + 1 + 2 + 1
    // The limits are met from both sides. With size 100 the digits take 3 bytes, so the same name
    // needs 124 + 1 + 3 + 1 = 129; one more letter at size 10 gives 129 as well. 0x7FFFFFFF is the
    // largest size accepted.
    const struct {
        std::string name;
        uint64_t size;
        HeaderFit fit;
    } cases[] = {
        {fits, 10, HeaderFit::Fits},
        {fits, 100, HeaderFit::NameTooLong},
        {fits + "c", 10, HeaderFit::NameTooLong},
        {"big.bin", 0x7FFFFFFF, HeaderFit::Fits},
        {"big.bin", 0x80000000u, HeaderFit::FileTooLarge},
        {"\xF0\x9F\x98\x80.bin", 10, HeaderFit::NameNotCp936},
        {"\xE7\xAC\x94\xE8\xAE\xB0.bin", 10, HeaderFit::Fits}, // two characters of code page 936
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.size));
        YmodemHeader header{};
        EXPECT_EQ(BuildYmodemHeader(c.name, c.size, header), c.fit);
        // A refusal text is empty exactly when the header fits, so callers can use it as the test
        // for an error.
        EXPECT_EQ(HeaderRefusal(c.fit, c.name).empty(), c.fit == HeaderFit::Fits);
        if (c.fit != HeaderFit::Fits) {
            EXPECT_NE(HeaderRefusal(c.fit, c.name).find(c.name), std::string::npos) << "names the file";
        }
    }
    YmodemHeader header;
    ASSERT_EQ(BuildYmodemHeader("\xE7\xAC\x94\xE8\xAE\xB0.bin", 7, header), HeaderFit::Fits);
    // The name goes in as UTF-8 and is stored in code page 936: its first two characters shrink
    // from 6 bytes to 4. Bytes 3 to 13 hold the 8-byte name, NUL, the digit 7 and NUL.
    EXPECT_EQ(std::vector<uint8_t>(header.begin() + 3, header.begin() + 14),
              (std::vector<uint8_t>{0xB1, 0xCA, 0xBC, 0xC7, '.', 'b', 'i', 'n', 0, '7', 0}));
}

// Each test gets a dialog that is already shown, with an empty folder of its own for the files it
// offers.
class DownloadListTest : public TidewellTest {
protected:
    // The dialog works on speedFlag itself, not on a copy: Start's choice shows up in this member.
    // speedFlag is therefore declared before dialog, so that it is set first and outlives it.
    DownloadListTest() : dialog(speedFlag) { dialog.show(); }

    // A file of count bytes in the test's folder; its full path.
    QString File(const std::string &name, size_t count)
    {
        std::filesystem::path path = files / name;
        WriteBytes(path, std::vector<uint8_t>(count, 0x5A));
        return QString::fromStdString(path.string());
    }

    // The answer must be queued before the click, because the click opens the file dialog that
    // uses it. An empty list plays a user who picks nothing.
    void Add(const QStringList &paths)
    {
        script.AnswerPaths(paths);
        Click(&dialog, "AddBtn");
    }

    // Gives the texts of the message boxes in the order shown and skips the file dialogs, so
    // indexes here differ from those of script.Shown().
    std::vector<QString> Warnings() const
    {
        std::vector<QString> texts;
        for (const ShownDialog &shown : script.Shown())
            if (shown.kind == DialogKind::MessageBox) {
                EXPECT_EQ(shown.caption, "Warning");
                texts.push_back(shown.text);
            }
        return texts;
    }

    TempFolder files;
    // 7 is neither of the values Start stores (0 and 1), so a flag left alone can be told from one
    // that was set.
    uint16_t speedFlag = 7;
    DialogScript script;
    TForm2 dialog;
};

TEST_F(DownloadListTest, DialogHasItsCaptionAndControls)
{
    EXPECT_EQ(dialog.windowTitle(), "Choose file to download");
    EXPECT_EQ(Control<QLabel>(&dialog, "Label1")->text(), "Download List");
    EXPECT_EQ(Control<QLabel>(&dialog, "Label2")->text(), "Speed");
    EXPECT_EQ(Control<QPushButton>(&dialog, "AddBtn")->text(), "Add");
    EXPECT_EQ(Control<QPushButton>(&dialog, "Button1")->text(), "Start");
    EXPECT_EQ(dialog.Button1->toolTip(), "Press this button to start");
    EXPECT_FALSE(dialog.Button1->isEnabled()) << "nothing listed yet";
    EXPECT_EQ(Control<QPushButton>(&dialog, "Button2")->text(), "Cancel");
    Control<QListWidget>(&dialog, "ListBox1");
    auto *speeds = Control<QComboBox>(&dialog, "ComboBox1");
    ASSERT_EQ(speeds->count(), 2);
    EXPECT_EQ(speeds->itemText(0), "115200");
    EXPECT_EQ(speeds->itemText(1), "57600");
    EXPECT_EQ(speeds->currentText(), "57600") << "no BaudRate stored";
}

TEST_F(DownloadListTest, FilesAreListedOnceInOrderAndRefusedOnesSaySo)
{
    const QString app = File("app.zlk", 500), data = File("data.bin", 20);
    const QString empty = File("empty.bin", 0), blank = File("my app.zlk", 10);
    const QString tooLong = File(std::string(123, 'n') + ".b", 10); // with "10": 129 bytes
    Add({app, empty});
    // The refused empty file does not keep app.zlk, picked along with it, from being listed.
    EXPECT_TRUE(dialog.Button1->isEnabled());
    // app.zlk is offered a second time here. It is dropped without a warning, so three warnings
    // remain: one from the first Add and two from this one.
    Add({blank, data, app, tooLong});
    EXPECT_EQ(dialog.Files(), (QStringList{app, data}));
    const std::vector<QString> warnings = Warnings();
    ASSERT_EQ(warnings.size(), 3u);
    EXPECT_EQ(warnings[0], "File size can't be zero");
    EXPECT_EQ(warnings[1], "Space in file name is not allowed");
    EXPECT_TRUE(warnings[2].contains(QString::fromStdString(std::string(123, 'n') + ".b"))) << "names it";
    EXPECT_EQ(script.Shown()[0].kind, DialogKind::OpenFiles);
}

TEST_F(DownloadListTest, StartWithNothingListedAsksForFiles)
{
    Add({});
    EXPECT_FALSE(dialog.Button1->isEnabled());
    // The slot is called directly because a disabled button takes no clicks; this reaches the
    // check inside the handler.
    dialog.Button1Click();
    ASSERT_EQ(Warnings(), std::vector<QString>{"Please choose files to send."});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(speedFlag, 7) << "untouched";
}

TEST_F(DownloadListTest, StartSetsTheSpeedFlagAndBaudRateFollowsTheChoice)
{
    // BaudRate is the index of the speed in the combo box (115200 is 0, 57600 is 1), while the
    // flag runs the other way. The order of the cases matters: the second leaves BaudRate 0 and
    // flag 1 for the Cancel part below.
    const struct {
        const char *speed;
        uint16_t flag;
        int baudRate;
    } cases[] = {{"57600", 0, 1}, {"115200", 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.speed);
        TForm2 start(speedFlag);
        start.show();
        script.AnswerPaths({File("a.bin", 3)});
        Click(&start, "AddBtn");
        start.ComboBox1->setCurrentText(c.speed);
        Click(&start, "Button1");
        EXPECT_EQ(start.result(), QDialog::Accepted);
        EXPECT_EQ(speedFlag, c.flag);
        EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), c.baudRate);
    }
    // The next dialog shows the stored speed; Cancel stores its choice too.
    TForm2 next(speedFlag);
    next.show();
    EXPECT_EQ(next.ComboBox1->currentText(), "115200");
    // This differs from the stored speed, so BaudRate going from 0 to 1 proves that Cancel wrote
    // it. Start with the same choice would also have set the flag to 0.
    next.ComboBox1->setCurrentText("57600");
    Click(&next, "Button2");
    EXPECT_EQ(next.result(), QDialog::Rejected);
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 1);
    EXPECT_EQ(speedFlag, 1) << "Cancel leaves the flag";
}

} // namespace
