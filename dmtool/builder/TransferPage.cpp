// The transfer page.
#include "dmtool/builder/TransferPage.h"

#include "dmtool/builder/buildsteps.h"
#include "dmtool/builder/wizardtexts.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

// Loads a DM database into a list and writes that list out as text. Browse fills m_table and
// enables TRANSFER only if the load succeeded; Transfer then writes from m_table. m_loaded
// outlives a visit to the page, while Activate resets m_done, which governs Finish.
TransferPage::TransferPage(WizardApp &app, QWidget *parent)
    : KestrinePage(app, "Kestrine Wizard - Step 2", parent)
{
    m_dmEdit = AddFileRow("DM file:", [this] { Browse(); });
    m_list = NewList(&m_table);
    m_transfer = Numbered(new QPushButton("TRANSFER", this), 1067);
    m_transfer->setEnabled(false);
    connect(m_transfer, &QPushButton::clicked, this, &TransferPage::Transfer);
    m_csv = Numbered(new QRadioButton("CSV", this), 1065);
    m_tsv = Numbered(new QRadioButton("TSV", this), 1066);
    m_status = NewText(1058, {});

    auto *transfer = new QHBoxLayout;
    transfer->addWidget(NewProgressBar(), 1);
    transfer->addWidget(m_csv);
    transfer->addWidget(m_tsv);
    transfer->addWidget(m_transfer);
    Content()->addWidget(m_list, 1);
    Content()->addLayout(transfer);
    Content()->addWidget(m_status);
}

void TransferPage::Activate()
{
    // The wizard asks isComplete again only when completeChanged is emitted, so each change of
    // m_done is followed by it.
    m_done = false;
    emit completeChanged();
    SetProgress(0);
    // CSV is the default, but a TSV choice from an earlier visit is kept.
    if (!m_tsv->isChecked())
        m_csv->setChecked(true);
    m_transfer->setEnabled(m_loaded);
    m_status->setText(WizardText(IdsPressTransfer));
}

bool TransferPage::isComplete() const { return m_done; }

void TransferPage::Browse()
{
    // An empty path means the dialog was cancelled; the database loaded before stays in use.
    QString path = AskOpenFileName(this, "Open", WizardText(IdsDMFilter));
    if (path.isEmpty())
        return;
    m_dmEdit->setText(path);
    m_dmPath = QFile::encodeName(path).toStdString();
    m_loaded = LoadDatabaseIntoList(m_dmPath, m_table, *this);
    // The columns exist only once the load has added them, so the fitting comes after it.
    FitColumns(m_list, m_table);
    m_transfer->setEnabled(m_loaded);
}

void TransferPage::Transfer()
{
    int rows = TransferToText(m_dmPath, m_csv->isChecked(), m_table, *this);
    // TransferToText has already told the user about the failure.
    if (rows == StepFailed)
        return;
    m_status->setText(WizardText(IdsJobFinished, rows));
    m_done = true;
    emit completeChanged();
}
