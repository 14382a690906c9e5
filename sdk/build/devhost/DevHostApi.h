// What the IDE host and its add-ins compile against: plain abstract classes
// in place of the host's type libraries, no COM underneath.
//
// Results are COM-style: kDevOk and kDevFalse succeed, negative values fail.
// Ownership: the host owns its application and debugger objects; an add-in
// library owns every object it hands out. The host gives an add-in object
// back with Release(); the command target and the event sinks stay the
// add-in's and must stay alive until it has unadvised them and its
// OnDisconnection has returned (or it has been released).
// Threads: the host calls the add-in, and the add-in calls the host, on the
// host's window thread only, with one exception: PrintToOutputWindow may be
// called from any thread; its lines are queued to the window thread and shown
// in the order of the calls. The application pointer an add-in receives is
// valid until its OnDisconnection returns.
#ifndef SDK_BUILD_DEVHOST_DEVHOSTAPI_H
#define SDK_BUILD_DEVHOST_DEVHOSTAPI_H

#include <cstdint>
#include <string>

using DevResult = int32_t;
constexpr DevResult kDevOk = 0;
constexpr DevResult kDevFalse = 1;                                 // succeeded, the answer is no
constexpr DevResult kDevFail = DevResult(0x80004005);
constexpr DevResult kDevPointer = DevResult(0x80004003);           // a required pointer is missing
constexpr DevResult kDevOutOfMemory = DevResult(0x8007000E);
constexpr DevResult kDevInvalidArg = DevResult(0x80070057);
constexpr DevResult kDevAccessDenied = DevResult(0x80070005);      // the registry could not be written
constexpr DevResult kDevClassNotAvailable = DevResult(0x80040111); // the library serves no such class
constexpr DevResult kDevUnknownName = DevResult(0x80020006);       // no method of that name
constexpr DevResult kDevWrongThread = DevResult(0x8001010E);       // called off the window thread

inline bool DevSucceeded(DevResult result) { return result >= 0; }

// A strip of square button images, left to right, each as high as the strip,
// in XPM form (at most 16 colours). The host copies it when it is handed over.
using DevButtonStrip = const char *const *;

// The only kind of toolbar button: the command's image from the strip.
constexpr int kDevButtonGlyph = 1;

// Events of the host application, sent to each advised sink.
class IDevApplicationEvents {
public:
    virtual DevResult WorkspaceOpen() = 0;
    virtual DevResult WorkspaceClose() = 0;
    virtual DevResult BeforeApplicationShutDown() = 0;

protected:
    ~IDevApplicationEvents() = default;
};

// Events of the host's debugger.
class IDevDebuggerEvents {
public:
    virtual DevResult BreakpointHit() = 0;

protected:
    ~IDevDebuggerEvents() = default;
};

class IDevDebugger {
public:
    // The cookie identifies the connection when the sink is taken off again.
    virtual DevResult AdviseDebuggerEvents(IDevDebuggerEvents *sink, long &cookie) = 0;
    virtual DevResult UnadviseDebuggerEvents(long cookie) = 0;

protected:
    ~IDevDebugger() = default;
};

// The object whose methods an add-in's commands run, invoked by method name.
class IDevCommandTarget {
public:
    // kDevUnknownName when the target has no such method.
    virtual DevResult InvokeMethod(const std::string &methodName) = 0;

protected:
    ~IDevCommandTarget() = default;
};

class IDevApplication {
public:
    // Once per connection, before any command: the add-in's instance (opaque
    // to the host), the target of its commands and its button images.
    virtual DevResult SetAddInInfo(void *instance, IDevCommandTarget *commands, DevButtonStrip smallButtons,
                                   DevButtonStrip largeButtons, long cookie) = 0;
    // nameAndTexts is "name\nbutton text\nstatus tip\ntool tip"; the command
    // runs methodName of the add-in's command target; bitmapIndex picks its
    // image in the strips. Anything but kDevOk means the command was refused
    // (a name already taken, texts not in that form, an unknown cookie).
    virtual DevResult AddCommand(const std::string &nameAndTexts, const std::string &methodName, int bitmapIndex,
                                 long cookie) = 0;
    // A button of kind kDevButtonGlyph for a command of this add-in on the
    // add-in toolbar; a command has at most one button there.
    virtual DevResult AddCommandBarButton(int buttonKind, const std::string &commandName, long cookie) = 0;
    // Runs a command of the host or of an add-in by its name.
    virtual DevResult ExecuteCommand(const std::string &commandName) = 0;
    // Off while an add-in shows a modal window: the host's menus and toolbars
    // take no input.
    virtual DevResult EnableModeless(bool enable) = 0;
    // One line in the Output window; from any thread (see above).
    virtual DevResult PrintToOutputWindow(const std::string &line) = 0;
    // kDevOk with the full path of the project file, or kDevFalse with an
    // empty path when no project is open.
    virtual DevResult ActiveProjectFullName(std::string &path) = 0;
    // kDevOk with the active build configuration's name, or kDevFalse with
    // an empty name when there is none.
    virtual DevResult ActiveConfigurationName(std::string &name) = 0;
    virtual IDevDebugger *Debugger() = 0;
    virtual DevResult AdviseApplicationEvents(IDevApplicationEvents *sink, long &cookie) = 0;
    virtual DevResult UnadviseApplicationEvents(long cookie) = 0;

protected:
    ~IDevApplication() = default;
};

// The object an add-in library makes for the host.
class IDevAddIn {
public:
    // connected tells the host whether the add-in is in place; when it is
    // false the host releases the object without disconnecting it.
    virtual DevResult OnConnection(IDevApplication *application, bool firstTime, long cookie, bool &connected) = 0;
    virtual DevResult OnDisconnection() = 0;
    // The host is done with the object.
    virtual void Release() = 0;

protected:
    ~IDevAddIn() = default;
};

// Handed out by DllGetClassObject; it lives as long as the library.
class IDevClassFactory {
public:
    virtual DevResult CreateInstance(IDevAddIn **addIn) = 0;
    // A lock keeps the library loaded without any object alive.
    virtual DevResult LockServer(bool lock) = 0;

protected:
    ~IDevClassFactory() = default;
};

// The four exports of an add-in library, with C linkage:
//   DevResult DllRegisterServer();    writes its keys under HKEY_CLASSES_ROOT
//   DevResult DllUnregisterServer();  removes them
//   DevResult DllGetClassObject(const char *classId, IDevClassFactory **factory);
//   DevResult DllCanUnloadNow();      kDevOk when the host may unload it, else kDevFalse
extern "C" {
using DevRegisterServerFunction = DevResult (*)();
using DevUnregisterServerFunction = DevResult (*)();
using DevGetClassObjectFunction = DevResult (*)(const char *classId, IDevClassFactory **factory);
using DevCanUnloadNowFunction = DevResult (*)();
}

#endif
