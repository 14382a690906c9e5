// The Setup dialog.
#include "sdk/build/vudur/SetupDialog.h"

#include "platform/dialogs.h"
#include "platform/registry.h"
#include "sdk/build/vudur/DialogLayout.h"
#include "sdk/common/NumberedControl.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Works on its own copy of the paths, which changes only when OKClick accepts; after a cancel
// Paths() still gives the ones passed in.
SetupDialog::SetupDialog(const ToolPaths &paths, QWidget *parent) : QDialog(parent), m_paths(paths)
{
    setObjectName("SetupDialog");
    setWindowTitle("Setup");

    // Each label above its edit, each "..." at the right of its edit.
    auto *fields = new QGridLayout;
    for (int index = 0; index < TOOL_PATH_COUNT; ++index) {
        const ToolPathField &field = TOOL_PATH_FIELDS[index];
        auto *label = new QLabel(field.label, this);
        m_edits[index] = NumberedControl<QLineEdit>(this, field.editId, QString::fromStdString(m_paths[index]));
        m_edits[index]->setMinimumWidth(360);
        label->setBuddy(m_edits[index]);
        auto *browse = NumberedControl<QPushButton>(this, field.browseId, "...");
        // Push buttons in a QDialog are auto-default, so Enter in an edit could otherwise open the
        // folder picker instead of pressing OK.
        browse->setAutoDefault(false);
        browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 24);
        // The index is captured by value: the loop variable is gone by the time of a click.
        connect(browse, &QPushButton::clicked, this, [this, index] { BrowseFolder(index); });
        // Each path takes two grid rows: for index 1 the label spans both columns of row 2, and
        // the edit and its button share row 3.
        fields->addWidget(label, 2 * index, 0, 1, 2);
        fields->addWidget(m_edits[index], 2 * index + 1, 0);
        fields->addWidget(browse, 2 * index + 1, 1);
    }

    connect(LayOutWithOkCancel(this, fields), &QPushButton::clicked, this, &SetupDialog::OKClick);
}

void SetupDialog::BrowseFolder(int index)
{
    QString folder = BrowseForFolder(this, "Select Folder");
    // An empty result leaves the field as it was.
    if (!folder.isEmpty())
        m_edits[index]->setText(folder);
}

void SetupDialog::OKClick()
{
    // Collected apart from m_paths, so a refused entry leaves the accepted paths unchanged and the
    // dialog open.
    ToolPaths taken;
    for (int index = 0; index < TOOL_PATH_COUNT; ++index)
        taken[index] = m_edits[index]->text().toStdString();
    if (std::optional<int> unsafe = FirstUnsafeToolPath(taken)) {
        ShowMessageBox(this, QString::fromStdString(UnsafeToolPathMessage(*unsafe)), windowTitle(),
                       MessageButtons::Ok, MessageIcon::Warning);
        m_edits[*unsafe]->setFocus();
        return;
    }
    m_paths = taken;
    // A failed store only warns: m_paths is already set and the dialog still closes as accepted,
    // so the caller can use the new paths.
    if (!StoreToolPaths(m_paths))
        ShowMessageBox(this,
                       QString("The tool paths could not be stored in %1. They apply until the build dialog "
                               "is closed.")
                           .arg(QString::fromStdString(RegistryFilePath().string())),
                       windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
    accept();
}
