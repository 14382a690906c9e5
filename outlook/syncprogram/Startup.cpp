/*
 * Creates the application, enters the data folder, and then runs the window's event loop under a
 * named lock that admits one instance.
 */
#include "outlook/syncprogram/Startup.h"

#include "outlook/syncprogram/MainForm.h"
#include "platform/datafolder.h"
#include "platform/namedlock.h"
#include "platform/windowpresence.h"
#include "sync/SyncLocks.h"

#include <QApplication>

int RunTidewellOutlook(int argc, char **argv)
{
    // Before the lock: raising the other instance needs the application's bus.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TidewellOutlook"));
    QApplication::setApplicationDisplayName(SYNC_PROGRAM_TITLE);
    QApplication::setApplicationVersion(QStringLiteral("1.61"));
    EnterDataFolder();
    return TidewellOutlookMain();
}

int TidewellOutlookMain()
{
    // Declared before the form, so the form is destroyed first and the lock object outlives the
    // window.
    NamedLock instance(INSTANCE_LOCK_NAME);
    // Waits up to half a second for the lock before giving way to its holder.
    if (!instance.TryLock(std::chrono::milliseconds(500))) {
        RaiseWindow(SYNC_PROGRAM_TITLE);
        return 0;
    }
    TForm1 form;
    if (!form.Terminated)
        form.show();
    QApplication::exec();
    return 0;
}
