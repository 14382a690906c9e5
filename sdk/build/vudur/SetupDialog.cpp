// The Setup dialog.
#include "sdk/build/vudur/SetupDialog.h"

#include "sdk/build/vudur/DialogLayout.h"
#include "platform/dialogs.h"
#include "platform/registry.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SetupDialog::SetupDialog(const ToolPaths &paths, QWidget *parent) : QDialog(parent), paths_(paths)
{
    setObjectName("SetupDialog");
    setWindowTitle("Setup");

    // Each label above its edit, each "..." at the right of its edit.
    auto *fields = new QGridLayout;
    for (int index = 0; index < kToolPathCount; ++index) {
        const ToolPathField &field = g_toolPathFields[index];
        auto *label = new QLabel(field.label, this);
        edits_[index] = new QLineEdit(QString::fromStdString(paths_[index]), this);
        edits_[index]->setObjectName(ControlName(field.editId));
        edits_[index]->setMinimumWidth(360);
        label->setBuddy(edits_[index]);
        auto *browse = new QPushButton("...", this);
        browse->setObjectName(ControlName(field.browseId));
        browse->setAutoDefault(false);
        browse->setFixedWidth(browse->fontMetrics().horizontalAdvance("...") + 24);
        connect(browse, &QPushButton::clicked, this, [this, index] { BrowseFolder(index); });
        fields->addWidget(label, 2 * index, 0, 1, 2);
        fields->addWidget(edits_[index], 2 * index + 1, 0);
        fields->addWidget(browse, 2 * index + 1, 1);
    }

    connect(LayOutWithOkCancel(this, fields), &QPushButton::clicked, this, &SetupDialog::OKClick);
}

void SetupDialog::BrowseFolder(int index)
{
    QString folder = BrowseForFolder(this, "Select Folder");
    if (!folder.isEmpty())
        edits_[index]->setText(folder);
}

void SetupDialog::OKClick()
{
    ToolPaths taken;
    for (int index = 0; index < kToolPathCount; ++index)
        taken[index] = edits_[index]->text().toStdString();
    if (std::optional<int> unsafe = FirstUnsafeToolPath(taken)) {
        ShowMessageBox(this, QString::fromStdString(UnsafeToolPathMessage(*unsafe)), windowTitle(),
                       MessageButtons::Ok, MessageIcon::Warning);
        edits_[*unsafe]->setFocus();
        return;
    }
    paths_ = taken;
    if (!StoreToolPaths(paths_))
        ShowMessageBox(this,
                       QString("The tool paths could not be stored in %1. They apply until the build dialog "
                               "is closed.")
                           .arg(QString::fromStdString(RegistryFilePath().string())),
                       windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
    accept();
}
