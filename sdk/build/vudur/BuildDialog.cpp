// The build dialog.
#include "sdk/build/vudur/BuildDialog.h"

#include "sdk/build/vudur/DialogLayout.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "sdk/build/vudur/OptionsDialog.h"
#include "sdk/build/vudur/SetupDialog.h"
#include "platform/codepage.h"
#include "platform/dialogs.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QPushButton *NewButton(QWidget *parent, int id, const char *text)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(ControlName(id));
    button->setAutoDefault(false);
    return button;
}

} // namespace

BuildDialog::BuildDialog(ApplicationList applications, QWidget *parent)
    : QDialog(parent), applications_(std::move(applications)), paths_(LoadToolPaths())
{
    setObjectName("BuildDialog");
    setWindowTitle("Build DownLoad Application v2.2");

    // Each item is as high as its text; a default list item is.
    list_ = new QListWidget(this);
    list_->setObjectName(ControlName(1000));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const ApplicationRecord &application : applications_) {
        auto *item = new QListWidgetItem(QString::fromStdString(Cp936ToUtf8Lossy(application[kNameField])), list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(list_, &QListWidget::itemDoubleClicked, this, &BuildDialog::EditApplicationOptions);

    QPushButton *selectAll = NewButton(this, 1005, "Select All");
    QPushButton *unselect = NewButton(this, 1011, "UnSelect");
    connect(selectAll, &QPushButton::clicked, this, &BuildDialog::SelectAllClick);
    connect(unselect, &QPushButton::clicked, this, &BuildDialog::UnSelectClick);
    auto *selection = new QHBoxLayout;
    selection->addWidget(selectAll);
    selection->addWidget(unselect);
    selection->addStretch();
    auto *applicationsBox = new QGroupBox("Select Applications :", this);
    auto *applicationsLayout = new QVBoxLayout(applicationsBox);
    applicationsLayout->addWidget(list_);
    applicationsLayout->addLayout(selection);

    gray_ = new QRadioButton("Gray", this);
    gray_->setObjectName(ControlName(1024));
    gray_->setChecked(true);
    color_ = new QRadioButton("Color", this);
    color_->setObjectName(ControlName(1025));
    auto *iconBox = new QGroupBox("ICON", this);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->addWidget(gray_);
    iconLayout->addWidget(color_);

    QPushButton *build = NewButton(this, 1019, "Build");
    QPushButton *rebuild = NewButton(this, 1020, "Rebuild");
    QPushButton *clean = NewButton(this, 1021, "Clean");
    QPushButton *cancel = NewButton(this, 1004, "Cancel");
    QPushButton *setup = NewButton(this, 1006, "Setup ...");
    connect(build, &QPushButton::clicked, this, &BuildDialog::BuildClick);
    connect(rebuild, &QPushButton::clicked, this, &BuildDialog::RebuildClick);
    connect(clean, &QPushButton::clicked, this, &BuildDialog::CleanClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(setup, &QPushButton::clicked, this, &BuildDialog::SetupClick);
    auto *commands = new QVBoxLayout;
    for (QPushButton *button : {build, rebuild, clean, cancel})
        commands->addWidget(button);
    commands->addSpacing(12);
    commands->addWidget(setup);
    commands->addWidget(iconBox);
    commands->addStretch();

    auto *form = new QHBoxLayout(this);
    form->addWidget(applicationsBox, 1);
    form->addLayout(commands);
    resize(440, 300);
}

MakefileSettings BuildDialog::CurrentMakefileSettings() const
{
    return {color_->isChecked(), paths_, CurrentLanguageDefine(), TodayForMakefile()};
}

bool BuildDialog::WriteApplicationMakefile(int index)
{
    std::string whyNot;
    if (WriteMakefile(applications_[index], CurrentMakefileSettings(), whyNot))
        return true;
    ShowMessageBox(this, QString::fromStdString(whyNot), windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
    return false;
}

void BuildDialog::EditApplicationOptions()
{
    const QList<QListWidgetItem *> selected = list_->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = list_->row(selected.first());
    LoadApplicationSettings(applications_[index]);
    OptionsDialog options(applications_[index], this);
    if (options.exec() != QDialog::Accepted)
        return;
    applications_[index] = options.Record();
    WriteApplicationMakefile(index);
}

void BuildDialog::PrepareSelectedApplications()
{
    selectedNames_.clear();
    selectedDirectories_.clear();
    for (int index = 0; index < list_->count(); ++index) {
        if (list_->item(index)->checkState() != Qt::Checked)
            continue;
        LoadApplicationSettings(applications_[index]);
        if (!WriteApplicationMakefile(index))
            continue;
        selectedNames_.push_back(applications_[index][kNameField]);
        selectedDirectories_.push_back(applications_[index][kDirectoryField]);
    }
}

void BuildDialog::PrepareAndClose(int result)
{
    PrepareSelectedApplications();
    done(result);
}

void BuildDialog::BuildClick()
{
    PrepareAndClose(kBuildResult);
}

void BuildDialog::RebuildClick()
{
    PrepareAndClose(kRebuildResult);
}

void BuildDialog::CleanClick()
{
    PrepareAndClose(kCleanResult);
}

void BuildDialog::CheckAll(bool checked)
{
    for (int index = 0; index < list_->count(); ++index)
        list_->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void BuildDialog::SelectAllClick()
{
    CheckAll(true);
}

void BuildDialog::UnSelectClick()
{
    CheckAll(false);
}

void BuildDialog::SetupClick()
{
    SetupDialog setup(paths_, this);
    if (setup.exec() == QDialog::Accepted)
        paths_ = setup.Paths();
}
