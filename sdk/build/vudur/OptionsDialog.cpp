// The Options dialog.
#include "sdk/build/vudur/OptionsDialog.h"

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "sdk/build/vudur/DialogLayout.h"
#include "sdk/common/NumberedControl.h"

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
    Cp936Validator(std::size_t byteLimit, QObject *parent) : QValidator(parent), m_byteLimit(byteLimit) {}

    State validate(QString &input, int &) const override
    {
        Cp936Text text = Utf8ToCp936(input.toStdString(), m_byteLimit);
        return text.cut || text.unrepresentable ? Invalid : Acceptable;
    }

private:
    std::size_t m_byteLimit;
};

} // namespace

OptionsDialog::OptionsDialog(const ApplicationRecord &record, QWidget *parent) : QDialog(parent), m_record(record)
{
    setObjectName("OptionsDialog");
    setWindowTitle("Options");

    auto *fields = new QFormLayout;
    for (int index = 0; index < OPTION_FIELD_COUNT; ++index) {
        const OptionField &option = OPTION_FIELDS[index];
        m_edits[index] = NumberedControl<QLineEdit>(this, option.editId);
        m_edits[index]->setMinimumWidth(240);
        // A value longer than the edit takes (from a makefile edited by hand)
        // is shown as far as it fits: that much is what the header can keep.
        m_edits[index]->setText(
            QString::fromStdString(Cp936ToUtf8Lossy(Cp936Prefix(m_record[option.field], option.byteLimit))));
        m_edits[index]->setValidator(new Cp936Validator(option.byteLimit, m_edits[index]));
        auto *label = new QLabel(QString("%1 :").arg(option.name), this);
        label->setBuddy(m_edits[index]);
        fields->addRow(label, m_edits[index]);
    }

    connect(LayOutWithOkCancel(this, fields), &QPushButton::clicked, this, &OptionsDialog::OKClick);
}

void OptionsDialog::OKClick()
{
    ApplicationRecord taken = m_record;
    for (int index = 0; index < OPTION_FIELD_COUNT; ++index) {
        const OptionField &option = OPTION_FIELDS[index];
        taken[option.field] = Utf8ToCp936(m_edits[index]->text().toStdString(), option.byteLimit).bytes;
    }
    if (std::optional<int> refused = FirstRefusedOption(taken)) {
        const OptionField &option = OPTION_FIELDS[*refused];
        ShowMessageBox(this, QString::fromStdString(RefusedValueMessage(option.name, option.rule)), windowTitle(),
                       MessageButtons::Ok, MessageIcon::Warning);
        m_edits[*refused]->setFocus();
        return;
    }
    m_record = taken;
    accept();
}
