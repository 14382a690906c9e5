// The dialogs' shared parts.
#include "sdk/build/vudur/DialogLayout.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

QString ControlName(int id)
{
    return QString("id%1").arg(id);
}

QPushButton *LayOutWithOkCancel(QDialog *dialog, QLayout *fields)
{
    auto *ok = new QPushButton("OK", dialog);
    ok->setObjectName(ControlName(1));
    ok->setDefault(true);
    auto *cancel = new QPushButton("Cancel", dialog);
    cancel->setObjectName(ControlName(2));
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
