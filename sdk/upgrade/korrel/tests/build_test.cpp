// Korrel's build driven through its dialog offscreen: real files in the
// test's folder, BUILD pressed, the message box answered by a script, and the
// written image read back byte by byte by the test's own reader.
#include "sdk/upgrade/korrel/BuilderDialog.h"
#include "sdk/upgrade/korrel/ImageBuild.h"

#include "platform/byteorder.h"
#include "platform/dialogscript.h"
#include "sdk/build/builder/tests/m68kprogram.h"
#include "sdk/build/builder/tests/sampleprogram.h"
#include "sdk/build/builder/zlkformat.h"
#include "sdk/upgrade/upgformat.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/RunProgram.h"
#include "testsupport/ToolDialogTest.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

const char kCaption[] = "ZLKUPG Builder Message";

// The sample executable's Crt0 offset and the code offsets its text
// relocation table names.
constexpr uint32_t kCrt0 = 0x114;
constexpr uint32_t kEntries[] = {0x08, 0x16, 0x1C, 0x4E};

// An OS image as the OS build makes it: the maker text, the ROM address at
// 176, the body's length 0x400 at 192, the kind, and byte k = k & 0xFF from
// 1024 on.
std::vector<uint8_t> OsImage(size_t size, const char *address = "1c020000")
{
    // The fields end at byte 211, so the buffer has at least 212 bytes while they are written and
    // is cut or kept at the wanted size afterwards. The length field says 400 whatever the size,
    // which is right for an image of 2048 bytes: 2048 - 1024 = 0x400.
    std::vector<uint8_t> image(std::max<size_t>(size, 212), 0);
    std::memcpy(&image[0], "Zelkor Data System Inc.", 23);
    std::strcpy(reinterpret_cast<char *>(&image[176]), address);
    std::strcpy(reinterpret_cast<char *>(&image[192]), "400");
    std::memcpy(&image[208], "OFW", 3);
    image.resize(size);
    for (size_t k = 1024; k < size; ++k)
        image[k] = uint8_t(k & 0xFF);
    return image;
}

// The test's own reading of the placement: each named word that holds a
// linked address moved to the ROM, then every pair of bytes exchanged.
std::vector<uint8_t> Placed(std::vector<uint8_t> executable, uint32_t rom)
{
    // A worked word: code offset 8 holds 0x1000005A. Less the link base that is 0x5A, plus the
    // Crt0 offset 0x114 is 0x16E, and on a ROM address of 0x1C020420 it becomes 0x1C02058E. A word
    // whose top byte is not 0x10 is left as it is.
    for (uint32_t entry : kEntries) {
        uint8_t *at = &executable[kCrt0 + entry];
        const uint32_t word = uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
        if (at[0] == 0x10)
            PutBE32(at, word - 0x10000000 + kCrt0 + rom);
    }
    // The words must be moved before the swap, because they are read and written here in
    // big-endian order. With an odd length the last byte has no partner and stays in place.
    for (size_t i = 0; i + 1 < executable.size(); i += 2)
        std::swap(executable[i], executable[i + 1]);
    return executable;
}

std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Reads up to the first zero byte, so the field at offset must be terminated inside the file.
std::string Text(const std::vector<uint8_t> &file, size_t offset)
{
    return reinterpret_cast<const char *>(&file[offset]);
}

bool Contains(const QString &text, const std::string &part)
{
    return text.contains(QString::fromStdString(part));
}

// What one press of BUILD showed.
struct Pressed {
    ShownDialog box;
    QString log;
    std::vector<int> progress; // every value the bar took
};

// Each test starts with a sound OS image and a sound executable in its folder and the dialog open.
// A test then changes files as it needs, calls Fill to enter the names, Build to press the button
// and collect what was shown, and Output to read the image back. Names given to Fill are relative
// to the test's folder.
class KorrelBuildTest : public ToolDialogTest<BuilderDialog> {
protected:
    void SetUp() override
    {
        ToolDialogTest::SetUp();
        WriteBytes(files / "os.upg", OsImage(2048));
        WriteBytes(files / "app.zlk", SampleExecutable20());
        Open();
    }

    template <class T>
    T *Get(const char *name) { return Control<T>(dialog.get(), name); }

    std::string Path(const std::string &name) const { return (files / name).string(); }

