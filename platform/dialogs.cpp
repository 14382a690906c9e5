// Dialog services over Qt Widgets.
#include "platform/dialogs.h"

#include "platform/assertion.h"
#include "platform/dialogscript.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <utility>
#include <vector>

namespace {

using ButtonPair = std::pair<QMessageBox::StandardButton, MessageAnswer>;

// The buttons of each choice, left to right as the old boxes showed them.
std::vector<ButtonPair> ButtonsOf(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
        return {{QMessageBox::Ok, MessageAnswer::Ok}};
    case MessageButtons::OkCancel:
        return {{QMessageBox::Ok, MessageAnswer::Ok}, {QMessageBox::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::YesNo:
        return {{QMessageBox::Yes, MessageAnswer::Yes}, {QMessageBox::No, MessageAnswer::No}};
    case MessageButtons::YesNoCancel:
        return {{QMessageBox::Yes, MessageAnswer::Yes},
                {QMessageBox::No, MessageAnswer::No},
                {QMessageBox::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::RetryCancel:
        return {{QMessageBox::Retry, MessageAnswer::Retry}, {QMessageBox::Cancel, MessageAnswer::Cancel}};
    case MessageButtons::AbortRetryIgnore:
        return {{QMessageBox::Abort, MessageAnswer::Abort},
                {QMessageBox::Retry, MessageAnswer::Retry},
                {QMessageBox::Ignore, MessageAnswer::Ignore}};
    }
    // Reached only by a value outside the enumeration. The list is thus never empty, which
    // ShowMessageBox relies on when it takes the entry at defaultButton.
    return {{QMessageBox::Ok, MessageAnswer::Ok}};
}

QMessageBox::Icon IconOf(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Question:
        return QMessageBox::Question;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The answer a box gives when it is closed without a button: Cancel where
// there is one, else No, else the only button.
MessageAnswer ClosedAnswer(const std::vector<ButtonPair> &buttons)
{
    // The outer loop goes over the answers, so Cancel wins wherever it stands: YesNoCancel gives
    // Cancel, YesNo gives No. Ok alone falls through to its single button, and AbortRetryIgnore
    // gives Cancel although it has no such button.
    for (MessageAnswer answer : {MessageAnswer::Cancel, MessageAnswer::No})
        for (const ButtonPair &button : buttons)
            if (button.second == answer)
                return answer;
    return buttons.size() == 1 ? buttons.front().second : MessageAnswer::Cancel;
}

// The one path behind the folder and file dialogs. It answers with a list for each kind, so that a
// script and a real dialog look the same to the callers.
QStringList AskPaths(DialogKind kind, QWidget *owner, const QString &caption, const QString &filter,
                     const QString &folder)
{
    // The script is asked before any window is made, so a scripted run needs no one at the screen.
    // The starting folder is not recorded.
    if (DialogScript *script = DialogScript::Active()) {
        ShownDialog dialog;
        dialog.kind = kind;
        dialog.caption = caption;
        dialog.filter = filter;
        return script->TakePaths(dialog);
    }
    QString path;
    switch (kind) {
    case DialogKind::Folder:
        path = QFileDialog::getExistingDirectory(owner, caption, folder, QFileDialog::ShowDirsOnly);
        break;
    case DialogKind::OpenFile:
        path = QFileDialog::getOpenFileName(owner, caption, folder, filter);
        break;
    case DialogKind::OpenFiles:
        // Returns at once because this dialog already gives a list, which is empty when cancelled.
        return QFileDialog::getOpenFileNames(owner, caption, folder, filter);
    case DialogKind::SaveFile:
        path = QFileDialog::getSaveFileName(owner, caption, folder, filter);
        break;
    case DialogKind::MessageBox:
        break;
    }
    // A cancelled dialog gives an empty path. It becomes an empty list, not a list holding one
    // empty string, to match what a script returns for a cancelled dialog.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

void ToMessageBox(const std::string &message)
{
    // The reporter runs on the thread where the check failed, and Qt allows widgets only on the
    // main thread. With no active window the box simply has no owner.
    ShowMessageBox(QApplication::activeWindow(), QString::fromStdString(message),
                   QApplication::applicationDisplayName(), MessageButtons::Ok, MessageIcon::Error);
}

} // namespace

MessageAnswer ShowMessageBox(QWidget *owner, const QString &text, const QString &caption, MessageButtons buttons,
                             MessageIcon icon, int defaultButton)
{
    std::vector<ButtonPair> choices = ButtonsOf(buttons);
    // The size is cast to int so that the comparison is between signed numbers. YesNo has two
    // choices, so 2 is out of range and becomes 0, the Yes button.
    if (defaultButton < 0 || defaultButton >= int(choices.size()))
        defaultButton = 0;
    if (DialogScript *script = DialogScript::Active()) {
        // The script sees the default button after the correction above, and that button's answer
        // is what it returns when nothing fitting is queued.
        ShownDialog dialog{DialogKind::MessageBox, text, caption, buttons, icon, defaultButton, {}};
        return script->TakeMessageAnswer(dialog, choices[defaultButton].second);
    }
    QMessageBox box(IconOf(icon), caption, text, QMessageBox::NoButton, owner);
    // Without this Qt guesses the format, and a text that looks like HTML would be shown as
    // markup.
    box.setTextFormat(Qt::PlainText);
    for (const ButtonPair &choice : choices)
        box.addButton(choice.first);
    box.setDefaultButton(choices[defaultButton].first);
    int result = box.exec();
    // exec returns the value of the standard button that was pressed; a result that matches none
    // of the choices counts as closing the box.
    for (const ButtonPair &choice : choices)
        if (result == choice.first)
            return choice.second;
    return ClosedAnswer(choices);
}

QString BrowseForFolder(QWidget *owner, const QString &title)
{
    // value(0) gives an empty string for an empty list, where at(0) would need an entry to exist.
    return AskPaths(DialogKind::Folder, owner, title, {}, {}).value(0);
}

QString AskOpenFileName(QWidget *owner, const QString &caption, const QString &filter, const QString &folder)
{
    return AskPaths(DialogKind::OpenFile, owner, caption, filter, folder).value(0);
}

QStringList AskOpenFileNames(QWidget *owner, const QString &caption, const QString &filter, const QString &folder)
{
    return AskPaths(DialogKind::OpenFiles, owner, caption, filter, folder);
}

QString AskSaveFileName(QWidget *owner, const QString &caption, const QString &filter, const QString &folder)
{
    return AskPaths(DialogKind::SaveFile, owner, caption, filter, folder).value(0);
}

void UseMessageBoxForAssertions()
{
    SetAssertionReporter(ToMessageBox);
}
