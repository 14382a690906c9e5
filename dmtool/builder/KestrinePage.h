// What every page of the wizard has: the picture at its left with the
// page's controls right of it, the wizard's message boxes, its progress bar
// where it has one, and Activate, run each time the page comes up (going
// forward or back). Controls known by number are named "id<number>".
#ifndef DMTOOL_BUILDER_KESTRINEPAGE_H
#define DMTOOL_BUILDER_KESTRINEPAGE_H

#include "dmtool/builder/listtable.h"
#include "dmtool/builder/stepview.h"
#include "dmtool/builder/wizardapp.h"

#include <QWizardPage>
#include <functional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeView;
class QVBoxLayout;

class KestrinePage : public QWizardPage, public StepView {
    Q_OBJECT
public:
    KestrinePage(WizardApp &app, const QString &caption, QWidget *parent = nullptr);

    virtual void Activate() {}

    MessageAnswer Message(int id, int number = 0) override;
    void SetProgress(int percent) override;

protected:
    // Names a control by its number.
    template <class Control>
    static Control *Numbered(Control *control, int id)
    {
        control->setObjectName(QStringLiteral("id%1").arg(id));
        return control;
    }
    // A text of the page, wrapped to its width.
    QLabel *NewText(int id, const QString &text);
    // The row of the file a page loads, added to the content: text 1007, the
    // read-only path edit 1001 (returned) and the button 1002 that runs browse.
    QLineEdit *AddFileRow(const QString &caption, const std::function<void()> &browse);
    // The page's list (report style) over its table, and its progress bar.
    QTreeView *NewList(ListTable *table);
    QProgressBar *NewProgressBar();
    // Columns twice as wide as their captions.
    void FitColumns(QTreeView *list, const ListTable &table);

    QVBoxLayout *Content() const { return m_content; }

    WizardApp &m_app;

private:
    QVBoxLayout *m_content;
    QProgressBar *m_progress = nullptr;
};

#endif