    // Enters a whole set of inputs through the controls. A desktop name also ticks the check box
    // and an empty one clears it, so one call leaves no desktop behind for the next. The files
    // need not exist, which the test with gone.zlk relies on.
    void Fill(const std::string &os, const std::vector<std::string> &applications, const std::string &romSize = "2",
              const std::string &desktop = "")
    {
        Get<QLineEdit>("id1000")->setText(QString::fromStdString(Path(os)));
        Get<QCheckBox>("id1016")->setChecked(!desktop.empty());
        Get<QLineEdit>("id1002")->setText(desktop.empty() ? QString() : QString::fromStdString(Path(desktop)));
        QStringList paths;
        for (const std::string &name : applications)
            paths << QString::fromStdString(Path(name));
        // The paths are handed to the script before the clicks, so the answer is ready when a
        // click asks for files.
        DialogScript script;
        script.AnswerPaths(paths);
        Click(dialog.get(), "id1014");
        Click(dialog.get(), "id1006");
        Get<QLineEdit>("id1007")->setText(QString::fromStdString(Path("out.upg")));
        Get<QLineEdit>("id1015")->setText(QString::fromStdString(romSize));
    }

    // Presses BUILD once and expects exactly one message box. The log is cleared first, so the
    // returned log belongs to this press alone; the spy and the script must both stand before the
    // click, since the build runs inside it.
    Pressed Build()
    {
        Get<QPlainTextEdit>("id1025")->clear();
        QSignalSpy progress(Get<QProgressBar>("id1023"), &QProgressBar::valueChanged);
        DialogScript script;
        EXPECT_TRUE(Get<QWidget>("id1")->isEnabled());
        Click(dialog.get(), "id1");
        Pressed pressed;
        EXPECT_EQ(script.Shown().size(), 1u);
        // The count above is only an EXPECT and does not stop the test, so an empty list must not
        // be indexed.
        if (!script.Shown().empty())
            pressed.box = script.Shown()[0];
        EXPECT_EQ(pressed.box.caption, kCaption);
        pressed.log = Get<QPlainTextEdit>("id1025")->toPlainText();
        for (const QList<QVariant> &value : progress)
            pressed.progress.push_back(value[0].toInt());
        // Whatever the end, the bar stands at 0 again.
        EXPECT_EQ(Get<QProgressBar>("id1023")->value(), 0);
        return pressed;
    }

    std::vector<uint8_t> Output() { return ReadBytes(files / "out.upg"); }
};

// The log of the main case, line by line.
QString MainCaseLog(const std::string &os, const std::string &app, const std::string &result)
{
    // The first pass opens, measures and closes each input; the second begins at "Build 1K Header"
    // and takes the application through verify, relocate and build. The empty first line shows
    // only in a log that was empty before. The sizes are those of the fixture's files: 2048 and
    // 440 bytes.
    const std::string lines[] = {
        "",
        "Start Processing...",
        "Open OFW file: " + os,
        "OFW file size: 2048",
        "Close OFW file: " + os,
        "Open Application file: " + app,
        "Application file size: 440",
        "Close Application file: " + app,
        "Build 1K Header",
        "Build Korrel Header",
        "Verify Application...: " + app,
        "Ver: 2.0",
        "Small ICON O.K.",
        "Large ICON O.K.",
        "Relocate Application...: " + app,
        "Build Application: " + app,
        result,
        "End of Processing",
    };
    std::string log;
    for (const std::string &line : lines)
        log += line + "\n";
    return QString::fromStdString(log);
}

} // namespace

