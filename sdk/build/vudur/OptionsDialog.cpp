// The Options dialog.
#include "sdk/build/vudur/OptionsDialog.h"

#include "sdk/build/vudur/DialogLayout.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QValidator>

namespace {

// Takes a text only while its code page 936 form fits the byte limit and
// every character has one: typing or pasting beyond is refused.
class Cp936Validator : public QValidator {
public:
    Cp936Validator(std::size_t byteLimit, QObject *parent) : QValidator(parent), byteLimit_(byteLimit) {}

    State validate(QString &input, int &) const override
    {
        Cp936Text text = Utf8ToCp936(input.toStdString(), byteLimit_);
        return text.cut || text.unrepresentable ? Invalid : Acceptable;
    }

private:
    std::size_t byteLimit_;
};

} // namespace

OptionsDialog::OptionsDialog(const ApplicationRecord &record, QWidget *parent) : QDialog(parent), record_(record)
{
    setObjectName("OptionsDialog");
    setWindowTitle("Options");

    auto *fields = new QFormLayout;
    for (int index = 0; index < kOptionFieldCount; ++index) {
        const OptionField &option = g_optionFields[index];
        edits_[index] = new QLineEdit(this);
        edits_[index]->setObjectName(ControlName(option.editId));
        edits_[index]->setMinimumWidth(240);
        // A value longer than the edit takes (from a makefile edited by hand)
        // is shown as far as it fits: that much is what the header can keep.
        edits_[index]->setText(
            QString::fromStdString(Cp936ToUtf8Lossy(Cp936Prefix(record_[option.field], option.byteLimit))));
        edits_[index]->setValidator(new Cp936Validator(option.byteLimit, edits_[index]));
        auto *label = new QLabel(QString("%1 :").arg(option.name), this);
        label->setBuddy(edits_[index]);
        fields->addRow(label, edits_[index]);
    }

    connect(LayOutWithOkCancel(this, fields), &QPushButton::clicked, this, &OptionsDialog::OKClick);
}

void OptionsDialog::OKClick()
{
    ApplicationRecord taken = record_;
    for (int index = 0; index < kOptionFieldCount; ++index) {
        const OptionField &option = g_optionFields[index];
        taken[option.field] = Utf8ToCp936(edits_[index]->text().toStdString(), option.byteLimit).bytes;
    }
    if (std::optional<int> refused = FirstRefusedOption(taken)) {
        const OptionField &option = g_optionFields[*refused];
        ShowMessageBox(this, QString::fromStdString(RefusedValueMessage(option.name, option.rule)), windowTitle(),
                       MessageButtons::Ok, MessageIcon::Warning);
        edits_[*refused]->setFocus();
        return;
    }
    record_ = taken;
    accept();
}
