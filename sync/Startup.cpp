/*
 * Creates the application, takes the instance lock and runs the window's event loop, or raises the
 * window of the instance already running.
 */
#include "sync/Startup.h"

#include "platform/datafolder.h"
#include "platform/namedlock.h"
#include "platform/windowpresence.h"
#include "sync/MainForm.h"
#include "sync/SyncLocks.h"

#include <QApplication>

int RunTidewell(int argc, char **argv)
{
    // Before the lock: raising the other instance needs the application's bus.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tidewell"));
    QApplication::setApplicationDisplayName(QUAYLINK_TITLE);
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    EnterDataFolder();

    NamedLock instance(INSTANCE_LOCK_NAME);
    // A holder that lets go within half a second still lets this start go on.
    if (!instance.TryLock(std::chrono::milliseconds(500))) {
        RaiseWindow(QUAYLINK_TITLE);
        return 0;
    }
    TForm1 form;
    // The lock lives in this function, so it is held until the event loop has ended.
    form.show();
    app.exec();
    return 0;
}