TEST_F(KorrelBuildTest, BuildsTheImageOfAnOsImageAndOneApplication)
{
    Fill("os.upg", {"app.zlk"});
    const Pressed pressed = Build();
    const std::string result = "SUCCESS !\n\nOutput file size = 0.00 MB (0x9D8)";
    EXPECT_EQ(pressed.box.text.toStdString(), result);
    EXPECT_EQ(pressed.box.icon, MessageIcon::Information);
    EXPECT_EQ(pressed.log, MainCaseLog(Path("os.upg"), Path("app.zlk"), result));
    // The spy sees changes alone: the step for the one application brings the bar to 1, and the
    // end of the build sets it back to 0. The 0 it started from is no change and is not listed.
    EXPECT_EQ(pressed.progress, (std::vector<int>{1, 0}));

    const std::vector<uint8_t> image = Output();
    // The size is 2048 for the OS image, 32 for the pool header and 440 for the application, 0x9D8
    // in all. It is an ASSERT because the checks below index into the image.
    ASSERT_EQ(image.size(), 2520u);
    EXPECT_TRUE(IsUpgradeImage(image.data(), image.size()));
    // The address field now names the pool: it follows the 1024-byte body, so it lies at
    // 0x1C020000 + 0x400.
    EXPECT_EQ(Text(image, 176), "1c020400");
    // The length field counts everything after the header: 2520 - 1024 = 1496 = 0x5D8.
    EXPECT_EQ(Text(image, 192), "5d8");
    const uint8_t pool[] = {0x4C, 0x5A, 0x50, 0x4B, 0x4F, 0x4F, 0x00, 0x4C, 0x2E, 0x31, 0x00, 0x30};
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2048, image.begin() + 2060), std::vector<uint8_t>(pool, pool + 12));
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2060, image.begin() + 2080), std::vector<uint8_t>(20, 0));
    // Code offset 8 names bss (0x1000005A), moved to 0x5A + 0x114 + 0x1C020420
    // = 0x1C02058E and stored swapped; code offset 2 is the reference left out of the
    // table and stays as linked.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2364, image.begin() + 2368),
              (std::vector<uint8_t>{0x02, 0x1C, 0x8E, 0x05}));
    // Code offset 2 lies in the file at 2048 + 32 + 276 + 2 = 2358. Its bytes, with the pairs
    // swapped back, are 10 00 00 64, still the linked address 0x10000064.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2358, image.begin() + 2362),
              (std::vector<uint8_t>{0x00, 0x10, 0x64, 0x00}));

    // The whole file: the header with its two fields rewritten and nothing
    // else touched, the body, the pool header, the application.
    std::vector<uint8_t> os = OsImage(2048);
    // Both copies include the terminating zero: nine bytes for the address, four for the length.
    std::memcpy(&os[176], "1c020400", 9);
    std::memcpy(&os[192], "5d8", 4);
    std::vector<uint8_t> storedPool(32, 0);
    std::memcpy(storedPool.data(), pool, sizeof pool);
    // The OS image goes in unswapped. The application's ROM address is that of the pool plus its
    // 32-byte header, 0x1C020400 + 0x20.
    EXPECT_EQ(image, Cat({os, storedPool, Placed(SampleExecutable20(), 0x1C020420)}));
    // A temporary file left beside the output would show up in this list.
    EXPECT_EQ(FolderEntries(files), (std::vector<std::string>{"app.zlk", "os.upg", "out.upg"}));

    // A second build replaces the image; its log follows the first one's
    // last line without a gap.
    DialogScript script;
    // Clicks directly instead of through Build, which would clear the log that this part compares.
    Click(dialog.get(), "id1");
    const QString once = MainCaseLog(Path("os.upg"), Path("app.zlk"), result);
    // Leaving out the first character drops the empty opening line, which the second run does not
    // repeat.
    EXPECT_EQ(Get<QPlainTextEdit>("id1025")->toPlainText(), once + once.mid(1));
    EXPECT_EQ(Output(), image);
    EXPECT_EQ(FolderEntries(files), (std::vector<std::string>{"app.zlk", "os.upg", "out.upg"}));
}

TEST_F(KorrelBuildTest, TheRomSizeLimitCountsTheWholeFileAndKeepsIt)
{
    const std::string exceeded = "ERROR ! ZLKUPG Size exceeded the ROM Size Limit !\n\nOutput file size = ";
    struct Case {
        size_t osSize;
        const char *romSize;
        std::string text;
        MessageIcon icon;
    };
    // With "2" the limit is 2 * 1048576 - 131072 = 1966080 bytes, 0x1E0000. An OS image of 1965608
    // bytes plus 32 and 440 comes to exactly that and already counts as exceeded; one byte less
    // passes. With "0" the limit is negative, so even the 2520-byte image exceeds it.
    const Case cases[] = {
        {1965608, "2", exceeded + "1.88 MB (0x1E0000)", MessageIcon::Error},
        {1965607, "2", "SUCCESS !\n\nOutput file size = 1.87 MB (0x1DFFFF)", MessageIcon::Information},
        {2048, "0", exceeded + "0.00 MB (0x9D8)", MessageIcon::Error},
        {1965608, "0", exceeded + "1.88 MB (0x1E0000)", MessageIcon::Error},
    };
    for (const Case &c : cases) {
        WriteBytes(files / "os.upg", OsImage(c.osSize));
        Fill("os.upg", {"app.zlk"}, c.romSize);
        const Pressed pressed = Build();
        EXPECT_EQ(pressed.box.text.toStdString(), c.text) << c.osSize << " " << c.romSize;
        EXPECT_EQ(pressed.box.icon, c.icon) << c.osSize << " " << c.romSize;
        EXPECT_TRUE(pressed.log.endsWith(QString::fromStdString(c.text + "\nEnd of Processing\n")));
        // Kept whole either way.
        EXPECT_EQ(fs::file_size(files / "out.upg"), c.osSize + 32 + 440) << c.osSize;
    }
}

