// The wizard's third page: the upgrade image to send, typed or picked with
// the file dialog, and checked by ValidateUpgFile before the wizard goes on.
#ifndef SDK_UPGRADE_BREVIK_SELECTFILEPAGE_H
#define SDK_UPGRADE_BREVIK_SELECTFILEPAGE_H

#include "sdk/upgrade/brevik/WizardPage.h"

class QLineEdit;

class SelectFilePage : public WizardPage {
    Q_OBJECT
public:
    explicit SelectFilePage(WizardState &state, QWidget *parent = nullptr);

public slots:
    // Next: ends the page with Next when the stored path names an upgrade
    // image; otherwise says why in a message box and the page stays.
    void ValidateUpgFile();
    // "...": the file dialog; a chosen file becomes the path.
    void OnBrowse();

protected:
    void OnRowButton(int id) override;

private:
    WizardState &m_state;
    QLineEdit *m_path;
};

#endif
