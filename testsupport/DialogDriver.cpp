/*
 * Works through a queue of expected modal dialogs. The event filter on the application sees a
 * dialog being shown and queues Run, which hands it to the oldest step; one that is refused or
 * finds no step fails the test and is rejected. The destructor fails the test for steps left over.
 * EnsureApplication has to come first, as the constructor uses qApp.
 */
#include "testsupport/DialogDriver.h"

#include <QApplication>
#include <QEvent>
#include <gtest/gtest.h>

void EnsureApplication()
{
    // Static because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "zelkor_test";
    static char *argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

DialogDriver::DialogDriver()
{
    qApp->installEventFilter(this);
    m_watchdog.setSingleShot(true);
    QObject::connect(&m_watchdog, &QTimer::timeout, [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget); dialog && dialog->isVisible()) {
                ADD_FAILURE() << "dialog left open: " << dialog->metaObject()->className();
                dialog->reject();
            }
    });
    m_watchdog.start(20000);
}

DialogDriver::~DialogDriver()
{
    qApp->removeEventFilter(this);
    EXPECT_TRUE(m_steps.empty()) << m_steps.size() << " expected dialog(s) never came up";
}

bool DialogDriver::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog && dialog->isWindow() && dialog->isModal()) {
            QPointer<QDialog> shown(dialog);
            // Queued so that the step runs after the show event is finished; the QPointer turns
            // null if the dialog is deleted meanwhile.
            QMetaObject::invokeMethod(this, [this, shown] { Run(shown); }, Qt::QueuedConnection);
        }
    }
    return false;
}

void DialogDriver::Run(const QPointer<QDialog> &dialog)
{
    if (!dialog || !dialog->isVisible())
        return;
    bool done = false;
    if (!m_steps.empty()) {
        // Taken off the queue before it runs, so a dialog opened by the step itself meets the
        // following step.
        std::function<bool(QDialog *)> step = std::move(m_steps.front());
        m_steps.pop_front();
        done = step(dialog);
    }
    if (!done) {
        ADD_FAILURE() << "unexpected dialog: " << dialog->metaObject()->className();
        dialog->reject();
    }
}
