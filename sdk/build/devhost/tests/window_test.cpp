// The host's window with real add-ins: libVantle.so registered in the test's
// own registry file and loaded by ProgID, and the test itself in an add-in's
// place where it needs to see what the host sends.
#include "sdk/build/devhost/DevHostWindow.h"
#include "platform/dialogscript.h"
#include "platform/registry.h"
#include "sdk/build/vudur/tests/VantleLibrary.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"
#include "testsupport/TestFolders.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <sstream>
#include <thread>

namespace {

// The ProgID the library is registered under in SetUp. It also serves as the value name under
// AddInListKey, where 1 means load at start and 0 means leave alone.
const std::string kProgId = "Zelkor.DSVudUr.1";
// Ends in a backslash so that a key name can be appended directly, as in kClasses + kProgId +
// "\\CLSID".
const std::string kClasses = "HKEY_CLASSES_ROOT\\";

// Gives object names rather than captions, in display order and with duplicates kept, so that one
// list comparison catches a missing, extra or misplaced action. Separators are skipped because
// they carry no command.
QStringList ActionNames(const QList<QAction *> &actions)
{
    QStringList names;
    for (QAction *action : actions)
        if (!action->isSeparator())
            names << action->objectName();
    return names;
}

// Stands where an add-in's command object would: records the methods run
// and the thread they ran on.
struct RecordingTarget : IDevCommandTarget {
    DevResult InvokeMethod(const std::string &methodName) override
    {
        // Both vectors grow together, so the entries at one index describe the same call.
        methods.push_back(methodName);
        onThread.push_back(QThread::currentThread());
        return kDevOk;
    }
    std::vector<std::string> methods;
    std::vector<QThread *> onThread;
};

// One object takes both kinds of event and writes them into one list. A comparison of that list
// therefore checks the order across both interfaces, and a stray debugger event would show up in
// it.
struct RecordingSinks : IDevApplicationEvents, IDevDebuggerEvents {
    DevResult WorkspaceOpen() override { return Note("WorkspaceOpen"); }
    DevResult WorkspaceClose() override { return Note("WorkspaceClose"); }
    DevResult BeforeApplicationShutDown() override { return Note("BeforeApplicationShutDown"); }
    DevResult BreakpointHit() override { return Note("BreakpointHit"); }
    DevResult Note(const std::string &event)
    {
        events.push_back(event);
        return kDevOk;
    }
    std::vector<std::string> events;
};

class DevHostWindowTest : public UserFoldersTest {
protected:
    void SetUp() override
    {
        // Qt widgets cannot be built before an application object exists, so this comes ahead of
        // anything that makes a window.
        EnsureApplication();
        // Collects what the registration says, and is printed only when its status is not 0.
        std::ostringstream said;
        ASSERT_EQ(RunRegistration(VantleLibraryPath(), false, said), 0) << said.str();
    }

    // Names in addIns are loaded in addition to those the registry list holds, so an empty vector
    // means the list alone. The caller owns the window, and the tests end its life by closing a
    // block.
    std::unique_ptr<DevHostWindow> Start(const std::vector<std::string> &addIns)
    {
        auto window = std::make_unique<DevHostWindow>();
        window->LoadAddIns(addIns);
        window->show();
        // No event loop runs in these tests, so events that were posted while loading and showing
        // are delivered by hand.
        QCoreApplication::sendPostedEvents();
        return window;
    }

    static QStringList ToolBarButtons(DevHostWindow &window)
    {
        return ActionNames(window.findChild<QToolBar *>("AddInToolBar")->actions());
    }

    static QStringList ToolsMenu(DevHostWindow &window)
    {
        return ActionNames(window.findChild<QMenu *>("ToolsMenu")->actions());
    }

    // Delivers posted events first, since lines may still be on their way to the widget. Splitting
    // an empty text would give one empty string, so the empty window is answered with an empty
    // list and a line count of 0.
    static QStringList OutputLines(DevHostWindow &window)
    {
        QCoreApplication::sendPostedEvents();
        QString text = window.findChild<QPlainTextEdit *>("OutputWindow")->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }

