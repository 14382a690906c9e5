// Step 1: the direction of the work, text to DM or DM to text.
#ifndef DMTOOL_BUILDER_CHOOSETASKPAGE_H
#define DMTOOL_BUILDER_CHOOSETASKPAGE_H

#include "dmtool/builder/KestrinePage.h"

class QRadioButton;

class ChooseTaskPage : public KestrinePage {
    Q_OBJECT
public:
    explicit ChooseTaskPage(WizardApp &app, QWidget *parent = nullptr);

    // The field page for a build, the transfer page otherwise.
    int nextId() const override;

private:
    QRadioButton *m_build;
    QRadioButton *m_transfer;
};

#endif
