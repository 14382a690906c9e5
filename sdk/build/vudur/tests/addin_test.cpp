// The add-in as a host meets it: libVantle.so loaded from the program folder
// by its absolute path, used only through its four exports, connected to a
// host that records every call.
#include "platform/registry.h"
#include "platform/suitelibrary.h"
#include "sdk/build/devhost/AddInLibrary.h"
#include "sdk/build/vudur/tests/RecordingHost.h"
#include "testsupport/FileBytes.h"
#include "testsupport/LibraryExports.h"
#include "testsupport/TestFolders.h"

#include <cstring>
#include <set>

namespace {

// Spelled out rather than taken from VantleIds.h, so a change of the id there makes these tests
// fail.
const std::string kClassId = "{B53FFE89-C90A-45B4-810B-05AFDC582EC1}";
const std::string kClasses = "HKEY_CLASSES_ROOT\\";
// What AddCommand receives in one string: the command's name, joined to a table text that itself
// begins with a line break. The first part is therefore the name, and the next three are the
// button text, status tip and tool tip.
const std::string kBuildTexts = "BuildCommand\nBuildCommand\nBuild Zelkor Project\nBuild Zelkor Project";
const std::string kStopTexts =
    "StopBuildCommand\nStopBuildCommand\nStop Build Zelkor Project\nStop Build  Zelkor Project";

// Opens the library and fetches its class factory before each test, and gives the test a recording
// host to connect add-ins to.
class VantleTest : public UserFoldersTest {
protected:
    void SetUp() override
    {
        std::string error;
        library = AddInLibrary::Open(LibraryPath(), error);
        // A fatal check: when it fails, GoogleTest skips the test body, which would otherwise use
        // a null library or factory.
        ASSERT_TRUE(library) << error;
        ASSERT_EQ(library->GetClassObject(kClassId, &factory), kDevOk);
        ASSERT_NE(factory, nullptr);
    }

    static std::filesystem::path LibraryPath() { return ExecutableFolder() / "libVantle.so"; }

    // The caller must end the object with Release(): its destructor is private, and the library
    // counts as in use while it lives.
    IDevAddIn *Create()
    {
        IDevAddIn *addIn = nullptr;
        EXPECT_EQ(factory->CreateInstance(&addIn), kDevOk);
        return addIn;
    }

    // A new add-in object connected to host; connected tells how it went.
    IDevAddIn *Connect(bool firstTime, bool &connected, long cookie = 7)
    {
        // kDevOk does not mean connected: OnConnection also answers it when the host refuses a
        // command, and tells the outcome through connected alone.
        IDevAddIn *addIn = Create();
        EXPECT_EQ(addIn->OnConnection(&host, firstTime, cookie, connected), kDevOk);
        return addIn;
    }

    // Declared before host and so destroyed after it.
    std::unique_ptr<AddInLibrary> library;
    // Points at a static object inside the library: valid while the library is loaded, and not the
    // test's to delete.
    IDevClassFactory *factory = nullptr;
    RecordingHost host;
};

// The width and height an XPM image says it has.
std::pair<int, int> XpmSize(DevButtonStrip xpm)
{
    // An XPM's first string begins with its width and height, so "32 16 ..." gives {32, 16}. A
    // null strip or an unreadable header gives {0, 0}, which matches no size expected here.
    int width = 0, height = 0;
    if (xpm && std::sscanf(xpm[0], "%d %d", &width, &height) == 2)
        return {width, height};
    return {0, 0};
}

} // namespace

TEST_F(VantleTest, TheFourExportsAreAllTheLibraryDefines)
{
    const std::set<std::string> expected = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                            "DllUnregisterServer"};
    // The sets must be equal, so one symbol too many fails the test just as a missing one does.
    EXPECT_EQ(ExportedSymbols(LibraryPath().string()), expected);
}