    // The test in an add-in's place, with one command named name.
    static void AddTestCommand(DevHostApplication &application, RecordingTarget &target, const std::string &name,
                               long cookie = 500)
    {
        // The info has to be set before the command: AddCommand under a cookie without info ends
        // with kDevFail. A failed ASSERT here leaves only this helper, not the calling test.
        ASSERT_EQ(application.SetAddInInfo(nullptr, &target, nullptr, nullptr, cookie), kDevOk);
        // Four parts joined by line breaks. For "Probe" they are "Probe", "Probe text", "Probe
        // status" and "Probe tip", and the method to run is "ProbeMethod".
        ASSERT_EQ(application.AddCommand(name + "\n" + name + " text\n" + name + " status\n" + name + " tip",
                                         name + "Method", 0, cookie),
                  kDevOk);
    }
};

} // namespace

// Four starts share one registry, so each block depends on what the ones before it left there. Two
// commands and two buttons must come out whether the add-in is named, listed, both, or named after
// the list was removed.
TEST_F(DevHostWindowTest, VantleShowsBothCommandsWithButtonsOnEveryStartAndNoDuplicate)
{
    const QStringList both{"BuildCommand", "StopBuildCommand"};
    {
        std::unique_ptr<DevHostWindow> first = Start({kProgId});
        EXPECT_EQ(first->AddIns().LoadedProgIds(), std::vector<std::string>{kProgId});
        EXPECT_EQ(ToolsMenu(*first), both);
        EXPECT_EQ(ToolBarButtons(*first), both);
        QAction *stop = first->findChild<QAction *>("StopBuildCommand");
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->text(), "StopBuildCommand");
        EXPECT_EQ(stop->statusTip(), "Stop Build Zelkor Project");
        EXPECT_EQ(stop->toolTip(), "Stop Build  Zelkor Project");
        EXPECT_FALSE(stop->icon().isNull());
        // A load that failed or was declined would have left a line here, so an empty window shows
        // that the add-in came up without complaint.
        EXPECT_TRUE(OutputLines(*first).isEmpty()) << OutputLines(*first).join('\n').toStdString();
        EXPECT_EQ(RegistryReadInt(AddInListKey(), kProgId), 1) << "it joined the list";
        first->close();
    }
    // Checked after the block, because the window is destroyed at its end and the library may be
    // in use until then.
    EXPECT_FALSE(VantleLibraryLoaded()) << "unloaded at exit";

    // From the list, not the first time: the host puts the buttons back.
    {
        // No name is passed, so the add-in can only come from the value 1 that the first start
        // wrote.
        std::unique_ptr<DevHostWindow> second = Start({});
        EXPECT_EQ(ToolsMenu(*second), both);
        EXPECT_EQ(ToolBarButtons(*second), both);
    }
    {
        // Now the add-in is both listed and named, and must still appear once.
        std::unique_ptr<DevHostWindow> named = Start({kProgId});
        EXPECT_EQ(named->AddIns().LoadedProgIds(), std::vector<std::string>{kProgId}) << "loaded once";
        EXPECT_EQ(ToolBarButtons(*named), both);
    }
    // Taken off the list and named again: first time once more, and the
    // add-in's own buttons meet those the host kept.
    ASSERT_TRUE(RegistryRemoveKey(AddInListKey()));
    {
        // With the list gone the add-in counts as new and asks for its buttons again. A host that
        // did not match them with the kept ones would show four.
        std::unique_ptr<DevHostWindow> again = Start({kProgId});
        EXPECT_EQ(ToolBarButtons(*again), both);
    }
}

TEST_F(DevHostWindowTest, OnlyAddInsListedWithOneLoad)
{
    // The name is on the list but switched off with 0. It must be written before Start, which is
    // where the list is read.
    ASSERT_TRUE(RegistryWriteInt(AddInListKey(), kProgId, 0));
    std::unique_ptr<DevHostWindow> window = Start({});
    EXPECT_TRUE(window->AddIns().LoadedProgIds().empty());
    EXPECT_TRUE(ToolsMenu(*window).isEmpty());
}

