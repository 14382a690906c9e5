// The wizard's pages that only tell and ask: welcome, the backup reminder,
// the COM port, cable and power, and boot mode. Each is made anew when it is
// shown and keeps its answer in the wizard state at once.
#ifndef SDK_UPGRADE_BREVIK_WIZARDPAGES_H
#define SDK_UPGRADE_BREVIK_WIZARDPAGES_H

#include "sdk/upgrade/brevik/WizardPage.h"

class WelcomePage : public WizardPage {
    Q_OBJECT
public:
    explicit WelcomePage(QWidget *parent = nullptr);
};

class BackupPage : public WizardPage {
    Q_OBJECT
public:
    explicit BackupPage(WizardState &state, QWidget *parent = nullptr);
};

class ComPortPage : public WizardPage {
    Q_OBJECT
public:
    explicit ComPortPage(WizardState &state, QWidget *parent = nullptr);
};

class PdaSetupPage : public WizardPage {
    Q_OBJECT
public:
    explicit PdaSetupPage(WizardState &state, QWidget *parent = nullptr);
};

class ResetPage : public WizardPage {
    Q_OBJECT
public:
    explicit ResetPage(WizardState &state, QWidget *parent = nullptr);
};

#endif
