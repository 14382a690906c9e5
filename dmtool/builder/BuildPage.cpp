// Step 3.
#include "dmtool/builder/BuildPage.h"

#include "dmtool/builder/buildsteps.h"
#include "dmtool/builder/wizardtexts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Shows a preview table and runs the build when START is clicked. Activate puts the page back to
// its unbuilt state and refills the preview; Start does the build and, if it succeeds, sets
// m_built, which isComplete reports to the wizard.
BuildPage::BuildPage(WizardApp &app, QWidget *parent) : KestrinePage(app, "Kestrine Wizard - Step 3", parent)
{
    m_list = NewList(&m_table);
    m_start = Numbered(new QPushButton("START", this), 1057);
    connect(m_start, &QPushButton::clicked, this, &BuildPage::Start);
    m_status = NewText(1058, {});

    Content()->addWidget(NewText(1007, "Preview:"));
    Content()->addWidget(m_list, 1);
    auto *progress = new QHBoxLayout;
    progress->addWidget(NewProgressBar(), 1);
    progress->addWidget(m_start);
    Content()->addLayout(progress);
    Content()->addWidget(m_status);
}

void BuildPage::Activate()
{
    // The flag must change before the signal, because QWizard answers completeChanged by calling
    // isComplete.
    m_built = false;
    emit completeChanged();
    m_status->setText(WizardText(IdsPressStart));
    m_start->setEnabled(true);
    SetProgress(0);
    PreviewSource(m_app, m_table);
    FitColumns(m_list, m_table);
}

bool BuildPage::isComplete() const { return m_built; }

void BuildPage::Start()
{
    // On StepFailed, m_built stays false and START stays enabled, so the user can try again
    // without leaving the page.
    int records = BuildDatabase(m_app, m_table, *this);
    if (records == StepFailed) {
        Message(IdsNotGenerated);
        return;
    }
    // After a successful build START stays off until Activate enables it again.
    m_start->setEnabled(false);
    SetProgress(100);
    m_status->setText(WizardText(IdsJobFinished, records));
    m_built = true;
    emit completeChanged();
}
