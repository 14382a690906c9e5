// Build, Rebuild, Clean and Stop as a developer runs them: libVantle.so
// loaded into the stand-in IDE, the build dialog driven offscreen, real make
// on the makefiles the add-in writes, real outcap, makezlk and makezlk2
// from the library's folder, and a fake SDK whose compiler and linker are
// small shell scripts.
#include "platform/registry.h"
#include "sdk/build/builder/tests/sampleprogram.h"
#include "sdk/build/devhost/DevHostWindow.h"
#include "sdk/build/vudur/tests/VantleLibrary.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/Fifo.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/ProcessGroup.h"
#include "testsupport/TestFolders.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

namespace {

const std::string kProgId = "Zelkor.DSVudUr.1";
const std::string kToolPathsKey = "HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent";
const QStringList kApplications{"Clock", "Pad", "Note"};
// A build of the sample takes well under a second; sanitizers slow it.
constexpr int kLineTimeoutMs = 60000;

void WriteScript(const std::filesystem::path &path, const std::string &body)
{
    WriteFile(path, "#!/bin/sh\n" + body);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

class BuildTest : public UserFoldersTest {
protected:
    void SetUp() override
    {
        EnsureApplication();
        driver = std::make_unique<DialogDriver>();
        std::ostringstream said;
        ASSERT_EQ(RunRegistration(VantleLibraryPath(), false, said), 0) << said.str();
        LayOutSdk();
        LayOutProject();
        window = std::make_unique<DevHostWindow>();
        window->LoadAddIns({kProgId});
        window->show();
        ASSERT_TRUE(window->OpenProject(QString::fromStdString((folder / "Demo" / "Demo.dsp").string())));
        window->SelectConfiguration("Demo - Win32 Release");
    }

    void TearDown() override
    {
        if (window)
            window->close();
    }

    // The root path with the tool chain's two programs, the start-up object,
    // the libraries and the linker script; the tool paths point at it.
    void LayOutSdk()
    {
        const std::filesystem::path root = folder / "sdk";
        std::filesystem::create_directories(root / "zelkor" / "bin");
        std::filesystem::create_directories(root / "lib");
        std::filesystem::create_directories(root / "libgcc");
        std::filesystem::create_directories(root / "include");
        for (const char *empty : {"lib/crt0.o", "lib/libc.a", "lib/ldscript.dat", "libgcc/libgcc.a"})
            WriteFile(root / empty, "");
        WriteCoff(root / "program.coff", SampleProgram());
        ASSERT_EQ(mkfifo((root / "hold").c_str(), 0600), 0);
        // The compiler: the object of the source after -c, or the error a
        // marked source gets; a source marked HOLD tells its process id
        // through "started" and then waits on "hold", which nobody opens.
        WriteScript(root / "zelkor" / "bin" / "m68k-zelkor-coff-gcc",
                    "for source; do :; done\n"
                    "if grep -q 'PARSE ERROR' \"$source\"; then echo \"$source:12: parse error\" >&2; exit 1; fi\n"
                    "if grep -q HOLD \"$source\"; then echo $$ > '" + (root / "started").string() + "'; read x < '" +
                        (root / "hold").string() + "'; fi\n"
                    ": > \"${source%.c}.o\"\n");
        // The linker: the sample program at its -o path.
        WriteScript(root / "zelkor" / "bin" / "m68k-zelkor-coff-ld",
                    "while [ $# -gt 0 ]; do [ \"$1\" = -o ] && out=$2; shift; done\n"
                    "cp '" + (root / "program.coff").string() + "' \"$out\"\n");
        ASSERT_TRUE(RegistryWriteString(kToolPathsKey, "BinPath", root.string()));
        ASSERT_TRUE(RegistryWriteString(kToolPathsKey, "LibPath", (root / "lib").string()));
        ASSERT_TRUE(RegistryWriteString(kToolPathsKey, "LibCcPath", (root / "libgcc").string()));
        ASSERT_TRUE(RegistryWriteString(kToolPathsKey, "IncludePath", (root / "include").string()));
    }

    // Three applications of one source each.
    void LayOutProject()
    {
        std::string project = "# Name \"Demo - Win32 Release\"\r\n# Begin Group \"Applications\"\r\n";
        for (const QString &application : kApplications) {
            const std::string name = application.toStdString();
            std::filesystem::create_directories(folder / "Demo" / name);
            WriteFile(folder / "Demo" / name / "main.c", "int main(void) { return 0; }\n");
            project += "# Begin Group \"" + name + "\"\r\nSOURCE=.\\" + name + "\\main.c\r\n# End Group\r\n";
        }
        WriteFile(folder / "Demo" / "Demo.dsp", project + "# End Group\r\n");
    }

    // The application's folder as the scan names it.
    std::string Directory(const std::string &name) const { return (folder / "Demo").string() + "/./" + name + "/"; }
    std::filesystem::path File(const std::string &name, const std::string &file) const
    {
        return folder / "Demo" / name / file;
    }

    void Mark(const std::string &name, const std::string &mark) { WriteFile(File(name, "main.c"), mark + "\n"); }

    // The next build dialog: the applications named are checked, colour
    // icons chosen when asked, then the button of that id is pressed.
    void WhenDialog(QStringList checked, const char *button, bool color = false)
    {
        driver->When<QDialog>([checked, button, color](QDialog *dialog) {
            if (color)
                Control<QRadioButton>(dialog, "id1025")->click();
            auto *list = Control<QListWidget>(dialog, "id1000");
            for (int row = 0; row < list->count(); ++row)
                list->item(row)->setCheckState(checked.contains(list->item(row)->text()) ? Qt::Checked
                                                                                           : Qt::Unchecked);
            Click(dialog, button);
        });
    }

    void Run(const char *command) { ASSERT_EQ(window->Application().ExecuteCommand(command), kDevOk) << command; }

    QStringList Lines()
    {
        QCoreApplication::sendPostedEvents();
        QString text = window->findChild<QPlainTextEdit *>("OutputWindow")->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // Waits for the line to be shown; false when it is not within the limit.
    bool WaitForLine(const QString &line)
    {
        return QTest::qWaitFor([&] { return Lines().contains(line); }, kLineTimeoutMs);
    }

    // The process group of the compiler that holds, once it runs.
    pid_t HeldGroup(Fifo &started)
    {
        pid_t compiler = std::atoi(started.ReadAll().c_str());
        return compiler > 0 ? GroupOf(compiler) : -1;
    }

    std::unique_ptr<DialogDriver> driver;
    std::unique_ptr<DevHostWindow> window;
};

// Where the line is, or -1.
int At(const QStringList &lines, const QString &line)
{
    return int(lines.indexOf(line));
}

bool HasLineContaining(const QStringList &lines, int from, int to, const QString &text)
{
    for (int index = from + 1; index >= 0 && index < to && index < lines.size(); ++index)
        if (lines[index].contains(text))
            return true;
    return false;
}

} // namespace

TEST_F(BuildTest, BuildWritesEachApplicationsOutputAndItsExecutable)
{
    WhenDialog({"Clock", "Pad"}, "id1019");
    Run("BuildCommand");
    ASSERT_TRUE(WaitForLine("Batch Build Complete")) << Lines().join('\n').toStdString();
    const QStringList lines = Lines();
    SCOPED_TRACE(lines.join('\n').toStdString());

    EXPECT_EQ(lines.front(), "Save WorkSpace and Files");
    int before = 0;
    for (const QString &name : {QString("Clock"), QString("Pad")}) {
        const int build = At(lines, "==========================Build " + name + "==========================");
        const int successed = At(lines, "Build " + name + " Successed");
        EXPECT_GT(build, before);
        EXPECT_GT(successed, build);
        // make's own lines, as it runs the compiler, the linker and the builder.
        EXPECT_TRUE(HasLineContaining(lines, build, successed, "m68k-zelkor-coff-gcc"));
        EXPECT_TRUE(HasLineContaining(lines, build, successed, "m68k-zelkor-coff-ld"));
        EXPECT_TRUE(HasLineContaining(lines, build, successed, "makezlk "));
        before = successed;
        EXPECT_TRUE(std::filesystem::exists(File(name.toStdString(), name.toStdString() + ".zlk")));
        EXPECT_FALSE(std::filesystem::exists(File(name.toStdString(), name.toStdString() + ".tmp")));
    }
    EXPECT_EQ(lines.back(), "Batch Build Complete");
    EXPECT_EQ(At(lines, "Batch Build Complete"), before + 1);
    EXPECT_FALSE(lines.contains("")) << "no empty line is copied";
    EXPECT_FALSE(std::filesystem::exists(File("Note", "Note.zlk"))) << "not checked";
}

TEST_F(BuildTest, ColourIconsAreBuiltByMakezlk2)
{
    WhenDialog({"Note"}, "id1019", true);
    Run("BuildCommand");
    ASSERT_TRUE(WaitForLine("Batch Build Complete"));
    const QStringList lines = Lines();
    SCOPED_TRACE(lines.join('\n').toStdString());
    EXPECT_EQ(lines.filter(QRegularExpression("^makezlk2 Note.coff ")).size(), 1);
    EXPECT_TRUE(lines.contains("Build Note Successed"));
    const std::string executable = ReadFile(File("Note", "Note.zlk"));
    ASSERT_GE(executable.size(), 8u);
    EXPECT_EQ(executable.substr(4, 3), "2.0") << "the format field";
}

TEST_F(BuildTest, RebuildCleansEachApplicationBeforeItsBuild)
{
    WhenDialog({"Clock", "Pad"}, "id1019");
    Run("BuildCommand");
    ASSERT_TRUE(WaitForLine("Batch Build Complete"));
    WriteFile(File("Clock", "stale.txt"), "");
    const int first = int(Lines().size());

    WhenDialog({"Clock", "Pad"}, "id1020");
    Run("BuildCommand");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines().count("Batch Build Complete") == 2; }, kLineTimeoutMs));
    const QStringList lines = Lines().mid(first);
    SCOPED_TRACE(lines.join('\n').toStdString());

    const QString clean = QString(29, '=') + " Clean " + QString(30, '=');
    int before = 0;
    for (const QString &name : {QString("Clock"), QString("Pad")}) {
        const int cleanAt = int(lines.indexOf(clean, before));
        const int deleting = At(lines, "Deleting intermediate files and output files for " + name);
        const int build = At(lines, "==========================Build " + name + "==========================");
        const int successed = At(lines, "Build " + name + " Successed");
        EXPECT_GT(cleanAt, before);
        EXPECT_EQ(deleting, cleanAt + 1);
        EXPECT_EQ(build, deleting + 1);
        // Cleaned, so compiled again; without the clean make would find
        // nothing to do.
        EXPECT_TRUE(HasLineContaining(lines, build, successed, "m68k-zelkor-coff-gcc"));
        before = successed;
        EXPECT_TRUE(std::filesystem::exists(File(name.toStdString(), name.toStdString() + ".zlk")));
    }
    EXPECT_EQ(lines.back(), "Batch Build Complete");
}

