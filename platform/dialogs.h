// Dialog services for programs with windows: the message box (text, caption,
// buttons, icon, default button; returns the button chosen), the folder
// browser and the file dialogs. Texts are UTF-8 QStrings: callers convert
// code page 936 at the window edge. Tests answer these dialogs through a
// DialogScript (dialogscript.h) instead of a person.
#ifndef PLATFORM_DIALOGS_H
#define PLATFORM_DIALOGS_H

#include <QString>
#include <QStringList>

class QWidget;

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageAnswer { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// defaultButton counts the buttons from the left, from 0 (the old
// MB_DEFBUTTON1 is 0); out of range means the first. The text is shown as
// plain text, never as markup.
MessageAnswer ShowMessageBox(QWidget *owner, const QString &text, const QString &caption,
                             MessageButtons buttons = MessageButtons::Ok, MessageIcon icon = MessageIcon::None,
                             int defaultButton = 0);

// The chosen folder, or empty when cancelled.
QString BrowseForFolder(QWidget *owner, const QString &title);

// filter is in Qt's form, e.g. "Executables (*.zlk);;All Files (*)".
// Each returns the chosen path(s), or empty when cancelled.
QString AskOpenFileName(QWidget *owner, const QString &caption, const QString &filter = {}, const QString &folder = {});
QStringList AskOpenFileNames(QWidget *owner, const QString &caption, const QString &filter = {},
                             const QString &folder = {});
QString AskSaveFileName(QWidget *owner, const QString &caption, const QString &filter = {}, const QString &folder = {});

// From now on assertion reports (assertion.h) appear in an error message box.
void UseMessageBoxForAssertions();

#endif
