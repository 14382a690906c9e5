/*
 * Run builds a fresh page for the number in the wizard state, shows it modally, and turns the id
 * it ended with into a move or an exit. Pages are thrown away after each showing, so answers
 * survive only in the shared state.
 */
#include "sdk/upgrade/brevik/UpgradeWizardApp.h"

#include "sdk/upgrade/brevik/DownloadPage.h"
#include "sdk/upgrade/brevik/SelectFilePage.h"
#include "sdk/upgrade/brevik/WizardPages.h"

UpgradeWizardApp::UpgradeWizardApp() = default;

std::unique_ptr<QDialog> UpgradeWizardApp::MakePage()
{
    switch (m_state.page) {
    case 1:
        return std::make_unique<WelcomePage>();
    case 2:
        return std::make_unique<BackupPage>(m_state);
    case 3:
        return std::make_unique<SelectFilePage>(m_state);
    case 4:
        return std::make_unique<ComPortPage>(m_state);
    case 5:
        return std::make_unique<PdaSetupPage>(m_state);
    case 6:
        return std::make_unique<ResetPage>(m_state);
    default:
        return std::make_unique<DownloadPage>(m_state, m_engine);
    }
}

int UpgradeWizardApp::Run()
{
    for (;;) {
        int result = MakePage()->exec();
        const PageButtons &buttons = PAGE_BUTTONS[m_state.page - 1];
        if (result == 0)
            continue; // Escape, Enter or the close: the same page again
        if (result == buttons.quit)
            return 0;
        // Page 1 has back 0 and page 7 next 0, but a 0 result has already looped, so page stays
        // within 1 to 7.
        if (result == buttons.next)
            ++m_state.page;
        else if (result == buttons.back)
            --m_state.page;
    }
}
