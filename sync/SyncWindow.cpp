#include "sync/SyncWindow.h"

#include <QFrame>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

QFrame *SyncPanel(QWidget *parent, const char *name)
{
    auto *panel = Named(new QFrame(parent), name);
    panel->setFrameShape(QFrame::NoFrame);
    panel->setFixedHeight(SYNC_PANEL_HEIGHT);
    return panel;
}

QTimer *FormTimer(QObject *parent, const char *name, int interval, bool singleShot)
{
    auto *timer = Named(new QTimer(parent), name);
    timer->setInterval(interval);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(singleShot);
    return timer;
}

void FollowTrayOnStateChange(QWidget *window, QSystemTrayIcon *tray)
{
    if (!window->isMinimized()) {
        tray->hide();
    } else if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray->show();
        // Not from inside the state change itself.
        QTimer::singleShot(0, window, &QWidget::hide);
    }
}

void RestoreFromTray(QWidget *window, QSystemTrayIcon *tray, QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    tray->hide();
    window->showMinimized();
    window->showNormal();
    window->activateWindow();
}

void BringWindowForward(QWidget *window, QSystemTrayIcon *tray)
{
    tray->hide();
    if (window->isMinimized() || window->isHidden())
        window->showNormal();
    window->raise();
    window->activateWindow();
}

void CentreOnScreen(QWidget *window)
{
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}
