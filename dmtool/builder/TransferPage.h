// The page of DM to text: the database to load into the list, CSV or TSV,
// and TRANSFER, which writes the list as text beside the database.
#ifndef DMTOOL_BUILDER_TRANSFERPAGE_H
#define DMTOOL_BUILDER_TRANSFERPAGE_H

#include "dmtool/builder/KestrinePage.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeView;

class TransferPage : public KestrinePage {
    Q_OBJECT
public:
    explicit TransferPage(WizardApp &app, QWidget *parent = nullptr);

    void Activate() override;
    // Finish only after a transfer that went through.
    bool isComplete() const override;
    int nextId() const override { return -1; }

public slots:
    void Browse();
    void Transfer();

private:
    ListTable m_table;
    QLineEdit *m_dmEdit;
    QTreeView *m_list;
    QPushButton *m_transfer;
    QRadioButton *m_csv;
    QRadioButton *m_tsv;
    QLabel *m_status;
    std::string m_dmPath;
    bool m_loaded = false;
    bool m_done = false;
};

#endif