TEST(KorrelRomLimitTest, MegabytesLessOneHundredAndTwentyEightKilobytesIn64Bits)
{
    // No digits count as 0, and reading stops at the first character that is no digit, so "16MB"
    // is 16. A number too large for 64 bits is held at the largest count of megabytes whose bytes
    // still fit, INT64_MAX / 1048576, from which the 128 KB are then taken as usual.
    const std::pair<const char *, int64_t> cases[] = {
        {"2", 0x1E0000},
        {"0", -131072},
        {"", -131072},
        {"16MB", 16 * 1048576 - 131072},
        {"4096", 4096LL * 1048576 - 131072}, // beyond 32 bits
        {"99999999999999999999999", INT64_MAX / 1048576 * 1048576 - 131072},
    };
    for (auto [text, limit] : cases)
        EXPECT_EQ(RomSizeLimit(text), limit) << text;
}

TEST_F(KorrelBuildTest, TheDesktopComesFirstAndTheApplicationsFollowIt)
{
    // A desktop whose second named word is no linked address: it keeps it.
    std::vector<uint8_t> desktop = SampleExecutable20();
    PutBE32(&desktop[kCrt0 + 0x16], 0x20000054);
    WriteBytes(files / "desk.zlk", desktop);
    Fill("os.upg", {"app.zlk"}, "2", "desk.zlk");
    const Pressed pressed = Build();
    // A second executable of 440 bytes brings the file to 2960 bytes, 0xB90, and the length field
    // to 2960 - 1024 = 0x790.
    EXPECT_EQ(pressed.box.text.toStdString(), "SUCCESS !\n\nOutput file size = 0.00 MB (0xB90)");

    const std::vector<uint8_t> image = Output();
    ASSERT_EQ(image.size(), 2048u + 32 + 440 + 440);
    EXPECT_EQ(Text(image, 176), "1c020400");
    EXPECT_EQ(Text(image, 192), "790");
    // This word of the pool header is 0x0101 with a desktop; without one it is zero, as the main
    // case shows by its twenty zero bytes from 2060 on. Both its bytes are equal, so the order of
    // the pair does not matter to the read.
    EXPECT_EQ(GetBE16(&image[2048 + 12]), 0x0101);
    const std::vector<uint8_t> placedDesktop = Placed(desktop, 0x1C020420);
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2080, image.begin() + 2520), placedDesktop);
    // The application starts where the desktop ends, at 0x1C020420 + 0x1B8 = 0x1C0205D8, so its
    // words move by 0x1B8 more than the desktop's.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2520, image.end()), Placed(SampleExecutable20(), 0x1C0205D8));
    // The word that is no linked address, read back through the swap.
    EXPECT_EQ(std::vector<uint8_t>(image.begin() + 2080 + kCrt0 + 0x16, image.begin() + 2080 + kCrt0 + 0x1A),
              (std::vector<uint8_t>{0x00, 0x20, 0x54, 0x00}));

    const std::string path = Path("desk.zlk");
    const QString expected = QString::fromStdString("Open Desktop file: " + path + "\nDesktop file size: 440\n" +
                                                    "Close Desktop file: " + path + "\nOpen Application file: ");
    EXPECT_TRUE(pressed.log.contains(expected)) << pressed.log.toStdString();
    // The desktop is verified, relocated and built to the end before the first application is
    // verified; the files are not taken through one stage together.
    const QString placing = QString::fromStdString(
        "Build Korrel Header\nVerify Desktop...: " + path + "\nVer: 2.0\nSmall ICON O.K.\nLarge ICON O.K.\n" +
        "Relocate Desktop...: " + path + "\nBuild Desktop: " + path + "\nVerify Application...: ");
    EXPECT_TRUE(pressed.log.contains(placing)) << pressed.log.toStdString();
}

// ---- VerifyExecutable ----

