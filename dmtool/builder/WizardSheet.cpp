// The wizard's frame.
#include "dmtool/builder/WizardSheet.h"

#include "dmtool/builder/AboutDialog.h"
#include "dmtool/builder/BuildPage.h"
#include "dmtool/builder/ChooseTaskPage.h"
#include "dmtool/builder/FieldSetupPage.h"
#include "dmtool/builder/TransferPage.h"
#include "dmtool/builder/wizardart.h"
#include "dmtool/builder/wizardtexts.h"

#include <QAbstractButton>
#include <QShortcut>

// Registers the four pages, sets up the button row and passes page changes on to the pages. Every
// change of the current page arrives at PageActivated, which calls that page's Activate. About is
// reached by the custom button or the help key, both ending in ShowAbout.
WizardSheet::WizardSheet(WizardApp &app, QWidget *parent) : QWizard(parent)
{
    setWindowTitle("sample wizard");
    setWindowIcon(WizardIcon());
    setWizardStyle(QWizard::ClassicStyle);
    setPage(ChooseTask, new ChooseTaskPage(app, this));
    setPage(FieldSetup, new FieldSetupPage(app, this));
    setPage(Build, new BuildPage(app, this));
    setPage(Transfer, new TransferPage(app, this));
    setStartId(ChooseTask);

    // The About item of the old window menu, as a button of the wizard.
    setOption(QWizard::HaveCustomButton1);
    setButtonText(QWizard::CustomButton1, WizardText(IdsAboutItem));
    button(QWizard::CustomButton1)->setObjectName("id16");
    // An explicit layout shows just the buttons it lists, so the custom button must be named here
    // as well as enabled.
    setButtonLayout({QWizard::CustomButton1, QWizard::Stretch, QWizard::BackButton, QWizard::NextButton,
                     QWizard::FinishButton, QWizard::CancelButton});
    connect(this, &QWizard::customButtonClicked, this, &WizardSheet::ShowAbout);
    connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, &WizardSheet::ShowAbout);

    // Connected before the wizard is shown, so the start page is activated too.
    connect(this, &QWizard::currentIdChanged, this, &WizardSheet::PageActivated);
}

void WizardSheet::ShowAbout()
{
    AboutDialog about(this);
    about.exec();
}

void WizardSheet::PageActivated(int id)
{
    // The cast gives null for an id without a page, and nothing is activated then.
    if (auto *activated = qobject_cast<KestrinePage *>(page(id)))
        activated->Activate();
}
