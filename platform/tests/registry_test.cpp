/*
 * Checks the registry functions and the serial port lookup against a real file in a temporary
 * folder. Values go in through the write functions and come back through the matching reads, while
 * some tests also inspect the file's text or plant it by hand, which pins the format as well as
 * the round trip. The fixture points the XDG variables into its own folder before each test, so
 * RegistryFilePath lands there and no registry file exists at the start. The port tests share that
 * file, because SerialPortDevice takes its overrides from a [Ports] section in it.
 */
#include "platform/registry.h"
#include "platform/portname.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <fstream>

using RegistryTest = UserFoldersTest;

TEST_F(RegistryTest, FileLivesUnderTheConfigurationFolder)
{
    EXPECT_EQ(RegistryFilePath(), folder.path() / "config" / "zelkor" / "registry.ini");
}

TEST_F(RegistryTest, ValuesRoundTripAndKeepTheirKeyPath)
{
    const std::string key = "HKEY_LOCAL_MACHINE\\software\\tidewell";
    // Before the first write there is no file, and both calls must answer "not there" rather than
    // fail in some other way.
    EXPECT_FALSE(RegistryKeyExists(key));
    EXPECT_FALSE(RegistryReadInt(key, "COMPort"));

    ASSERT_TRUE(RegistryWriteInt(key, "COMPort", 3));
    ASSERT_TRUE(RegistryWriteInt(key, "BaudRate", -1));
    // The dot in the key, the space and the non-ASCII letter in the value must all survive the
    // file format.
    ASSERT_TRUE(RegistryWriteString("HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent", "BinPath", "/opt/m68k bin/é"));

    EXPECT_TRUE(RegistryKeyExists(key));
    // This parent key was never written itself; it exists because a key below it holds values.
    EXPECT_TRUE(RegistryKeyExists("HKEY_LOCAL_MACHINE\\software"));
    EXPECT_EQ(RegistryReadInt(key, "COMPort"), 3);
    // Backslashes at either end of a key path are ignored, so this names the same key.
    EXPECT_EQ(RegistryReadInt("\\HKEY_LOCAL_MACHINE\\software\\tidewell\\", "COMPort"), 3);
    EXPECT_EQ(RegistryReadInt(key, "BaudRate"), -1);
    EXPECT_EQ(RegistryReadString("HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent", "BinPath"), "/opt/m68k bin/é");
    EXPECT_FALSE(RegistryReadInt(key, "Missing"));

    // Another program reading the same file sees the same key layout.
    std::ifstream file(RegistryFilePath());
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The first part of the key becomes the section, and the rest is joined to the value name with
    // backslashes. HKEY_LOCAL_MACHINE\software\tidewell with COMPort therefore gives the line
    // software\tidewell\COMPort=3 under [HKEY_LOCAL_MACHINE].
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE]"), std::string::npos);
    EXPECT_NE(text.find("software\\tidewell\\COMPort=3"), std::string::npos);
}

TEST_F(RegistryTest, StringsComeBackExactly)
{
    const std::string key = "HKEY_USERS\\.DEFAULT\\Software\\ZelkorComponent";
    // Each value holds something an INI reader could take as syntax or trim: backslashes, a comma,
    // outer spaces, a semicolon and equals sign, quotes, nothing at all, or a section header. The
    // empty string must come back as a present value, which differs from a missing one.
    for (const std::string value : {"C:\\QT900\\Zlkgsdk\\usr\\include", "a, b", " padded ", "x;y=z", "\"quoted\"", "", "[Ports]"}) {
        ASSERT_TRUE(RegistryWriteString(key, "IncludePath", value));
        EXPECT_EQ(RegistryReadString(key, "IncludePath"), value);
    }
}