TEST_F(DevHostWindowTest, AddInsThatCannotLoadAreToldAndLeftOut)
{
    // Two made-up class ids are used, ending in A and B, so that each broken registration fails
    // for its own reason.
    const std::string other = "{00000000-0000-0000-0000-00000000000A}";
    // A ProgID nobody registered; one whose library path is relative; one
    // whose class the library does not serve.
    ASSERT_TRUE(RegistryWriteString(kClasses + "Relative.AddIn.1\\CLSID", "@", other));
    // Only the file name is given. It must be refused for not being absolute, whether or not the
    // loader could find such a library.
    ASSERT_TRUE(RegistryWriteString(kClasses + "CLSID\\" + other + "\\InprocServer32", "@", "libVantle.so"));
    // Here the library path is right and only the class id is foreign, so the failure comes later
    // than in the other two cases.
    ASSERT_TRUE(RegistryWriteString(kClasses + "Wrong.AddIn.1\\CLSID", "@", "{00000000-0000-0000-0000-00000000000B}"));
    ASSERT_TRUE(RegistryWriteString(kClasses + "CLSID\\{00000000-0000-0000-0000-00000000000B}\\InprocServer32", "@",
                                    VantleLibraryPath()));

    // The names are tried in this order, which lets the checks below match each output line to its
    // add-in by index.
    std::unique_ptr<DevHostWindow> window = Start({"Missing.AddIn.1", "Relative.AddIn.1", "Wrong.AddIn.1"});
    EXPECT_TRUE(window->AddIns().LoadedProgIds().empty());
    QStringList lines = OutputLines(*window);
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Add-in Missing.AddIn.1 not loaded: it is not registered"));
    EXPECT_TRUE(lines[1].contains("not absolute")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].contains("0x80040111")) << lines[2].toStdString();
    EXPECT_TRUE(RegistryValueNames(AddInListKey()).empty()) << "none joined the list";
    // The third add-in points at the real library, so this also checks that a library is not kept
    // after its class could not be had.
    EXPECT_FALSE(VantleLibraryLoaded());
}

TEST_F(DevHostWindowTest, TheSameAddInUnderItsSecondProgIdIsDeclined)
{
    // Both ProgIDs lead to the same add-in. The first one loads, the second adds neither a ProgID
    // nor a command, and one output line tells of it.
    std::unique_ptr<DevHostWindow> window = Start({kProgId, "VANTLE Developer Studio Add-in"});
    EXPECT_EQ(window->AddIns().LoadedProgIds(), std::vector<std::string>{kProgId});
    EXPECT_EQ(ToolsMenu(*window), (QStringList{"BuildCommand", "StopBuildCommand"}));
    QStringList lines = OutputLines(*window);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains("declined")) << lines[0].toStdString();
}