TEST_F(BuildTest, ACompilerErrorShowsWhereItIsAndTheApplicationFails)
{
    Mark("Clock", "PARSE ERROR");
    WhenDialog({"Clock", "Pad"}, "id1019");
    Run("BuildCommand");
    ASSERT_TRUE(WaitForLine("Batch Build Complete"));
    const QStringList lines = Lines();
    SCOPED_TRACE(lines.join('\n').toStdString());

    const int error = At(lines, QString::fromStdString(Directory("Clock")) + "main.c(12): parse error");
    const int failed = At(lines, "Build Clock Failed");
    EXPECT_GT(error, 0);
    EXPECT_GT(failed, error);
    EXPECT_FALSE(lines.contains("Build Clock Successed"));
    // make's verdict stays as make wrote it.
    EXPECT_TRUE(HasLineContaining(lines, error, failed, "make: *** [")) << "make's own line";
    EXPECT_FALSE(std::filesystem::exists(File("Clock", "Clock.zlk")));
    // The run goes on with the next application.
    EXPECT_GT(At(lines, "Build Pad Successed"), failed);
    EXPECT_EQ(lines.back(), "Batch Build Complete");
}

TEST_F(BuildTest, CleanCleansEachTimeAndShowsTheDialogAgain)
{
    auto lay = [this] {
        WriteFile(File("Clock", "Clock.zlk"), "old");
        WriteFile(File("Clock", "main.o"), "old");
    };
    lay();
    WhenDialog({"Clock"}, "id1021");
    driver->When<QDialog>([&](QDialog *dialog) {
        // The clean was waited for before the dialog came back.
        EXPECT_FALSE(std::filesystem::exists(File("Clock", "Clock.zlk")));
        EXPECT_FALSE(std::filesystem::exists(File("Clock", "main.o")));
        EXPECT_TRUE(Control<QListWidget>(dialog, "id1000")->item(0)->checkState() == Qt::Checked)
            << "the same dialog, its checks kept";
        lay();
        Click(dialog, "id1021");
    });
    driver->When<QDialog>([&](QDialog *dialog) {
        EXPECT_FALSE(std::filesystem::exists(File("Clock", "Clock.zlk")));
        Click(dialog, "id1004");
    });
    Run("BuildCommand");

    const QString clean = QString(29, '=') + " Clean " + QString(30, '=');
    const QString deleting = "Deleting intermediate files and output files for Clock";
    EXPECT_EQ(Lines(), (QStringList{"Save WorkSpace and Files", clean, deleting, clean, deleting}));
    EXPECT_TRUE(window->Application().ModelessEnabled());
}

