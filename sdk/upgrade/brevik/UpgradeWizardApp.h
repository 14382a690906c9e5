// The upgrade wizard: the wizard state, the one XMODEM engine of the program
// (its own build of the engine, with the wizard's settings), and the loop
// that shows the current page modally and moves by the button that ended it.
// Run on the window thread, after the QApplication is made.
#ifndef SDK_UPGRADE_BREVIK_UPGRADEWIZARDAPP_H
#define SDK_UPGRADE_BREVIK_UPGRADEWIZARDAPP_H

#include "clib/xmodem/xmodem.h"
#include "sdk/upgrade/brevik/WizardState.h"

#include <memory>

class QDialog;

// How the wizard's build of the engine differs from the link library's:
// COM1 to COM4, longer waits, a fixed start time-out, code 12 before the end
// of the task, nothing said on standard error, and new settings taken at
// once by an open port.
inline constexpr XmodemProfile BREVIK_XMODEM_PROFILE = {
    4, 1000, 30000, 5000, 5000, 12, true, false, true,
};

class UpgradeWizardApp {
public:
    UpgradeWizardApp();

    // Shows the pages from the current one until Quit is pressed; 0.
    int Run();

    const WizardState &State() const { return m_state; }

private:
    std::unique_ptr<QDialog> MakePage();

    // Made after the state, the engine shuts down before the buffer it
    // reads goes.
    WizardState m_state;
    CXmodem m_engine{BREVIK_XMODEM_PROFILE};
};

#endif
