// The record editors' shared part.
#include "Pim/Frame/RecordEditor.h"

#include "Pim/Frame/SlotComboBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// Makes the controls the editors have in common and handles the steps of a save that do not depend
// on the kind of record. The constructor creates the buttons, and the category pair when a box
// name is given, but leaves their placing to LayOut or LayOutPages. A click on OK and the showing
// of the dialog lead to the derived class's OKClick and FormShow.
TRecordEditor::TRecordEditor(QWidget *parent, const RecordEditorNames &names)
    : QDialog(parent), GroupLabel(nullptr), GroupBox(nullptr)
{
    setModal(true);
    if (names.groupBox) {
        GroupLabel = new QLabel(this);
        GroupLabel->setObjectName(names.groupLabel);
        GroupBox = new TSlotComboBox(this);
        GroupBox->setObjectName(names.groupBox);
        GroupLabel->setBuddy(GroupBox);
    }
    OK = new QPushButton(this);
    OK->setObjectName(names.ok);
    OK->setDefault(true);
    Cancel = new QPushButton(this);
    Cancel->setObjectName(names.cancel);
    connect(OK, &QPushButton::clicked, this, &TRecordEditor::OKClick);
    connect(Cancel, &QPushButton::clicked, this, &TRecordEditor::CancelClick);
}

void TRecordEditor::SetMode(int mode)
{
    // Any value but EDIT_RECORD becomes NEW_RECORD: a mode of 7 is stored as 1.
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
    // A spontaneous show comes from the window system, as when a minimized window is restored;
    // running FormShow then would set the form up again in the middle of an edit.
    if (!event->spontaneous())
        FormShow();
}

uint16_t TRecordEditor::ChosenGroup(uint16_t keep) const
{
    // A selected entry with id 0 is still a choice and is returned as 0, not as keep.
    return GroupBox ? GroupBox->SelectedId().value_or(keep) : keep;
}

void TRecordEditor::EndAppend(long record)
{
    // Record number 0 counts as a success. A negative one leaves both fields as they were, so an
    // earlier LastResult stays until the caller resets it.
    if (record < 0)
        return;
    ResultRecord = record;
    LastResult = true;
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
    // The button column spans the body's row and the category row.
    layout->addLayout(buttons, 0, 2, 2, 1);
    layout->setColumnStretch(1, 1);
    return layout;
}

QVBoxLayout *TRecordEditor::LayOutPages(QWidget *pages)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK);
    buttons->addWidget(Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
    return layout;
}