TEST_F(VantleTest, RegistrationWritesTheClassAndBothProgIds)
{
    ASSERT_EQ(library->RegisterServer(), kDevOk);

    for (const std::string progId : {"Zelkor.DSVudUr.1", "VANTLE Developer Studio Add-in"}) {
        EXPECT_EQ(RegistryReadString(kClasses + progId, "@"), "Zelkor Developer Studio Add-in") << progId;
        EXPECT_EQ(RegistryReadString(kClasses + progId + "\\CLSID", "@"), kClassId) << progId;
    }
    // A host follows the ProgID to the class and the class to the library.
    std::string classKey = kClasses + "CLSID\\" + *RegistryReadString(kClasses + "Zelkor.DSVudUr.1\\CLSID", "@");
    EXPECT_EQ(RegistryReadString(classKey, "@"), "Zelkor Developer Studio Add-in");
    EXPECT_EQ(RegistryReadString(classKey + "\\ProgID", "@"), "Zelkor.DSVudUr.1");
    EXPECT_EQ(RegistryReadString(classKey + "\\VersionIndependentProgID", "@"), "VANTLE Developer Studio Add-in");
    // Holds only if the library finds its own path in the same spelling as the one the test opened
    // it by.
    EXPECT_EQ(RegistryReadString(classKey + "\\InprocServer32", "@"), LibraryPath().string());
    EXPECT_EQ(RegistryReadString(classKey + "\\InprocServer32", "ThreadingModel"), "both");
    EXPECT_EQ(RegistryReadString(classKey + "\\Description", "@"),
              "Adds commands to Developer Studio which perform useful functions");
}

TEST_F(VantleTest, UnregistrationRemovesItsKeysAndOnlyThem)
{
    // Neighbours that share a parent or the start of a name.
    ASSERT_TRUE(RegistryWriteString(kClasses + "CLSID\\{00000000-0000-0000-0000-000000000042}\\InprocServer32", "@",
                                    "/usr/lib/other.so"));
    // This key begins with the whole of "Zelkor.DSVudUr.1": a removal that matched by prefix would
    // take it too.
    ASSERT_TRUE(RegistryWriteString(kClasses + "Zelkor.DSVudUr.10\\CLSID", "@", "{00000000-0000-0000-0000-000000000042}"));
    ASSERT_TRUE(RegistryWriteString(kClasses + "VANTLE Developer Studio Add-in 2", "@", "another"));
    ASSERT_TRUE(RegistryWriteInt("HKEY_CURRENT_USER\\Software\\DevHost\\AddIns", "Zelkor.DSVudUr.1", 1));
    // Taken after the neighbours are written and before registration. Comparing the whole file at
    // the end also catches leftovers the key checks would miss, such as a changed neighbour.
    std::string before = ReadFile(RegistryFilePath());

    ASSERT_EQ(library->RegisterServer(), kDevOk);
    // Without this check the expectations below would also hold if registration had written
    // nothing.
    ASSERT_TRUE(RegistryKeyExists(kClasses + "CLSID\\" + kClassId));
    ASSERT_EQ(library->UnregisterServer(), kDevOk);

    EXPECT_FALSE(RegistryKeyExists(kClasses + "CLSID\\" + kClassId));
    EXPECT_FALSE(RegistryKeyExists(kClasses + "Zelkor.DSVudUr.1"));
    EXPECT_FALSE(RegistryKeyExists(kClasses + "VANTLE Developer Studio Add-in"));
    EXPECT_EQ(ReadFile(RegistryFilePath()), before);
    // Twice is harmless.
    EXPECT_EQ(library->UnregisterServer(), kDevOk);
}

TEST_F(VantleTest, RegistrationReportsARegistryThatCannotBeWritten)
{
    std::filesystem::create_directories(RegistryFilePath());  // a folder where the file should be
    // The first write already fails, which DllRegisterServer turns into kDevAccessDenied; the test
    // asks only for some failure code.
    EXPECT_FALSE(DevSucceeded(library->RegisterServer()));
}