TEST_F(RegistryTest, OverwriteReplacesTheValue)
{
    ASSERT_TRUE(RegistryWriteInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort", 1));
    ASSERT_TRUE(RegistryWriteInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort", 2));
    EXPECT_EQ(RegistryReadInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort"), 2);
}

TEST_F(RegistryTest, TextThatIsNotANumberReadsAsMissingInteger)
{
    // The value exists as a string, so only the conversion can fail; the integer read must then
    // report nothing instead of 0.
    ASSERT_TRUE(RegistryWriteString("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort", "two"));
    EXPECT_FALSE(RegistryReadInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort"));
}

TEST_F(RegistryTest, UnusableNamesAreRefused)
{
    EXPECT_FALSE(RegistryWriteInt("", "COMPort", 1));
    // A path made only of separators has no parts left and counts as empty.
    EXPECT_FALSE(RegistryWriteInt("\\\\", "COMPort", 1));
    EXPECT_FALSE(RegistryWriteInt("HKEY_LOCAL_MACHINE", "", 1));
    // Key path and value name share one line in the file, so a backslash in the name would read
    // back as a further key level.
    EXPECT_FALSE(RegistryWriteInt("HKEY_LOCAL_MACHINE", "a\\b", 1));
    EXPECT_FALSE(RegistryWriteInt("HKEY_LOCAL_MACHINE", "a/b", 1));
    // Refused names must be caught before anything reaches the disk: not even an empty file may
    // appear.
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath()));
}

TEST_F(RegistryTest, UnwritableFileIsReportedAsFailure)
{
    std::filesystem::create_directories(RegistryFilePath());  // a folder where the file should be
    EXPECT_FALSE(RegistryWriteInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort", 1));
}

TEST_F(RegistryTest, AGarbledFileIsToldKeptAndNotWritten)
{
    // Four ways to be unreadable: binary bytes, an unclosed section bracket, an unclosed quote and
    // a line without an equals sign. The first needs its length of 12 spelled out, because it
    // starts with a NUL that would otherwise end the string at once.
    const std::string garbled[] = {
        std::string("\x00\x01\x02garbage\xff\xfe", 12),
        "[Ports\nCOM1=/dev/ttyUSB0\n",
        "[software]\n\"COMPort=1\n",
        "COMPort\n",
    };
    // The file is planted without the registry's own write functions, so its folder has to be made
    // here.
    std::filesystem::create_directories(RegistryFilePath().parent_path());
    for (const std::string &text : garbled) {
        SCOPED_TRACE(text);
        WriteFile(RegistryFilePath(), text);
        // The capture spans all three calls below and must be collected before the next round
        // starts another one.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(RegistryWriteInt("HKEY_LOCAL_MACHINE\\software\\tidewell", "COMPort", 1));
        EXPECT_FALSE(RegistryWriteString("HKEY_LOCAL_MACHINE\\software\\tidewell", "Name", "x"));
        // Removing an absent key succeeds on a readable file, so a failure here comes from the
        // garbled content.
        EXPECT_FALSE(RegistryRemoveKey("HKEY_LOCAL_MACHINE\\software\\tidewell"));
        const std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find(RegistryFilePath().string()), std::string::npos) << told;
        EXPECT_EQ(ReadFile(RegistryFilePath()), text) << "nothing of the file is lost";
    }
}

using PortNameTest = UserFoldersTest;

TEST_F(PortNameTest, PortsDefaultToTheBuiltInSerialDevices)
{
    // Both edges of the range are tried: 0 and 7 give a device, while -1 and 8 give an empty
    // string.
    const struct {
        int index;
        const char *device;
    } cases[] = {{0, "/dev/ttyS0"}, {1, "/dev/ttyS1"}, {7, "/dev/ttyS7"}, {-1, ""}, {8, ""}, {100, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(SerialPortDevice(c.index), c.device) << "port index " << c.index;
}

TEST_F(PortNameTest, RegistryFileOverridesOnePort)
{
    std::filesystem::create_directories(RegistryFilePath().parent_path());
    // The unnamed stream is closed at the end of this statement, so the text is on disk before the
    // first lookup. COM names count from 1 and indexes from 0: COM1 is index 0 and COM3 is index
    // 2.
    std::ofstream(RegistryFilePath()) << "[Ports]\nCOM1=/dev/pts/7\nCOM3=\n";
    EXPECT_EQ(SerialPortDevice(0), "/dev/pts/7");
    EXPECT_EQ(SerialPortDevice(1), "/dev/ttyS1");
    EXPECT_EQ(SerialPortDevice(2), "/dev/ttyS2");  // an empty entry keeps the default
}

TEST_F(RegistryTest, DefaultValueIsTheValueNamedAt)
{
    const std::string key = "HKEY_CLASSES_ROOT\\Zelkor.Sample.1\\CLSID";
    // A key's default value has no call of its own; it is an ordinary value whose name is "@", and
    // it is listed under that name too.
    ASSERT_TRUE(RegistryWriteString(key, "@", "{00000000-0000-0000-0000-000000000001}"));
    EXPECT_EQ(RegistryReadString(key, "@"), "{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(RegistryValueNames(key), std::vector<std::string>{"@"});
}

TEST_F(RegistryTest, ValueNamesAreThoseOfTheKeyItself)
{
    const std::string key = "HKEY_CURRENT_USER\\Software\\Host\\AddIns";
    // An absent key gives an empty list, not an error.
    EXPECT_TRUE(RegistryValueNames(key).empty());
    ASSERT_TRUE(RegistryWriteInt(key, "Zelkor.Sample.1", 1));
    ASSERT_TRUE(RegistryWriteInt(key, "Another Add-in", 0));
    // This value belongs to the key below and must not appear in the list of its parent.
    ASSERT_TRUE(RegistryWriteInt(key + "\\Sub", "Deeper", 1));
    // Names come back sorted: "Another Add-in" was written second but is listed first.
    EXPECT_EQ(RegistryValueNames(key), (std::vector<std::string>{"Another Add-in", "Zelkor.Sample.1"}));
}

TEST_F(RegistryTest, SubKeysAreTheKeysOneLevelDown)
{
    const std::string key = "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins";
    EXPECT_TRUE(RegistrySubKeys(key).empty());
    ASSERT_TRUE(RegistryWriteInt(key + "\\ZLKOLK.Connect", "LoadBehavior", 3));
    // Another.Connect gets no value of its own, yet it must be listed because a key exists below
    // it. Deeper itself lies two levels down and must not be.
    ASSERT_TRUE(RegistryWriteString(key + "\\Another.Connect\\Deeper", "FriendlyName", "below a sub-key"));
    ASSERT_TRUE(RegistryWriteInt(key + "\\B.Connect", "LoadBehavior", 2));
    // A value directly in the key is not a sub-key and must stay out of the list.
    ASSERT_TRUE(RegistryWriteInt(key, "Loose", 1));
    EXPECT_EQ(RegistrySubKeys(key), (std::vector<std::string>{"Another.Connect", "B.Connect", "ZLKOLK.Connect"}));
    EXPECT_EQ(RegistrySubKeys("\\" + key + "\\"), RegistrySubKeys(key));
    EXPECT_EQ(RegistrySubKeys(key + "\\Another.Connect"), std::vector<std::string>{"Deeper"});
    EXPECT_TRUE(RegistrySubKeys(key + "\\ZLKOLK.Connect").empty());
    // An empty path names no key, so it does not list the top-level keys.
    EXPECT_TRUE(RegistrySubKeys("").empty());
    ASSERT_TRUE(RegistryRemoveKey(key + "\\B.Connect"));
    EXPECT_EQ(RegistrySubKeys(key), (std::vector<std::string>{"Another.Connect", "ZLKOLK.Connect"}));
}

TEST_F(RegistryTest, RemovingAKeyTakesItsValuesAndSubKeysAndNothingElse)
{
    const std::string classes = "HKEY_CLASSES_ROOT\\CLSID";
    ASSERT_TRUE(RegistryWriteString(classes + "\\{A}", "@", "class A"));
    ASSERT_TRUE(RegistryWriteString(classes + "\\{A}\\InprocServer32", "ThreadingModel", "both"));
    // Matching on the bare text "{A}" would remove this key too; the match has to end at a
    // separator.
    ASSERT_TRUE(RegistryWriteString(classes + "\\{A}2", "@", "a sibling whose name starts the same"));
    ASSERT_TRUE(RegistryWriteString(classes, "Loose", "a value of the parent"));
    ASSERT_TRUE(RegistryWriteString("HKEY_CLASSES_ROOT\\{A}", "@", "same name under another parent"));

    ASSERT_TRUE(RegistryRemoveKey(classes + "\\{A}"));
    EXPECT_FALSE(RegistryKeyExists(classes + "\\{A}"));
    EXPECT_FALSE(RegistryReadString(classes + "\\{A}\\InprocServer32", "ThreadingModel"));
    EXPECT_EQ(RegistryReadString(classes + "\\{A}2", "@"), "a sibling whose name starts the same");
    EXPECT_EQ(RegistryReadString(classes, "Loose"), "a value of the parent");
    EXPECT_EQ(RegistryReadString("HKEY_CLASSES_ROOT\\{A}", "@"), "same name under another parent");

    // An absent key is already in the wanted state, so removal reports success. A path without any
    // part names no key and is refused.
    EXPECT_TRUE(RegistryRemoveKey(classes + "\\{Missing}"));
    EXPECT_FALSE(RegistryRemoveKey(""));
    EXPECT_FALSE(RegistryRemoveKey("\\"));
}

TEST_F(RegistryTest, RemovingFromNoFileMakesNoFile)
{
    // With no file there is nothing to remove, and success must not come at the price of creating
    // an empty one.
    EXPECT_TRUE(RegistryRemoveKey("HKEY_CLASSES_ROOT\\CLSID"));
    EXPECT_FALSE(std::filesystem::exists(RegistryFilePath()));
}
