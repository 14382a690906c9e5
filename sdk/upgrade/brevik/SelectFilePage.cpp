/*
 * Lets the user type or browse for an upgrade file and passes its path on in the shared
 * WizardState. Each change of the path field updates that state and the Next button; Next then
 * reads the file and checks its format before the page ends.
 */
#include "sdk/upgrade/brevik/SelectFilePage.h"

#include "platform/dialogs.h"
#include "platform/readfile.h"
#include "sdk/common/NumberedControl.h"
#include "sdk/upgrade/upgformat.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const char kCaption[] = "BrevikLite - Select a file";
const int kNext = PAGE_BUTTONS[2].next;

} // namespace

SelectFilePage::SelectFilePage(WizardState &state, QWidget *parent)
    : WizardPage(3, kCaption, parent), m_state(state)
{
    AddText(1047, "Please select the file you want to update:");
    auto *row = new QHBoxLayout;
    m_path = NumberedControl<QLineEdit>(this, 1035, state.imagePath);
    auto *browse = NumberedControl<QPushButton>(this, 1006, "...");
    // Otherwise Enter in the path field could press this button, as push buttons in a dialog are
    // auto-default.
    browse->setAutoDefault(false);
    row->addWidget(m_path);
    row->addWidget(browse);
    Content()->addLayout(row);

    QPushButton *next = Button(kNext);
    // Set by hand, because the initial path was filled in before textChanged was connected.
    next->setEnabled(!state.imagePath.isEmpty());
    connect(browse, &QPushButton::clicked, this, &SelectFilePage::OnBrowse);
    connect(m_path, &QLineEdit::textChanged, this, [this, next](const QString &text) {
        m_state.imagePath = text;
        next->setEnabled(!text.isEmpty());
    });
}

void SelectFilePage::OnRowButton(int id)
{
    if (id == kNext)
        ValidateUpgFile(); // it ends the page only for an accepted file
    else
        WizardPage::OnRowButton(id);
}

void SelectFilePage::OnBrowse()
{
    QString chosen = AskOpenFileName(this, "Open", "UPG Files (*.upg)");
    // An empty answer keeps the present path. setText fires textChanged, which updates the state
    // and Next.
    if (!chosen.isEmpty())
        m_path->setText(chosen);
}

void SelectFilePage::ValidateUpgFile()
{
    std::vector<uint8_t> file;
    if (ReadWholeFile(QFile::encodeName(m_state.imagePath).toStdString(), file) != FileStart::Read) {
        ShowMessageBox(this, "Can not open the ZELKOR OS file, Please check your file name.", kCaption);
        return;
    }
    if (!IsUpgradeImage(file.data(), file.size())) {
        ShowMessageBox(this, "You select a un-Zelkor file format, please select again.", kCaption);
        return;
    }
    // Reached when both checks pass; a refusal returns earlier and leaves the page open.
    done(kNext);
}
