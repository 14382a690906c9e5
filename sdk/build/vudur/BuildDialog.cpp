// The build dialog.
#include "sdk/build/vudur/BuildDialog.h"

#include "platform/codepage.h"
#include "platform/dialogs.h"
#include "sdk/build/vudur/LanguageDefine.h"
#include "sdk/build/vudur/OptionsDialog.h"
#include "sdk/build/vudur/SetupDialog.h"
#include "sdk/common/NumberedControl.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Shows the project's applications as a check list and turns the checked rows into makefiles plus
// two parallel lists that the caller hands to a build or clean. List rows and m_applications share
// one index, so a row number picks its record directly. The three command buttons go through
// PrepareAndClose, which writes the makefiles and fills the lists before it ends the dialog with
// the button's result. The icon choice, tool paths and language define are read afresh for each
// makefile written, so a change in Setup takes effect from the next one.
QPushButton *NewButton(QWidget *parent, int id, const char *text)
{
    auto *button = NumberedControl<QPushButton>(parent, id, text);
    // Push buttons in a QDialog are auto-default otherwise, and Enter pressed in the list could
    // then start a build.
    button->setAutoDefault(false);
    return button;
}

} // namespace

BuildDialog::BuildDialog(ApplicationList applications, QWidget *parent)
    : QDialog(parent), m_applications(std::move(applications)), m_paths(LoadToolPaths())
{
    setObjectName("BuildDialog");
    setWindowTitle("Build DownLoad Application v2.2");

    // Each item is as high as its text; a default list item is.
    m_list = NumberedControl<QListWidget>(this, 1000);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const ApplicationRecord &application : m_applications) {
        // The record keeps its CP936 bytes; only the shown text is converted. Passing m_list
        // appends the item, which makes its row equal to the record's index, so the list must stay
        // unsorted.
        auto *item = new QListWidgetItem(QString::fromStdString(Cp936ToUtf8Lossy(application[NAME_FIELD])), m_list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws a check box only once the item has a check state; the flag alone does not show
        // one.
        item->setCheckState(Qt::Unchecked);
    }
    connect(m_list, &QListWidget::itemDoubleClicked, this, &BuildDialog::EditApplicationOptions);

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
    applicationsLayout->addWidget(m_list);
    applicationsLayout->addLayout(selection);

    m_gray = NumberedControl<QRadioButton>(this, 1024, "Gray");
    m_gray->setChecked(true);
    m_color = NumberedControl<QRadioButton>(this, 1025, "Color");
    auto *iconBox = new QGroupBox("ICON", this);
    auto *iconLayout = new QVBoxLayout(iconBox);
    iconLayout->addWidget(m_gray);
    iconLayout->addWidget(m_color);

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
    // The stretch of 1 gives extra width to the list, while the button column keeps its own.
    form->addWidget(applicationsBox, 1);
    form->addLayout(commands);
    resize(440, 300);
}

MakefileSettings BuildDialog::CurrentMakefileSettings() const
{
    // Only the Color button is asked: the two radio buttons exclude each other inside their box,
    // so Color unchecked means Gray.
    return {m_color->isChecked(), m_paths, CurrentLanguageDefine(), TodayForMakefile()};
}

// The index must be a valid row of m_list, since it is used on m_applications without a check.
bool BuildDialog::WriteApplicationMakefile(int index)
{
    std::string whyNot;
    if (WriteMakefile(m_applications[index], CurrentMakefileSettings(), whyNot))
        return true;
    ShowMessageBox(this, QString::fromStdString(whyNot), windowTitle(), MessageButtons::Ok, MessageIcon::Warning);
    return false;
}

void BuildDialog::EditApplicationOptions()
{
    const QList<QListWidgetItem *> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const int index = m_list->row(selected.first());
    // The settings are loaded into the dialog's own record before Options opens, so Cancel there
    // drops the edits but keeps what was loaded.
    LoadApplicationSettings(m_applications[index]);
    OptionsDialog options(m_applications[index], this);
    if (options.exec() != QDialog::Accepted)
        return;
    // The edited record must be stored first, because the makefile is written from m_applications.
    m_applications[index] = options.Record();
    WriteApplicationMakefile(index);
}

void BuildDialog::PrepareSelectedApplications()
{
    // The dialog is shown again after a Clean, and without this the names of the earlier round
    // would be handed over a second time.
    m_selectedNames.clear();
    m_selectedDirectories.clear();
    for (int index = 0; index < m_list->count(); ++index) {
        if (m_list->item(index)->checkState() != Qt::Checked)
            continue;
        LoadApplicationSettings(m_applications[index]);
        if (!WriteApplicationMakefile(index))
            continue;
        // Name and folder are added together, and only after the makefile was written, so equal
        // positions belong together. With three applications checked and the second one failing,
        // both lists hold the first and the third.
        m_selectedNames.push_back(m_applications[index][NAME_FIELD]);
        m_selectedDirectories.push_back(m_applications[index][DIRECTORY_FIELD]);
    }
}

void BuildDialog::PrepareAndClose(int result)
{
    // This must come before done(), as the caller reads the lists once exec() returns. The dialog
    // closes even if both lists end up empty.
    PrepareSelectedApplications();
    done(result);
}

void BuildDialog::BuildClick()
{
    PrepareAndClose(BUILD_RESULT);
}

void BuildDialog::RebuildClick()
{
    PrepareAndClose(REBUILD_RESULT);
}

void BuildDialog::CleanClick()
{
    PrepareAndClose(CLEAN_RESULT);
}

void BuildDialog::CheckAll(bool checked)
{
    for (int index = 0; index < m_list->count(); ++index)
        m_list->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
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
    SetupDialog setup(m_paths, this);
    // Makefiles already written keep the old paths; Cancel in Setup leaves m_paths as it was.
    if (setup.exec() == QDialog::Accepted)
        m_paths = setup.Paths();
}