TEST_F(DevHostWindowTest, ALibraryThatMayNotUnloadStaysLoaded)
{
    // Declared outside the block because the lock taken through it has to outlast the window.
    IDevClassFactory *factory = nullptr;
    {
        std::unique_ptr<DevHostWindow> window = Start({kProgId});
        // RTLD_NOLOAD gives a handle only if the library is already in the process, so this also
        // proves that the window loaded it. The handle counts as one more reference, which the
        // dlclose below gives back.
        void *handle = dlopen(VantleLibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        auto getClassObject = reinterpret_cast<DevGetClassObjectFunction>(dlsym(handle, "DllGetClassObject"));
        std::string classId = *RegistryReadString(kClasses + kProgId + "\\CLSID", "@");
        ASSERT_EQ(getClassObject(classId.c_str(), &factory), kDevOk);
        // The lock is what must keep the library in memory. Since the test's own handle is closed
        // right after, that handle cannot be the reason the library stays.
        factory->LockServer(true);
        dlclose(handle);
    }
    EXPECT_TRUE(VantleLibraryLoaded());
    // Gives the lock back after the check. The factory's code can still be called here only
    // because the library stayed loaded.
    factory->LockServer(false);
}

TEST_F(DevHostWindowTest, AClickRunsTheCommandsMethodOnTheWindowThread)
{
    std::unique_ptr<DevHostWindow> window = Start({});
    DevHostApplication &application = window->Application();
    RecordingTarget target;
    AddTestCommand(application, target, "Probe");
    ASSERT_EQ(application.AddCommandBarButton(kDevButtonGlyph, "Probe", 500), kDevOk);
    ASSERT_EQ(ToolBarButtons(*window), QStringList{"Probe"});

    QToolBar *toolBar = window->findChild<QToolBar *>("AddInToolBar");
    // The click goes to the widget the tool bar made for the action, so the whole way from mouse
    // to method is covered. The trigger below enters at the action itself, and each of the two
    // must run the method once.
    QTest::mouseClick(toolBar->widgetForAction(toolBar->actions().front()), Qt::LeftButton);
    window->findChild<QAction *>("Probe")->trigger();  // as from the Tools menu
    EXPECT_EQ(target.methods, (std::vector<std::string>{"ProbeMethod", "ProbeMethod"}));
    EXPECT_EQ(target.onThread, (std::vector<QThread *>{window->thread(), window->thread()}));

    // The third way to run a command, by name. The count of 3 is checked again at the end to show
    // that host commands and unknown names never reach the add-in's target.
    EXPECT_EQ(application.ExecuteCommand("Probe"), kDevOk);
    EXPECT_EQ(target.methods.size(), 3u);
    // The host's own commands have nothing to save here.
    EXPECT_EQ(application.ExecuteCommand("FileSaveAll"), kDevOk);
    EXPECT_EQ(application.ExecuteCommand("WorkspaceSave"), kDevOk);
    EXPECT_EQ(application.ExecuteCommand("NoSuchCommand"), kDevInvalidArg);
    EXPECT_EQ(target.methods.size(), 3u);
}

TEST_F(DevHostWindowTest, CommandsAndButtonsAreCheckedAsTheyCome)
{
    std::unique_ptr<DevHostWindow> window = Start({});
    DevHostApplication &application = window->Application();
    RecordingTarget target;
    AddTestCommand(application, target, "Probe");
    // A name already in use gives kDevFalse, while a malformed request gives kDevInvalidArg, so an
    // add-in can tell the two apart.
    EXPECT_EQ(application.AddCommand("Probe\nb\nc\nd", "Other", 0, 500), kDevFalse) << "name taken";
    EXPECT_EQ(application.AddCommand("FileSaveAll\nb\nc\nd", "Other", 0, 500), kDevFalse) << "the host's name";
    // The command text must have exactly four parts. This one has two, and the next has five,
    // because its closing line break starts an empty fifth part.
    EXPECT_EQ(application.AddCommand("Two\nparts", "TwoMethod", 0, 500), kDevInvalidArg);
    EXPECT_EQ(application.AddCommand("Five\nb\nc\nd\n", "FiveMethod", 0, 500), kDevInvalidArg);
    EXPECT_EQ(application.AddCommand("NoMethod\nb\nc\nd", "", 0, 500), kDevInvalidArg);
    EXPECT_EQ(application.AddCommand("Stranger\nb\nc\nd", "StrangerMethod", 0, 501), kDevFail) << "no add-in info";
    EXPECT_EQ(application.AddCommandBarButton(kDevButtonGlyph, "Missing", 500), kDevInvalidArg);
    // The command exists but belongs to cookie 500, so 501 may not put a button on it.
    EXPECT_EQ(application.AddCommandBarButton(kDevButtonGlyph, "Probe", 501), kDevInvalidArg) << "not its command";
    EXPECT_EQ(application.AddCommandBarButton(2, "Probe", 500), kDevInvalidArg);
    // After all the refusals only the first command is there, so a refused call leaves nothing
    // behind.
    EXPECT_EQ(ToolsMenu(*window), QStringList{"Probe"});
    EXPECT_TRUE(ToolBarButtons(*window).isEmpty());

    // Forgetting works by cookie and takes the command out of the menu and out of the lookup by
    // name, which is why Probe is now as unknown as a name never added.
    application.ForgetAddIn(500);
    EXPECT_TRUE(ToolsMenu(*window).isEmpty());
    EXPECT_EQ(application.ExecuteCommand("Probe"), kDevInvalidArg);
}

TEST_F(DevHostWindowTest, OutputLinesFromEveryThreadArriveInOrder)
{
    std::unique_ptr<DevHostWindow> window = Start({});
    IDevApplication &application = window->Application();
    application.PrintToOutputWindow("first, from the window thread");
    const int kThreads = 4, kLines = 250;
    std::vector<std::thread> threads;
    // The number t is captured by value because the loop goes on changing it while the threads
    // run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&application, t] {
            for (int i = 0; i < kLines; ++i)
                application.PrintToOutputWindow(std::to_string(t) + ":" + std::to_string(i));
        });
    // The window thread handles no events while it waits here, so a print that waited for that
    // thread would hang the test. Joining before the last print also guarantees that its line
    // comes after all the others.
    for (std::thread &thread : threads)
        thread.join();
    application.PrintToOutputWindow("last, from the window thread");

    QStringList lines = OutputLines(*window);
    // 4 threads with 250 lines each, and the two lines from the window thread, make 1002.
    ASSERT_EQ(lines.size(), kThreads * kLines + 2);
    EXPECT_EQ(lines.front(), "first, from the window thread");
    EXPECT_EQ(lines.back(), "last, from the window thread");
    // Holds the number expected next from each thread. Lines of different threads may mix freely,
    // but "2:7" is right only when next[2] is 7, so a lost, doubled or swapped line fails.
    std::vector<int> next(kThreads, 0);
    for (int i = 1; i <= kThreads * kLines; ++i) {
        QStringList parts = lines[i].split(':');
        ASSERT_EQ(parts.size(), 2) << lines[i].toStdString();
        int thread = parts[0].toInt();
        EXPECT_EQ(parts[1].toInt(), next[thread]++) << "thread " << thread;
    }
}

