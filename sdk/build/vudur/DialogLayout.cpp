// The dialogs' shared parts.
#include "sdk/build/vudur/DialogLayout.h"

#include "sdk/common/NumberedControl.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// Puts a dialog's fields above a right-aligned OK and Cancel. Cancel is connected here but OK is
// not, so the caller must connect the returned button. The dialog must not have a layout yet,
// since it gets one here.
QPushButton *LayOutWithOkCancel(QDialog *dialog, QLayout *fields)
{
    auto *ok = NumberedControl<QPushButton>(dialog, 1, "OK");
    ok->setDefault(true);
    auto *cancel = NumberedControl<QPushButton>(dialog, 2, "Cancel");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *form = new QVBoxLayout(dialog);
    form->addLayout(fields);
    form->addSpacing(8);
    form->addLayout(buttons);
    return ok;
}