namespace {

// Stands in for the dialog where a test calls the build functions directly. It keeps the log lines
// in order and ignores the progress.
class RecordedView : public BuildView {
public:
    void Log(const std::string &line) override { lines.push_back(line); }
    void SetProgressRange(int) override {}
    void StepProgress() override {}
    std::vector<std::string> lines;
};

// The sample with these resource types in its first entries, each of the
// given data length; its header gives the new lengths.
std::vector<uint8_t> WithResources(const char *format, std::vector<std::pair<uint16_t, uint32_t>> entries)
{
    std::vector<uint8_t> file = SampleExecutable20();
    std::memcpy(&file[4], format, 4);
    // Cuts the sample where its resource list begins, at 0x190, so that the new list takes the old
    // one's place and the areas before it stay as they are.
    file.resize(0x190);
    // An entry is an 8-byte head, with the type at 0 and the data length at 4, followed by its
    // data. A first entry of 72 bytes thus puts the second at 0x190 + 8 + 72 = 0x1E0.
    for (auto [type, length] : entries) {
        const size_t at = file.size();
        file.resize(at + 8 + length, 0);
        PutBE16(&file[at], type);
        PutBE32(&file[at + 4], length);
    }
    // Eight zero bytes close the list. Both lengths in the header are set after this, because the
    // build refuses an executable whose lengths do not fit the file.
    file.resize(file.size() + 8, 0);
    PutBE32(&file[ZLK_FILE_LENGTH_OFFSET], uint32_t(file.size()));
    PutBE32(&file[ZLKAreaLengthField(ZLK_RES)], uint32_t(file.size() - 0x190));
    return file;
}

} // namespace

TEST(KorrelVerifyTest, TellsTheVersionAndWhetherTheIconsComeFirst)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> file;
        std::vector<std::string> lines;
    };
    // Type 2 is expected first and type 1 second. Another type in first place gives the error line
    // and ends the icon check, so the large icon is not mentioned; a zero entry there gives no
    // icon line at all. After a good small icon, a second entry of another type is passed over
    // without a line.
    const Case cases[] = {
        {"both mono icons", WithResources("2.0", {{2, 72}, {1, 264}, {4, 0}, {3, 0}}),
         {"Ver: 2.0", "Small ICON O.K.", "Large ICON O.K."}},
        {"format 1.1", WithResources("1.1", {{2, 0}, {1, 0}}), {"Ver: 1.1", "Small ICON O.K.", "Large ICON O.K."}},
        {"small icon only", WithResources("2.0", {{2, 72}, {4, 0}}), {"Ver: 2.0", "Small ICON O.K."}},
        {"the zero entry first", WithResources("2.0", {}), {"Ver: 2.0"}},
        {"large icon first", WithResources("2.0", {{1, 0}, {2, 0}}), {"Ver: 2.0", "Small ICON Error"}},
    };
    for (const Case &c : cases) {
        RecordedView view;
        VerifyExecutable(c.file, view);
        EXPECT_EQ(view.lines, c.lines) << c.name;
    }
}

TEST_F(KorrelBuildTest, AnExecutableWithUnexpectedIconsIsBuiltAllTheSame)
{
    // The resource list is empty but its lengths are true, so the file passes the checks that
    // refuse input and only the icon lines are missing.
    WriteBytes(files / "app.zlk", WithResources("2.0", {}));
    Fill("os.upg", {"app.zlk"});
    Pressed pressed = Build();
    EXPECT_TRUE(pressed.box.text.startsWith("SUCCESS !"));
    EXPECT_TRUE(pressed.log.contains("\nVer: 2.0\nRelocate Application...: ")) << pressed.log.toStdString();

    // The dialog's fields stay as they are: each press reads the files anew, so rewriting app.zlk
    // is enough.
    WriteBytes(files / "app.zlk", WithResources("2.0", {{4, 0}}));
    pressed = Build();
    EXPECT_TRUE(pressed.box.text.startsWith("SUCCESS !"));
    EXPECT_TRUE(pressed.log.contains("\nVer: 2.0\nSmall ICON Error\nRelocate Application...: "));
}

// ---- Input that is refused, and files that fail ----