TEST_F(DevHostWindowTest, CallsFromOtherThreadsAreRefused)
{
    std::unique_ptr<DevHostWindow> window = Start({});
    DevHostApplication &application = window->Application();
    std::string path;
    // Both start as kDevOk, so a call that never set its result would fail the checks below.
    DevResult projectResult = kDevOk, modelessResult = kDevOk;
    // Joined at once, which keeps the captured locals alive for the thread and makes its results
    // visible before they are read.
    std::thread([&] {
        projectResult = application.ActiveProjectFullName(path);
        modelessResult = application.EnableModeless(false);
    }).join();
    EXPECT_EQ(projectResult, kDevWrongThread);
    EXPECT_EQ(modelessResult, kDevWrongThread);
    // The refused call asked for false, so a value still true shows that it was turned away before
    // it changed anything.
    EXPECT_TRUE(application.ModelessEnabled());
}

TEST_F(DevHostWindowTest, ModelessOffDisablesMenusAndToolBars)
{
    std::unique_ptr<DevHostWindow> window = Start({kProgId});
    IDevApplication &application = window->Application();
    ASSERT_EQ(application.EnableModeless(false), kDevOk);
    EXPECT_FALSE(window->menuBar()->isEnabled());
    // Goes through every tool bar the window has, the host's own as well as the add-ins', and
    // names the one that fails.
    for (QToolBar *toolBar : window->findChildren<QToolBar *>())
        EXPECT_FALSE(toolBar->isEnabled()) << toolBar->objectName().toStdString();
    ASSERT_EQ(application.EnableModeless(true), kDevOk);
    EXPECT_TRUE(window->menuBar()->isEnabled());
    for (QToolBar *toolBar : window->findChildren<QToolBar *>())
        EXPECT_TRUE(toolBar->isEnabled()) << toolBar->objectName().toStdString();
}

TEST_F(DevHostWindowTest, ProjectAndConfigurationAreThoseTheWindowShows)
{
    // The names stand in quotes and the lines end in CR LF. Neither the quotes nor the CR may turn
    // up in the configuration names expected below.
    WriteFile(folder / "Demo.dsp", "# Name \"Demo - Win32 Release\"\r\n# Name \"Demo - Win32 Debug TC\"\r\n");
    WriteFile(folder / "Bare.dsp", "no configurations here\n");
    std::unique_ptr<DevHostWindow> window = Start({});
    IDevApplication &application = window->Application();
    std::string project, configuration;
    // With no project open the answer is kDevFalse and an empty text.
    EXPECT_EQ(application.ActiveProjectFullName(project), kDevFalse);
    EXPECT_EQ(project, "");
    EXPECT_EQ(application.ActiveConfigurationName(configuration), kDevFalse);

    ASSERT_TRUE(window->OpenProject(QString::fromStdString((folder / "Demo.dsp").string())));
    EXPECT_EQ(application.ActiveProjectFullName(project), kDevOk);
    EXPECT_EQ(project, (folder / "Demo.dsp").string());
    EXPECT_EQ(application.ActiveConfigurationName(configuration), kDevOk);
    // The first configuration in the file becomes the active one.
    EXPECT_EQ(configuration, "Demo - Win32 Release");
    auto *box = window->findChild<QComboBox *>("ConfigurationBox");
    ASSERT_EQ(box->count(), 2);
    EXPECT_TRUE(box->isEditable());

    window->SelectConfiguration("Demo - Win32 Debug TC");
    application.ActiveConfigurationName(configuration);
    EXPECT_EQ(configuration, "Demo - Win32 Debug TC");
    window->SelectConfiguration("Demo - Win32 Debug German");  // typed, not listed
    application.ActiveConfigurationName(configuration);
    EXPECT_EQ(configuration, "Demo - Win32 Debug German");

    // A project without configurations leaves none active until one is typed.
    ASSERT_TRUE(window->OpenProject(QString::fromStdString((folder / "Bare.dsp").string())));
    EXPECT_EQ(application.ActiveConfigurationName(configuration), kDevFalse);
    // The typed text becomes the whole name only because opening Bare.dsp left the box empty,
    // without the earlier "Demo - Win32 Debug German".
    QTest::keyClicks(box, "Typed");
    application.ActiveConfigurationName(configuration);
    EXPECT_EQ(configuration, "Typed");

    // Set up before the failing open, so that the message it brings up is recorded here.
    DialogScript script;
    EXPECT_FALSE(window->OpenProject(QString::fromStdString((folder / "Missing.dsp").string())));
    ASSERT_EQ(script.Shown().size(), 1u);
    EXPECT_TRUE(script.Shown()[0].text.contains("Missing.dsp"));
    application.ActiveProjectFullName(project);
    EXPECT_EQ(project, (folder / "Bare.dsp").string()) << "the open project stays";
}