TEST_F(VantleTest, FirstConnectionGivesInfoCommandsAndButtons)
{
    bool connected = false;
    IDevAddIn *addIn = Connect(true, connected);
    EXPECT_TRUE(connected);

    ASSERT_EQ(host.infos.size(), 1u);
    const RecordingHost::AddInInfo &info = host.infos[0];
    EXPECT_NE(info.instance, nullptr);
    EXPECT_NE(info.commands, nullptr);
    EXPECT_EQ(info.cookie, 7);
    // Two square images in each strip: 16 and 32 pixels.
    EXPECT_EQ(XpmSize(info.smallButtons), std::make_pair(32, 16));
    // The images stand side by side: 2 x 32 = 64 wide and 32 high. The bitmap indexes 0 and 1
    // below count along the strip.
    EXPECT_EQ(XpmSize(info.largeButtons), std::make_pair(64, 32));

    // The order counts, as the bitmap index is the command's place in the add-in's table. The 7 is
    // Connect's default cookie, which the add-in must hand back with every call.
    EXPECT_EQ(host.commands, (std::vector<RecordingHost::CommandCall>{
                                 {kBuildTexts, "BuildCommandMethod", 0, 7},
                                 {kStopTexts, "StopBuildCommandMethod", 1, 7},
                             }));
    // A button names its command by the bare name, without the texts.
    EXPECT_EQ(host.buttons, (std::vector<RecordingHost::ButtonCall>{
                                {kDevButtonGlyph, "BuildCommand", 7},
                                {kDevButtonGlyph, "StopBuildCommand", 7},
                            }));
    EXPECT_EQ(host.applicationSinks.size(), 1u);
    EXPECT_EQ(host.debuggerSinks.size(), 1u);

    EXPECT_EQ(addIn->OnDisconnection(), kDevOk);
    addIn->Release();
}

TEST_F(VantleTest, LaterConnectionsAddNoButtons)
{
    bool connected = false;
    IDevAddIn *addIn = Connect(false, connected);
    EXPECT_TRUE(connected);
    // Only the buttons depend on firstTime; both commands are offered at every connection.
    EXPECT_EQ(host.commands.size(), 2u);
    EXPECT_TRUE(host.buttons.empty());
    addIn->OnDisconnection();
    addIn->Release();
}

TEST_F(VantleTest, ARefusedCommandFailsTheConnection)
{
    // The first case matters most: an add-in that stopped at the first refusal would offer one
    // command there instead of two, while the second case would still count two.
    const std::set<std::string> refusals[] = {{"BuildCommand"}, {"StopBuildCommand"}, {"BuildCommand", "StopBuildCommand"}};
    for (const std::set<std::string> &refused : refusals) {
        // A fresh host for each case keeps the counts apart. It must outlive the add-in, which
        // calls it to take the sinks off.
        RecordingHost refusing;
        refusing.refusedCommands = refused;
        IDevAddIn *addIn = Create();
        // Starts as true, so the false expected below must come from the add-in.
        bool connected = true;
        addIn->OnConnection(&refusing, true, 3, connected);
        EXPECT_FALSE(connected) << *refused.begin();
        EXPECT_EQ(refusing.commands.size(), 2u) << "both commands are offered";
        EXPECT_TRUE(refusing.buttons.empty()) << *refused.begin();
        // A host releases a refused add-in without disconnecting it: its
        // sinks must go all the same.
        addIn->Release();
        EXPECT_TRUE(refusing.applicationSinks.empty());
        EXPECT_TRUE(refusing.debuggerSinks.empty());
    }
}

TEST_F(VantleTest, NoApplicationNoConnection)
{
    IDevAddIn *addIn = Create();
    bool connected = true;
    // OnConnection clears connected before it looks at the application, so the flag is right even
    // on this early return.
    EXPECT_EQ(addIn->OnConnection(nullptr, true, 1, connected), kDevPointer);
    EXPECT_FALSE(connected);
    addIn->Release();
}

