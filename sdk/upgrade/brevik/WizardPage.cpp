/*
 * Builds the frame of a wizard page: a group box that derived constructors fill through the Add
 * helpers, and a button row made from the page's entry in PAGE_BUTTONS. A click passes through
 * OnRowButton, which may end the dialog with the button's id. Escape, Enter and the close instead
 * meet in reject, which gives 0 or does nothing while the page is busy.
 */
#include "sdk/upgrade/brevik/WizardPage.h"

#include "sdk/common/NumberedControl.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QPushButton *PlainButton(QWidget *owner, int id, const QString &text)
{
    auto *button = NumberedControl<QPushButton>(owner, id, text);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then take Enter before keyPressEvent here could see it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

WizardPage::WizardPage(int step, const QString &caption, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(caption);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(this);
    m_content = new QVBoxLayout(box);
    layout->addWidget(box);
    m_buttons = new QHBoxLayout;
    m_buttons->addStretch();
    layout->addLayout(m_buttons);

    const PageButtons &ids = PAGE_BUTTONS[step - 1];
    const std::pair<int, QString> row[] = {
        {ids.back, "Back"},
        {ids.next, step == 6 ? "Start" : "Next"},
        {ids.quit, "Quit"},
    };
    for (const auto &[id, text] : row) {
        if (id == 0)
            continue;
        QPushButton *button = PlainButton(this, id, text);
        m_buttons->addWidget(button);
        // The virtual call is made at click time, after construction, so a derived page's override
        // is reached.
        connect(button, &QPushButton::clicked, this, [this, id] { OnRowButton(id); });
    }
}

// QDialog's close event also calls reject and is ignored if the dialog is still visible
// afterwards, which keeps a busy page open.
void WizardPage::reject()
{
    if (!Busy())
        done(0);
}

void WizardPage::keyPressEvent(QKeyEvent *event)
{
    // Enter ends the page as Escape does: no button is pressed by it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

QPushButton *WizardPage::Button(int id) const
{
    return findChild<QPushButton *>(QStringLiteral("id%1").arg(id));
}

QPushButton *WizardPage::AddButton(int id, const QString &text)
{
    QPushButton *button = PlainButton(this, id, text);
    // With the stretch, Back and Quit in the row the count is 3, so the new button goes in at
    // index 2.
    m_buttons->insertWidget(m_buttons->count() - 1, button); // Quit stays last
    return button;
}

void WizardPage::AddText(int id, const QString &text, Qt::Alignment alignment)
{
    auto *label = NumberedControl<QLabel>(this, id, text);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    m_content->addWidget(label);
}

void WizardPage::AddChoice(std::initializer_list<std::pair<int, const char *>> radios, int checked,
                           const std::function<void(int)> &choose)
{
    auto *group = new QButtonGroup(this);
    auto *row = new QHBoxLayout;
    int index = 0;
    for (const auto &[id, text] : radios) {
        auto *radio = NumberedControl<QRadioButton>(this, id, text);
        group->addButton(radio, index);
        radio->setChecked(index == checked);
        row->addWidget(radio);
        ++index;
    }
    row->addStretch();
    m_content->addLayout(row);
    connect(group, &QButtonGroup::idClicked, this, choose);
}

void WizardPage::AddYesNo(const QString &question, int yesId, int noId, bool &answer, QPushButton *next)
{
    AddText(1047, question);
    next->setEnabled(answer);
    // The lambda keeps a reference to answer, so the bool must outlive the page.
    AddChoice({{yesId, "Yes"}, {noId, "No"}}, answer ? 0 : 1, [&answer, next](int index) {
        answer = index == 0;
        next->setEnabled(answer);
    });
}
