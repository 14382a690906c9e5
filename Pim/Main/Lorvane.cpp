// Lorvane: the PIM desktop. One instance runs at a time (a second start
// brings the first window forward and ends); none starts while the cable
// sync program's window is open.
#include "Pim/Main/Main.h"
#include "dm/dm.h"
#include "platform/datafolder.h"
#include "platform/dialogs.h"
#include "platform/namedlock.h"
#include "platform/windowpresence.h"

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kVersion[] = "1.61";
const char kSingleInstanceLock[] = "DoDAV";
constexpr std::chrono::milliseconds kSingleInstanceWait(500);
const char kTitle[] = "Lorvane";
const char kSyncProgramTitle[] = "Quaylink";

// Qt's messages while it looks for a display: kept back, and shown only
// when a display was found after all.
std::vector<std::string> g_heldMessages;

void HoldMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtFatalMsg) {
        // No platform could be opened: one line, and a plain end.
        std::fprintf(stderr, "Lorvane: no display to show its window on (is DISPLAY or WAYLAND_DISPLAY set?)\n");
        std::fflush(stderr);
        std::_Exit(1);
    }
    g_heldMessages.push_back(message.toStdString());
}

void ShowEngineAssertion(const char *message)
{
    ShowMessageBox(nullptr, QString::fromLocal8Bit(message), QString::fromLatin1(kTitle), MessageButtons::Ok,
                   MessageIcon::Error);
}

} // namespace

int main(int argc, char **argv)
{
    QtMessageHandler previous = qInstallMessageHandler(HoldMessage);
    QApplication application(argc, argv);
    qInstallMessageHandler(previous);
    for (const std::string &message : g_heldMessages)
        std::fprintf(stderr, "%s\n", message.c_str());
    QApplication::setApplicationName(kTitle);
    QApplication::setApplicationDisplayName(kTitle);
    QApplication::setApplicationVersion(kVersion);

    NamedLock singleInstance(kSingleInstanceLock);
    if (!singleInstance.TryLock(kSingleInstanceWait)) {
        if (LockFolder().empty()) {
            std::fprintf(stderr, "Lorvane: no safe folder for its locks (check XDG_RUNTIME_DIR)\n");
            return 1;
        }
        RaiseWindow(kTitle);
        return 0;
    }
    if (IsWindowOpen(kSyncProgramTitle))
        return 0;
    if (!EnterDataFolder()) {
        std::fprintf(stderr, "Lorvane: the data folder cannot be made (check ZELKOR_HOME or XDG_DATA_HOME)\n");
        return 1;
    }
    UseMessageBoxForAssertions();
    DMSetAssertReporter(ShowEngineAssertion);

    TPIMForm form;
    if (form.Terminated)
        return 0;
    // Ending this way closes no window, so nothing is written on the way out.
    QObject::connect(&form, &TPIMForm::EndRequested, &application, [] { QCoreApplication::exit(0); },
                     Qt::QueuedConnection);
    form.show();
    return application.exec();
}
