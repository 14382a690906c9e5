// Acts on modal dialogs as they come up, for window tests: each step waits
// for the next modal dialog to be shown and then runs on it from the event
// loop. A dialog that no step expects fails the test and is closed; so is
// every dialog still open when the watchdog fires, so a broken test ends
// instead of hanging. Message boxes of the platform layer are answered by
// platform/dialogscript.h instead.
#ifndef TESTSUPPORT_DIALOGDRIVER_H
#define TESTSUPPORT_DIALOGDRIVER_H

#include <QDialog>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>

// Makes the QApplication of a test program, once.
void EnsureApplication();

class DialogDriver : public QObject {
public:
    DialogDriver();
    ~DialogDriver() override;

    // The next modal dialog must be a Dialog; act runs on it.
    template <class Dialog>
    void When(std::function<void(Dialog *)> act)
    {
        m_steps.push_back([act](QDialog *shown) {
            auto *dialog = qobject_cast<Dialog *>(shown);
            if (dialog)
                act(dialog);
            return dialog != nullptr;
        });
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Run(const QPointer<QDialog> &dialog);

    std::deque<std::function<bool(QDialog *)>> m_steps;
    QTimer m_watchdog;
};

#endif
