// The wizard: step 1 chooses the direction; text to DM goes on to the field
// grid (step 2) and the build (step 3), DM to text to the transfer page.
// Finish comes only after a build or transfer that went through. The About
// box is a button of the wizard and F1.
#ifndef DMTOOL_BUILDER_WIZARDSHEET_H
#define DMTOOL_BUILDER_WIZARDSHEET_H

#include "dmtool/builder/wizardapp.h"

#include <QWizard>

class WizardSheet : public QWizard {
    Q_OBJECT
public:
    enum PageId { ChooseTask = 1, FieldSetup, Build, Transfer };

    explicit WizardSheet(WizardApp &app, QWidget *parent = nullptr);

public slots:
    void ShowAbout();

private slots:
    void PageActivated(int id);
};

#endif
