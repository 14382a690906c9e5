/*
 * Wraps the platform's message box with fixed caption, button and icon.
 */
#include "dmtool/viewer/ErrorBox.h"

#include "platform/dialogs.h"

void ShowError(QWidget *owner, const QString &text)
{
    ShowMessageBox(owner, text, QStringLiteral("ERROR"), MessageButtons::Ok, MessageIcon::Warning);
}
