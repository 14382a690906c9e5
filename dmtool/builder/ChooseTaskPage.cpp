// Step 1.
#include "dmtool/builder/ChooseTaskPage.h"

#include "dmtool/builder/WizardSheet.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

// Asks for the direction of the work with two radio buttons and explains the file formats. The
// choice is not stored anywhere else: nextId reads the button when the wizard asks for the next
// page, so a changed choice takes effect at once.
ChooseTaskPage::ChooseTaskPage(WizardApp &app, QWidget *parent)
    : KestrinePage(app, "Kestrine Wizard - Step 1", parent)
{
    m_build = Numbered(new QRadioButton("Build DM from CSV/TSV file", this), 1061);
    m_transfer = Numbered(new QRadioButton("Transfer DM to CSV/TSV file", this), 1062);
    // Radio buttons with the same parent exclude each other, so with one checked from the start
    // there is always a choice and nextId needs to test only m_build. Checking m_transfer clears
    // m_build and leads to the transfer page.
    m_build->setChecked(true);

    Content()->addWidget(
        NewText(1007, "This wizard will help you to transfer database format between CSV/TSV and DM files. "));
    Content()->addSpacing(12);
    Content()->addWidget(NewText(1060, "What do you want to do?"));
    Content()->addWidget(m_build);
    Content()->addWidget(m_transfer);
    Content()->addSpacing(12);
    Content()->addWidget(NewText(1008, "Note:\n\n--CSV file: A text file with \",\" to separate all database "
                                       "columns.\n\n--TSV file: A TXT file with \"Tab\" to separate all database "
                                       "columns.\n\n--DM file: Zelkor Database format."));
    Content()->addStretch(1);
    Content()->addWidget(NewText(1009, "Press \"Next\"  button to do this job."));
}

int ChooseTaskPage::nextId() const
{
    return m_build->isChecked() ? WizardSheet::FieldSetup : WizardSheet::Transfer;
}