TEST_F(DevHostWindowTest, OpenProjectAsksForTheFile)
{
    WriteFile(folder / "Demo.dsp", "# Name \"Demo - Win32 Release\"\n");
    std::unique_ptr<DevHostWindow> window = Start({});
    DialogScript script;
    // The answer has to be ready before the action is triggered, since the file is asked for
    // within trigger() itself.
    script.AnswerPath(QString::fromStdString((folder / "Demo.dsp").string()));
    window->findChild<QAction *>("OpenProjectAction")->trigger();
    std::string project;
    EXPECT_EQ(window->Application().ActiveProjectFullName(project), kDevOk);
    EXPECT_EQ(project, (folder / "Demo.dsp").string());
    EXPECT_TRUE(window->windowTitle().contains("Demo.dsp"));
}

TEST_F(DevHostWindowTest, SinksHearOfTheWorkspaceAndTheEndNeverOfTheDebugger)
{
    WriteFile(folder / "A.dsp", "# Name \"A - Win32 Release\"\n");
    WriteFile(folder / "B.dsp", "# Name \"B - Win32 Release\"\n");
    // Outlives the window, so that the events can still be counted after it is destroyed.
    RecordingSinks sinks;
    {
        std::unique_ptr<DevHostWindow> window = Start({});
        DevHostApplication &application = window->Application();
        long applicationCookie = 0, debuggerCookie = 0;
        ASSERT_EQ(application.AdviseApplicationEvents(&sinks, applicationCookie), kDevOk);
        ASSERT_EQ(application.Debugger()->AdviseDebuggerEvents(&sinks, debuggerCookie), kDevOk);
        window->OpenProject(QString::fromStdString((folder / "A.dsp").string()));
        window->OpenProject(QString::fromStdString((folder / "B.dsp").string()));
        window->close();
        // Opening A gives the first event. Opening B closes A's workspace and then opens its own,
        // and closing the window announces the shutdown before it closes B's. The debugger sink
        // adds nothing.
        EXPECT_EQ(sinks.events, (std::vector<std::string>{"WorkspaceOpen", "WorkspaceClose", "WorkspaceOpen",
                                                           "BeforeApplicationShutDown", "WorkspaceClose"}));
        // Closing the window does not drop the sinks, so each cookie is still good for one
        // Unadvise, and a second one is refused.
        EXPECT_EQ(application.UnadviseApplicationEvents(applicationCookie), kDevOk);
        EXPECT_EQ(application.Debugger()->UnadviseDebuggerEvents(debuggerCookie), kDevOk);
        EXPECT_EQ(application.UnadviseApplicationEvents(applicationCookie), kDevInvalidArg) << "gone already";
    }
    EXPECT_EQ(sinks.events.size(), 5u) << "closing once tells once";
}

TEST_F(DevHostWindowTest, VantleLeavesNoSinkBehindAtExit)
{
    std::unique_ptr<DevHostWindow> window = Start({kProgId});
    // The add-in has signed up for both kinds of event by itself, as the test adds no sink.
    EXPECT_EQ(window->Application().ApplicationSinkCount(), 1u);
    EXPECT_EQ(window->Application().DebuggerSinkCount(), 1u);
    // Called directly instead of destroying the window, so that the counts and the menu can still
    // be read afterwards.
    window->ShutDown();
    EXPECT_EQ(window->Application().ApplicationSinkCount(), 0u);
    EXPECT_EQ(window->Application().DebuggerSinkCount(), 0u);
    EXPECT_TRUE(ToolsMenu(*window).isEmpty());
}