TEST_F(KorrelBuildTest, RefusedInputWritesNothingAndSaysWhy)
{
    const std::vector<uint8_t> sample = SampleExecutable20();
    const auto changed = [&](uint32_t offset, uint32_t word) {
        std::vector<uint8_t> file = sample;
        PutBE32(&file[offset], word);
        return file;
    };
    struct Case {
        const char *name;
        std::vector<uint8_t> os, app;
        std::string output; // the file named as output; out.upg when empty
        std::string says;
    };
    // Each case spoils one thing in an otherwise sound pair. Table entry 1 stands at 0x178 + 4;
    // its value 0x200 names a word at 0x114 + 0x200 = 0x314, beyond the file's 0x1B8 bytes. A
    // resource list at 0x1B4 leaves four bytes, too few for an 8-byte head. The icon cases change
    // the length in the entry heads at 0x190 and 0x1A0, so both the first entry and a later one
    // are tested. The last two cases spoil nothing but the choice of output.
    const Case cases[] = {
        {"relocation table past the end", OsImage(2048), changed(ZLKAreaLengthField(ZLK_RELOCTEXT), 0x1000), "",
         "app.zlk: its text relocation table (0x1000 bytes at 0x178) runs past the end of the file (0x1B8 bytes)"},
        {"an entry naming a word outside", OsImage(2048), changed(0x178 + 4, 0x200), "",
         "app.zlk: text relocation entry 1 names a word outside the file"},
        {"shorter than an executable header", OsImage(2048), std::vector<uint8_t>(sample.begin(), sample.begin() + 200),
         "", "app.zlk: 200 bytes, shorter than the 276-byte header of an executable"},
        {"resource list past the end", OsImage(2048), changed(ZLKAreaOffsetField(ZLK_RES), 0x1B4), "",
         "app.zlk: its resource list (at 0x1B4) runs past the end of the file"},
        {"small icon longer than the file", OsImage(2048), changed(0x190 + 4, 0x100), "",
         "app.zlk: its resource list (at 0x190) runs past the end of the file"},
        {"a colour icon longer than the file", OsImage(2048), changed(0x1A0 + 4, 0x100), "",
         "app.zlk: its resource list (at 0x190) runs past the end of the file"},
        {"cut short, its header still giving the whole length", OsImage(2048),
         std::vector<uint8_t>(sample.begin(), sample.begin() + 430), "",
         "app.zlk: its header gives a length of 0x1B8 bytes, more than the file holds (0x1AE bytes)"},
        {"data area past the end", OsImage(2048), changed(ZLKAreaLengthField(ZLK_DATA), 0x1000), "",
         "app.zlk: its Data area (0x1000 bytes at 0x168) runs past the end of the file (0x1B8 bytes)"},
        {"an OS image of 1000 bytes", OsImage(1000), sample, "",
         "os.upg: 1000 bytes, shorter than the 1024-byte header of an OS image"},
        {"another ROM address", OsImage(2048, "1c000000"), sample, "",
         "os.upg: the ROM address at 176 is 0x1C000000, not 0x1C020000"},
        {"output is the application", OsImage(2048), sample, "app.zlk", "app.zlk is the Application file itself"},
        {"output is the OS image", OsImage(2048), sample, "os.upg", "os.upg is the OFW file itself"},
    };
    for (const Case &c : cases) {
        WriteBytes(files / "os.upg", c.os);
        WriteBytes(files / "app.zlk", c.app);
        WriteFile(files / "out.upg", "an older image");
        Fill("os.upg", {"app.zlk"});
        // Fill has just named out.upg, so another output must be set after it.
        if (!c.output.empty())
            Get<QLineEdit>("id1007")->setText(QString::fromStdString(Path(c.output)));
        const Pressed pressed = Build();
        EXPECT_TRUE(pressed.box.text.startsWith("FAIL !\n\n")) << c.name;
        EXPECT_TRUE(Contains(pressed.box.text, c.says)) << c.name << ": " << pressed.box.text.toStdString();
        EXPECT_EQ(pressed.box.icon, MessageIcon::Error) << c.name;
        EXPECT_TRUE(Contains(pressed.log, c.says)) << c.name;
        // This line opens the writing pass, so its absence shows that the refusal came before it.
        EXPECT_FALSE(pressed.log.contains("Build 1K Header")) << c.name;
        EXPECT_EQ(ReadFile(files / "out.upg"), "an older image") << c.name;
        // These two checks matter most where the output is one of the inputs: a build that went
        // ahead would have replaced that input.
        EXPECT_EQ(ReadBytes(files / "os.upg"), c.os) << c.name;
        EXPECT_EQ(ReadBytes(files / "app.zlk"), c.app) << c.name;
        EXPECT_EQ(FolderEntries(files), (std::vector<std::string>{"app.zlk", "os.upg", "out.upg"})) << c.name;
    }

    // Without an older output, none is left.
    fs::remove(files / "out.upg");
    // app.zlk is the sound sample again from the last case, so the short OS image is the only
    // reason to refuse.
    WriteBytes(files / "os.upg", OsImage(1000));
    Fill("os.upg", {"app.zlk"});
    EXPECT_TRUE(Build().box.text.startsWith("FAIL !"));
    EXPECT_FALSE(fs::exists(files / "out.upg"));
}