TEST_F(VantleTest, DisconnectionTakesBothSinksOff)
{
    bool connected = false;
    IDevAddIn *addIn = Connect(true, connected);
    // Fatal, because begin() is dereferenced below and an empty map has nothing there.
    ASSERT_EQ(host.applicationSinks.size(), 1u);
    ASSERT_EQ(host.debuggerSinks.size(), 1u);
    // The sinks accept every event.
    EXPECT_EQ(host.applicationSinks.begin()->second->WorkspaceOpen(), kDevOk);
    EXPECT_EQ(host.applicationSinks.begin()->second->WorkspaceClose(), kDevOk);
    EXPECT_EQ(host.applicationSinks.begin()->second->BeforeApplicationShutDown(), kDevOk);
    EXPECT_EQ(host.debuggerSinks.begin()->second->BreakpointHit(), kDevOk);

    EXPECT_EQ(addIn->OnDisconnection(), kDevOk);
    // Looked at before Release(), so it is the disconnection that must have removed the sinks, not
    // the end of the object.
    EXPECT_TRUE(host.applicationSinks.empty());
    EXPECT_TRUE(host.debuggerSinks.empty());
    addIn->Release();
    // Release() follows a disconnection here; a second removal would find its cookie gone and be
    // counted.
    EXPECT_EQ(host.unknownUnadvises, 0) << "each sink goes once";
}

TEST_F(VantleTest, CommandTargetRunsItsMethodsByName)
{
    bool connected = false;
    IDevAddIn *addIn = Connect(true, connected);
    // Borrowed from the add-in, so it is used only before OnDisconnection, which deletes it.
    IDevCommandTarget *commands = host.infos.at(0).commands;
    EXPECT_EQ(commands->InvokeMethod("BuildCommandMethod"), kDevOk);
    EXPECT_EQ(commands->InvokeMethod("StopBuildCommandMethod"), kDevOk);
    // Method names must match in case, unlike class ids.
    EXPECT_EQ(commands->InvokeMethod("buildcommandmethod"), kDevUnknownName);
    EXPECT_EQ(commands->InvokeMethod(""), kDevUnknownName);
    addIn->OnDisconnection();
    addIn->Release();
}

TEST_F(VantleTest, ClassObjectOnlyForItsOwnClassAndWithAPlaceForIt)
{
    // Starts as a valid pointer, so the null below shows that a refused request clears the
    // caller's pointer.
    IDevClassFactory *other = factory;
    EXPECT_EQ(library->GetClassObject("{00000000-0000-0000-0000-000000000000}", &other), kDevClassNotAvailable);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(library->GetClassObject("", &other), kDevClassNotAvailable);
    EXPECT_EQ(library->GetClassObject(kClassId, nullptr), kDevPointer);

    std::string lowerCase = kClassId;
    // Taken by reference to change the string in place. The cast matters because tolower is
    // undefined for negative values other than EOF.
    for (char &c : lowerCase)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    IDevClassFactory *same = nullptr;
    EXPECT_EQ(library->GetClassObject(lowerCase, &same), kDevOk);
    EXPECT_EQ(same, factory) << "one factory, made once";
    EXPECT_EQ(factory->CreateInstance(nullptr), kDevPointer);
}

TEST_F(VantleTest, LibraryStaysInUseWhileAnObjectOrALockLives)
{
    // The factory SetUp fetched does not count as a use: it is a static object without a
    // LibraryUse member.
    EXPECT_TRUE(library->CanUnloadNow());

    IDevAddIn *addIn = Create();
    EXPECT_FALSE(library->CanUnloadNow());
    bool connected = false;
    addIn->OnConnection(&host, true, 1, connected);
    // This frees the command object, but the add-in's own LibraryUse lasts until Release() deletes
    // it.
    addIn->OnDisconnection();
    EXPECT_FALSE(library->CanUnloadNow()) << "the object still lives";
    addIn->Release();
    EXPECT_TRUE(library->CanUnloadNow());

    EXPECT_EQ(factory->LockServer(true), kDevOk);
    EXPECT_FALSE(library->CanUnloadNow());
    EXPECT_EQ(factory->LockServer(false), kDevOk);
    EXPECT_TRUE(library->CanUnloadNow());
    // An unlock too many does not lend a later lock away.
    factory->LockServer(false);
    // The lock count must stop at zero: had the extra unlock taken it to -1, this lock would bring
    // it to 0 and the library would seem free.
    factory->LockServer(true);
    EXPECT_FALSE(library->CanUnloadNow());
    // Gives the last lock back, so the test leaves none held.
    factory->LockServer(false);
}
