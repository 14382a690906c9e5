// What the windows of both sync programs share: controls named as the form
// names them, the panels that take turns at the top of the window, timers,
// and the tray icon that stands in for the minimised window. Main thread.
#ifndef SYNC_SYNCWINDOW_H
#define SYNC_SYNCWINDOW_H

#include <QSystemTrayIcon>

class QFrame;
class QTimer;
class QWidget;

template <class Widget>
Widget *Named(Widget *widget, const char *name)
{
    widget->setObjectName(name);
    return widget;
}

// A panel at the top of the window: the port controls, the sync animation
// or the download's progress, one at a time in the same place.
QFrame *SyncPanel(QWidget *parent, const char *name);
inline constexpr int SYNC_PANEL_HEIGHT = 48;

// A timer of the form, stopped.
QTimer *FormTimer(QObject *parent, const char *name, int interval, bool singleShot = false);

// From the window's changeEvent: minimised, the window goes to the tray
// (where the desktop has one); restored, the tray icon goes.
void FollowTrayOnStateChange(QWidget *window, QSystemTrayIcon *tray);
// A click on the tray icon: the window back, minimised then restored.
void RestoreFromTray(QWidget *window, QSystemTrayIcon *tray, QSystemTrayIcon::ActivationReason reason);
// Another start asked for the window: restored if need be, raised, active.
void BringWindowForward(QWidget *window, QSystemTrayIcon *tray);
// The window in the middle of the screen, the first time it is shown.
void CentreOnScreen(QWidget *window);

#endif