TEST_F(KorrelBuildTest, AnExecutableCutShortAnywhereIsRefused)
{
    const std::vector<uint8_t> sample = SampleExecutable20();
    WriteBytes(files / "os.upg", OsImage(2048));
    UpgradeInputs inputs;
    inputs.os = files / "os.upg";
    inputs.applications = {files / "app.zlk"};
    inputs.output = files / "out.upg";
    inputs.romSize = "2";
    // Starts at the bare header, since shorter files are refused for that alone, and stops one
    // byte before the whole file. The header still gives 0x1B8 bytes, so every one of these
    // lengths contradicts it. The calls go to BuildUpgradeImage directly, without the dialog, and
    // the text is compared only as far as the file's name, because the reason may differ with the
    // length.
    for (size_t length = ZLK_HEADER_SIZE; length < sample.size(); ++length) {
        WriteBytes(files / "app.zlk", std::vector<uint8_t>(sample.begin(), sample.begin() + length));
        RecordedView view;
        const BuildResult result = BuildUpgradeImage(inputs, view);
        EXPECT_EQ(result.end, BuildEnd::Failed) << length;
        EXPECT_TRUE(result.text.starts_with("FAIL !\n\n" + Path("app.zlk") + ": ")) << length << ": " << result.text;
        EXPECT_FALSE(fs::exists(files / "out.upg")) << length;
    }
}

TEST_F(KorrelBuildTest, AnInputThatCannotBeOpenedIsNamedWithTheSystemsText)
{
    WriteFile(files / "out.upg", "an older image");
    // gone.zlk is never created. It comes second, so the log can show that app.zlk was opened and
    // measured before the build ended.
    Fill("os.upg", {"app.zlk", "gone.zlk"});
    const Pressed pressed = Build();
    // A file that does not open is told without the "FAIL !" that begins the text for refused
    // input and for write errors.
    EXPECT_EQ(pressed.box.text.toStdString(), "Cannot open " + Path("gone.zlk") + ": No such file or directory");
    EXPECT_EQ(pressed.box.icon, MessageIcon::Error);
    // The files before it were measured; nothing was written.
    EXPECT_TRUE(Contains(pressed.log, "Close Application file: " + Path("app.zlk") + "\nCannot open "));
    EXPECT_FALSE(pressed.log.contains("Build 1K Header"));
    EXPECT_EQ(ReadFile(files / "out.upg"), "an older image");
}

TEST_F(KorrelBuildTest, AWriteThatFailsLeavesNoHalfImage)
{
    WriteFile(files / "out.upg", "an older image");
    Fill("os.upg", {"app.zlk"});
    // Writes beyond 2100 bytes fail as on a full disk: the OS image and the
    // pool header go in, the application does not.
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past the limit raises SIGXFSZ, which would end the test program. Ignored, it lets
    // the write return the error "File too large" to the build.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // The limit lies between 2080, the end of the pool header, and 2520, the end of the
    // application. Only the soft limit is lowered, so the process may raise it again afterwards.
    limited.rlim_cur = 2100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const Pressed pressed = Build();
    // Put back before the checks, so that neither the limit nor the ignored signal reaches later
    // tests.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(pressed.box.text.toStdString(), "FAIL !\n\nCannot write " + Path("out.upg") + ": File too large");
    EXPECT_EQ(pressed.box.icon, MessageIcon::Error);
    EXPECT_TRUE(pressed.log.contains("Build Korrel Header\nVerify Application...: "));
    EXPECT_FALSE(pressed.log.contains("Build Application"));
    EXPECT_EQ(ReadFile(files / "out.upg"), "an older image");
    EXPECT_EQ(FolderEntries(files), (std::vector<std::string>{"app.zlk", "os.upg", "out.upg"}));
}

// ---- Real m68k code through the real disassembler ----

