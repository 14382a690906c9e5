/*
 * Passes the check box's state straight to the main window, which uses it at its next load. There
 * is nothing to confirm or undo: OK only closes the window.
 */
#include "dmtool/viewer/OptionForm.h"

#include "dmtool/viewer/MainForm.h"

#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>

// The main window is both Qt parent and receiver of the setting, so it outlives this form.
TOptionForm::TOptionForm(TMainForm *mainForm) : QDialog(mainForm), m_mainForm(mainForm)
{
    setWindowTitle(QStringLiteral("Option"));
    ShowNullCB = new QCheckBox(QStringLiteral("is show \"NULL\""), this);
    ShowNullCB->setObjectName("ShowNullCB");
    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName("OKBtn");
    OKBtn->setDefault(true);
    // The box starts unchecked, matching ShowNull's initial false.
    connect(ShowNullCB, &QCheckBox::toggled, this, &TOptionForm::ShowNullCBClick);
    connect(OKBtn, &QPushButton::clicked, this, &TOptionForm::OKBtnClick);

    auto *form = new QVBoxLayout(this);
    form->setContentsMargins(24, 20, 24, 16);
    form->setSpacing(16);
    form->addWidget(ShowNullCB);
    form->addWidget(OKBtn, 0, Qt::AlignHCenter);
    form->setSizeConstraint(QLayout::SetFixedSize);
}

void TOptionForm::ShowNullCBClick()
{
    m_mainForm->SetShowNull(ShowNullCB->isChecked());
}

void TOptionForm::OKBtnClick()
{
    close();
}
