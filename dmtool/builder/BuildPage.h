// Step 3 of a build: the preview of the text and START, which builds the
// database beside it.
#ifndef DMTOOL_BUILDER_BUILDPAGE_H
#define DMTOOL_BUILDER_BUILDPAGE_H

#include "dmtool/builder/KestrinePage.h"

class QLabel;
class QPushButton;
class QTreeView;

class BuildPage : public KestrinePage {
    Q_OBJECT
public:
    explicit BuildPage(WizardApp &app, QWidget *parent = nullptr);

    void Activate() override;
    // Finish only after a build that went through.
    bool isComplete() const override;
    int nextId() const override { return -1; }

public slots:
    void Start();

private:
    ListTable m_table;
    QTreeView *m_list;
    QPushButton *m_start;
    QLabel *m_status;
    bool m_built = false;
};

#endif