namespace {

// The operand objdump gives the one instruction at a ROM address: its
// absolute address ("0x...") or immediate ("#..."), as a number.
std::optional<uint32_t> Operand(const fs::path &code, uint32_t base, uint32_t at, std::string &listing)
{
    char range[64];
    std::snprintf(range, sizeof range, "--start-address=0x%x", at);
    char stop[64];
    std::snprintf(stop, sizeof stop, "--stop-address=0x%x", at + 6);
    // The six bytes are a 2-byte opcode and its 4-byte operand. The adjusted base gives the first
    // byte of the file its ROM address, so at is an address in the ROM and not an offset into the
    // file.
    char adjust[64];
    std::snprintf(adjust, sizeof adjust, "--adjust-vma=0x%x", base);
    const ProgramRun run = RunProgram(
        {M68K_OBJDUMP, "-b", "binary", "-m", "m68k:68000", "-D", adjust, range, stop, code.string()},
        code.parent_path());
    // Handed out before the first return, so a caller can print the listing when no operand is
    // found.
    listing = run.output;
    // The address with a line break before it and a colon after it matches only at the start of a
    // line, not the same digits inside an operand.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "\n%x:", at);
    const size_t line = run.output.find(prefix);
    if (line == std::string::npos)
        return std::nullopt;
    const std::string text = run.output.substr(line + 1, run.output.find('\n', line + 1) - line - 1);
    // The instruction is taken as the text after the last tab, which leaves out the address and
    // the raw bytes.
    const size_t tab = text.rfind('\t');
    const std::string instruction = text.substr(tab + 1);
    size_t hex = instruction.find("0x"), immediate = instruction.find('#');
    // When both signs occur, the first one counts. Base 0 reads an immediate in decimal or, with
    // 0x, in hexadecimal, and either conversion stops at the first character that is no digit.
    if (immediate != std::string::npos && (hex == std::string::npos || immediate < hex))
        return uint32_t(std::stoul(instruction.substr(immediate + 1), nullptr, 0));
    if (hex != std::string::npos)
        return uint32_t(std::stoul(instruction.substr(hex), nullptr, 16));
    return std::nullopt;
}

} // namespace

TEST_F(KorrelBuildTest, TheDisassemblerReadsRomAddressesInThePlacedCode)
{
    const fs::path work = files / "m68k";
    fs::create_directories(work);
    M68kProgram program;
    // An empty string means that the program was built; any other text is printed by the failed
    // ASSERT.
    ASSERT_EQ(BuildM68kProgram({M68K_AS, M68K_LD, MAKEZLK2_PATH}, work, program), "");
    Fill("os.upg", {"m68k/program.zlk"});
    ASSERT_TRUE(Build().box.text.startsWith("SUCCESS !"));

    // Cut the executable out of the image and swap it back with objcopy.
    const std::vector<uint8_t> image = Output(), executable = ReadBytes(program.executable);
    ASSERT_EQ(image.size(), 2048 + 32 + executable.size());
    std::vector<uint8_t> placed(image.begin() + 2080, image.end());
    // An odd length of 441 becomes 442, and an even one stays.
    placed.resize((placed.size() + 1) / 2 * 2); // objcopy swaps whole halfwords only
    WriteBytes(work / "placed.bin", placed);
    // Swapping back with objcopy keeps this check apart from the test's own Placed, so a mistake
    // in that function could not hide here.
    const ProgramRun swap = RunProgram({M68K_OBJCOPY, "-I", "binary", "-O", "binary", "--reverse-bytes=2",
                                        (work / "placed.bin").string(), (work / "code.bin").string()},
                                       work);
    ASSERT_EQ(swap.exitCode, 0) << swap.output;

    // Each relocated word is the operand of an instruction that starts two
    // bytes before it. Linked at 0x10000000, the code now lies at the
    // executable's ROM address + its Crt0 offset.
    const uint32_t rom = 0x1C020420, crt0 = 276;
    // Without a fixed count, an empty list would let the loop pass with nothing checked.
    ASSERT_EQ(program.codeAddresses.size(), 6u);
    for (size_t i = 0; i < program.codeAddresses.size(); ++i) {
        const uint32_t offset = program.codeAddresses[i] - 0x10000000;
        // Read from the linked code before placement, so the expected value does not come from the
        // image under test.
        const uint32_t linked = GetBE32(&program.code[offset]);
        // The first reference is not in the text relocation table.
        const uint32_t expected = i == 0 ? linked : linked - 0x10000000 + crt0 + rom;
        std::string listing;
        // For a word at code offset 8 the instruction starts at 0x1C020420 + 0x114 + 8 - 2 =
        // 0x1C02053A.
        const std::optional<uint32_t> operand = Operand(work / "code.bin", rom, rom + crt0 + offset - 2, listing);
        ASSERT_TRUE(operand.has_value()) << i << "\n" << listing;
        EXPECT_EQ(*operand, expected) << i << "\n" << listing;
    }
}
