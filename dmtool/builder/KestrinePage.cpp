// The common frame of the wizard's pages.
#include "dmtool/builder/KestrinePage.h"

#include "dmtool/builder/wizardart.h"
#include "dmtool/builder/wizardtexts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Lays out the shared frame of a wizard page and supplies the factories derived pages fill it
// with. The constructor sets up the content column, so a derived constructor can add to Content()
// straight away. The New functions only create a control and leave its placing to the caller,
// while AddFileRow places its own row. Progress and messages from the working steps come back
// through SetProgress and Message.
KestrinePage::KestrinePage(WizardApp &app, const QString &caption, QWidget *parent)
    : QWizardPage(parent), m_app(app)
{
    setTitle(caption);
    auto *picture = Numbered(new QLabel(this), 1000);
    picture->setPixmap(WizardBitmap());
    picture->setAlignment(Qt::AlignTop);
    m_content = new QVBoxLayout;
    auto *page = new QHBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(picture, 0, Qt::AlignTop);
    // The page's texts start 20 pixels right of the picture.
    page->addSpacing(20);
    page->addLayout(m_content, 1);
    setMinimumSize(520, 340);
}

MessageAnswer KestrinePage::Message(int id, int number) { return ShowWizardMessage(this, id, number); }

void KestrinePage::SetProgress(int percent)
{
    // A page that never called NewProgressBar has no bar, and the working steps may still report
    // to it.
    if (m_progress)
        m_progress->setValue(percent);
}

QLabel *KestrinePage::NewText(int id, const QString &text)
{
    auto *label = Numbered(new QLabel(text, this), id);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit *KestrinePage::AddFileRow(const QString &caption, const std::function<void()> &browse)
{
    auto *path = Numbered(new QLineEdit(this), 1001);
    path->setReadOnly(true);
    auto *button = Numbered(new QPushButton("Browse..", this), 1002);
    // With the page as context object, Qt drops the connection when the page is destroyed, so
    // browse cannot run on a dead page.
    connect(button, &QPushButton::clicked, this, browse);
    auto *row = new QHBoxLayout;
    row->addWidget(NewText(1007, caption));
    row->addWidget(path, 1);
    row->addWidget(button);
    m_content->addLayout(row);
    return path;
}

QTreeView *KestrinePage::NewList(ListTable *table)
{
    auto *list = Numbered(new QTreeView(this), 1054);
    // The view does not take ownership of the model; the table stays the caller's.
    list->setModel(table);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A stretched last section would override the width FitColumns gives the last column.
    list->header()->setStretchLastSection(false);
    return list;
}

QProgressBar *KestrinePage::NewProgressBar()
{
    m_progress = Numbered(new QProgressBar(this), 1056);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    return m_progress;
}

void KestrinePage::FitColumns(QTreeView *list, const ListTable &table)
{
    // Widths come from the captions present now, so call this after the table has its columns; a
    // caption 40 pixels wide gives a column of 80.
    const QFontMetrics metrics = list->header()->fontMetrics();
    for (int c = 0; c < table.ColumnCount(); ++c)
        list->setColumnWidth(c, 2 * metrics.horizontalAdvance(table.headerData(c, Qt::Horizontal).toString()));
}