TEST_F(BuildTest, WhileABuildRunsTheBuildCommandOnlySaves)
{
    Fifo started(folder / "sdk" / "started");
    Mark("Clock", "HOLD");
    WhenDialog({"Clock"}, "id1019");
    Run("BuildCommand");
    const pid_t group = HeldGroup(started);
    ASSERT_GT(group, 0);

    // The running build's own lines (its heading and make's command) reach the
    // Output at the worker's next look; the second command must add none.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines().size() >= 3; }, kLineTimeoutMs)) << Lines().join('\n').toStdString();
    int modelessChanges = 0;
    QObject::connect(&window->Application(), &DevHostApplication::ModelessChanged, [&] { ++modelessChanges; });
    const QStringList before = Lines();
    Run("BuildCommand");  // the driver fails the test if a dialog comes up
    EXPECT_EQ(Lines(), before);
    EXPECT_EQ(modelessChanges, 0);

    Run("StopBuildCommand");
    ASSERT_TRUE(WaitForLine("Stop Build"));
    EXPECT_TRUE(GroupEnds(group));
}

TEST_F(BuildTest, StopEndsTheRunningApplicationsToolsAndTheRun)
{
    Fifo started(folder / "sdk" / "started");
    Mark("Pad", "HOLD");
    WhenDialog(kApplications, "id1019");
    Run("BuildCommand");
    const pid_t group = HeldGroup(started);
    ASSERT_GT(group, 0);
    // make has written the compiler's command line before starting it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Lines().filter("-c main.c").size() == 2; }, kLineTimeoutMs));

    Run("StopBuildCommand");
    ASSERT_TRUE(WaitForLine("Stop Build"));
    EXPECT_TRUE(GroupEnds(group)) << "no compiler or make is left running";
    const QStringList lines = Lines();
    SCOPED_TRACE(lines.join('\n').toStdString());
    EXPECT_TRUE(lines.contains("Build Clock Successed"));
    const int build = At(lines, "==========================Build Pad==========================");
    EXPECT_GT(build, At(lines, "Build Clock Successed"));
    EXPECT_TRUE(HasLineContaining(lines, build, int(lines.size()), "m68k-zelkor-coff-gcc")) << "its lines were copied";
    EXPECT_FALSE(lines.contains("Build Pad Successed"));
    EXPECT_FALSE(lines.filter("Build Note").size());
    EXPECT_EQ(lines.back(), "Stop Build");
    EXPECT_FALSE(lines.contains("Batch Build Complete"));
    EXPECT_FALSE(std::filesystem::exists(File("Pad", "Pad.tmp")));
    EXPECT_FALSE(std::filesystem::exists(File("Note", "Note.zlk")));

    // Idle again: the next Build runs.
    WhenDialog({"Note"}, "id1019");
    Run("BuildCommand");
    EXPECT_TRUE(WaitForLine("Batch Build Complete"));
}

