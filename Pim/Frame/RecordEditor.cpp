// The record editors' shared part.
#include "Pim/Frame/RecordEditor.h"

#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

TRecordEditor::TRecordEditor(QWidget *parent) : QDialog(parent)
{
    setModal(true);
    GroupLabel = new QLabel(this);
    GroupLabel->setObjectName("GroupLabel");
    GroupBox = new TSlotComboBox(this);
    GroupBox->setObjectName("GroupBox");
    GroupLabel->setBuddy(GroupBox);
    OK = new QPushButton(this);
    OK->setObjectName("OK");
    OK->setDefault(true);
    Cancel = new QPushButton(this);
    Cancel->setObjectName("Cancel");
    connect(OK, &QPushButton::clicked, this, &TRecordEditor::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TRecordEditor::CancelClick);
}

void TRecordEditor::SetMode(int mode)
{
    m_mode = mode == EDIT_RECORD ? EDIT_RECORD : NEW_RECORD;
}

void TRecordEditor::EnableSaving(bool enabled)
{
    OK->setEnabled(enabled);
}

void TRecordEditor::CancelClick()
{
    reject();
}

void TRecordEditor::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

uint16_t TRecordEditor::ChosenGroup(uint16_t keep) const
{
    return GroupBox->SelectedId().value_or(keep);
}

void TRecordEditor::EndAppend(DMSession &session, long record)
{
    if (record < 0)
        return;
    ResultRecord = record;
    LastResult = true;
    ZELKOR_CHECK_AS(session.Close() == DMCloseResult::Closed, "CHKAssert >= 0");
}

QGridLayout *TRecordEditor::LayOut(QWidget *body)
{
    auto *layout = new QGridLayout(this);
    layout->addWidget(body, 0, 0, 1, 2);
    layout->addWidget(GroupLabel, 1, 0);
    layout->addWidget(GroupBox, 1, 1, Qt::AlignLeft);
    auto *buttons = new QVBoxLayout;
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    buttons->addStretch();
    layout->addLayout(buttons, 0, 2, 2, 1);
    layout->setColumnStretch(1, 1);
    return layout;
}
