// What the wizard's pages share: a modal dialog with its caption, a group
// box for its content and a row of buttons that end it with their control
// ids. No button is a default button. Escape, Enter and the window's close
// end the page with 0, after which the wizard shows it again, unless the
// page is busy. Controls known by a number are named id<number>.
#ifndef SDK_UPGRADE_BREVIK_WIZARDPAGE_H
#define SDK_UPGRADE_BREVIK_WIZARDPAGE_H

#include "sdk/upgrade/brevik/WizardState.h"

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <utility>

class QGroupBox;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class WizardPage : public QDialog {
    Q_OBJECT
public:
    // step is the page's number, 1 to PAGE_COUNT; its buttons are made from
    // PAGE_BUTTONS, each ending the page with its id.
    WizardPage(int step, const QString &caption, QWidget *parent = nullptr);

    void reject() override;

protected:
    // While true, Escape, Enter and the close do nothing.
    virtual bool Busy() const { return false; }
    // A button of the row was clicked; by default it ends the page with id.
    virtual void OnRowButton(int id) { done(id); }
    void keyPressEvent(QKeyEvent *event) override;

    // The group box's layout, for the page's content.
    QVBoxLayout *Content() const { return m_content; }
    // A button of the row.
    QPushButton *Button(int id) const;
    // Adds a button to the row just before Quit; it does not end the page.
    QPushButton *AddButton(int id, const QString &text);
    // A word-wrapped text of the page.
    void AddText(int id, const QString &text, Qt::Alignment alignment = Qt::AlignLeft);
    // Radio buttons (id, text), the one at checked checked; choose runs with
    // the index of the one clicked.
    void AddChoice(std::initializer_list<std::pair<int, const char *>> radios, int checked,
                   const std::function<void(int)> &choose);
    // "Yes" and "No" for answer, with its question above them; next is
    // enabled only while "Yes" is checked.
    void AddYesNo(const QString &question, int yesId, int noId, bool &answer, QPushButton *next);

private:
    QVBoxLayout *m_content;
    QHBoxLayout *m_buttons;
};

#endif