TEST_F(BuildTest, ClosingTheHostDuringABuildEndsItQuietlyAndUnloadsTheLibrary)
{
    Fifo started(folder / "sdk" / "started");
    Mark("Clock", "HOLD");
    WhenDialog({"Clock", "Pad"}, "id1019");
    Run("BuildCommand");
    const pid_t group = HeldGroup(started);
    ASSERT_GT(group, 0);

    window->close();
    EXPECT_FALSE(VantleLibraryLoaded()) << "the worker had ended, so the library could go";
    EXPECT_TRUE(GroupEnds(group));
    const QStringList lines = Lines();
    EXPECT_FALSE(lines.contains("Stop Build"));
    EXPECT_FALSE(lines.filter("Build Pad").size());
}

TEST_F(BuildTest, AToolThatLeavesNoCaptureIsToldAndTheRunGoesOn)
{
    // A folder where Clock's capture file would be: outcap cannot make it.
    std::filesystem::create_directories(File("Clock", "Clock.tmp"));
    WriteFile(File("Clock", "Clock.tmp") / "kept", "");
    WhenDialog({"Clock", "Pad"}, "id1019");
    Run("BuildCommand");
    ASSERT_TRUE(WaitForLine("Batch Build Complete"));
    const QStringList lines = Lines();
    SCOPED_TRACE(lines.join('\n').toStdString());
    const int cannot = At(lines, "Cannot start outcap for Clock");
    EXPECT_GT(cannot, 0);
    EXPECT_EQ(At(lines, "Build Clock Failed"), cannot + 1);
    EXPECT_FALSE(lines.contains("==========================Build Clock=========================="));
    EXPECT_GT(At(lines, "Build Pad Successed"), cannot);
    EXPECT_TRUE(std::filesystem::exists(File("Clock", "Clock.tmp") / "kept")) << "not ours to delete";
}
