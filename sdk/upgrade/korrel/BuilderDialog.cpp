/*
 * Runs the dialog that collects the inputs of an upgrade image, keeps them in the profile and
 * starts the build. The constructor creates the controls, fills them from the profile through
 * OnInitDialog and only then connects the signals. From then on the controls hold the current
 * state: the edits store themselves as their text changes, while the application list and the
 * desktop choice are stored by the slots that change them. Project and ShowProject copy between
 * the controls and a KorrelProject. OnBuild copies the same controls into UpgradeInputs and hands
 * BuildUpgradeImage a view that feeds the log and the progress bar.
 */
#include "sdk/upgrade/korrel/BuilderDialog.h"

#include "platform/dialogs.h"
#include "sdk/common/NumberedControl.h"
#include "sdk/common/ToolAbout.h"
#include "sdk/upgrade/korrel/ImageBuild.h"
#include "sdk/upgrade/korrel/KorrelKeys.h"
#include "sdk/upgrade/korrel/ProjectFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTextCursor>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Also the fixed part of the caption: SetProjectPath puts the project's path in brackets after it.
const char kTitle[] = "Korrel v1.8 (Korrel=ZLK+UPG) Utility";
const char kMessageCaption[] = "ZLKUPG Builder Message";
const char kFail[] = "FAIL !";

const char kSection[] = "Korrel";

const char kUpgFilter[] = "UPG Files (*.upg);;All Files (*)";
const char kZlkFilter[] = "ZLK Files (*.zlk);;All Files (*)";
const char kKrpFilter[] = "KRP Files (*.krp);;All Files (*)";

// Column indexes, in the order of the header labels. NAME_COLUMN holds the full path and is the
// column read back for the profile, the project and the build; the other two are only shown.
enum { NAME_COLUMN, SIZE_COLUMN, MODIFIED_COLUMN };

// Paths are kept as the file system's bytes in the profile and in project
// files; the controls show them as text.
std::string StoredBytes(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// The inverse of StoredBytes. Log lines and build messages pass through it as well, because they
// carry paths as the file system's bytes.
QString StoredText(const std::string &bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// 1234567 as "1,234,567".
QString GroupedDigits(qint64 value)
{
    // Commas go in from the right, so that an insertion does not shift the positions still to
    // come: for 1234567 they go in at 4 and then at 1, and the loop ends at -2. Three digits or
    // fewer start at 0 or below and stay as they are.
    QString digits = QString::number(value);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, ',');
    return digits;
}

} // namespace

BuilderDialog::BuilderDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName("id102");
    setWindowTitle(kTitle);

    m_build = NumberedControl<QPushButton>(this, 1, "BUILD");
    m_build->setDefault(true);
    m_exit = NumberedControl<QPushButton>(this, 2, "EXIT");
    m_about = NumberedControl<QPushButton>(this, 1012, "ABOUT");
    m_open = NumberedControl<QPushButton>(this, 1026, "OPEN...");
    m_save = NumberedControl<QPushButton>(this, 1027, "SAVE");
    m_saveAs = NumberedControl<QPushButton>(this, 1029, "SAVE AS...");

    m_os = NumberedControl<QLineEdit>(this, 1000);
    m_pickOs = NumberedControl<QPushButton>(this, 1001, "...");
    m_desktop = NumberedControl<QLineEdit>(this, 1002);
    m_pickDesktop = NumberedControl<QPushButton>(this, 1003, "...");
    m_replaceDesktop = NumberedControl<QCheckBox>(this, 1016, "Replace Desktop");
    m_applications = NumberedControl<QTreeWidget>(this, 1005);
    m_addApplications = NumberedControl<QPushButton>(this, 1006, "...");
    m_removeSelected = NumberedControl<QPushButton>(this, 1009, "-");
    m_removeAll = NumberedControl<QPushButton>(this, 1014, "--");
    m_output = NumberedControl<QLineEdit>(this, 1007);
    m_pickOutput = NumberedControl<QPushButton>(this, 1008, "...");
    m_romSize = NumberedControl<QLineEdit>(this, 1015);
    // Limits typing to digits; an empty field is allowed. Text set from the profile or a project
    // is not held to this, and RomSizeLimit stops at the first character that is not a digit.
    m_romSize->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_romSize));
    m_detail = NumberedControl<QPlainTextEdit>(this, 1025);
    m_detail->setReadOnly(true);
    m_clearDetail = NumberedControl<QPushButton>(this, 1011, "-");
    m_progress = NumberedControl<QProgressBar>(this, 1023);
    m_progress->setTextVisible(false);

    for (QPushButton *small : {m_pickOs, m_pickDesktop, m_addApplications, m_removeSelected, m_removeAll,
                               m_pickOutput, m_clearDetail})
        small->setFixedWidth(small->fontMetrics().horizontalAdvance("--") + 24);

    m_applications->setRootIsDecorated(false);
    m_applications->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Rows have to stay in the order they were added, since that is the order of the numbered
    // profile keys and the order in which the build places the executables. So there is no
    // sorting, and the header takes no clicks.
    m_applications->setSortingEnabled(false);
    m_applications->setHeaderLabels({"Name", "Size", "Modified"});
    m_applications->header()->setSectionsClickable(false);
    m_applications->header()->setStretchLastSection(false);
    m_applications->headerItem()->setTextAlignment(SIZE_COLUMN, Qt::AlignRight | Qt::AlignVCenter);
    m_applications->setColumnWidth(NAME_COLUMN, 300);
    m_applications->setColumnWidth(SIZE_COLUMN, 80);
    m_applications->setColumnWidth(MODIFIED_COLUMN, 120);

    // Two columns: the input, and its small button. row advances only with the last widget of a
    // line, so an edit and its button share a row, while labels and the detail box span both
    // columns.
    auto *inputs = new QGridLayout;
    int row = 0;
    inputs->addWidget(new QLabel("OS File (Operation Firmware: *.upg):", this), row++, 0, 1, 2);
    inputs->addWidget(m_os, row, 0);
    inputs->addWidget(m_pickOs, row++, 1);
    auto *desktopLabel = new QHBoxLayout;
    desktopLabel->addWidget(new QLabel("Desktop File (*.zlk):", this));
    desktopLabel->addStretch();
    desktopLabel->addWidget(m_replaceDesktop);
    inputs->addLayout(desktopLabel, row++, 0, 1, 2);
    inputs->addWidget(m_desktop, row, 0);
    inputs->addWidget(m_pickDesktop, row++, 1);
    inputs->addWidget(new QLabel("Application Files (ZLK Files *.zlk):", this), row++, 0, 1, 2);
    auto *listButtons = new QVBoxLayout;
    listButtons->addWidget(m_addApplications);
    listButtons->addWidget(m_removeSelected);
    listButtons->addWidget(m_removeAll);
    listButtons->addStretch();
    inputs->addWidget(m_applications, row, 0);
    inputs->addLayout(listButtons, row++, 1);
    inputs->addWidget(new QLabel("Output File ( = OS+Desktop+Application: *.upg):", this), row++, 0, 1, 2);
    inputs->addWidget(m_output, row, 0);
    inputs->addWidget(m_pickOutput, row++, 1);
    auto *romLine = new QHBoxLayout;
    romLine->addWidget(new QLabel("ROM Size Limit =", this));
    romLine->addWidget(m_romSize);
    romLine->addWidget(new QLabel("MB-128KB", this));
    romLine->addStretch();
    inputs->addLayout(romLine, row++, 0, 1, 2);
    auto *detailLabel = new QHBoxLayout;
    detailLabel->addWidget(new QLabel("Detail:", this));
    detailLabel->addStretch();
    detailLabel->addWidget(m_clearDetail);
    inputs->addLayout(detailLabel, row++, 0, 1, 2);
    inputs->addWidget(m_detail, row++, 0, 1, 2);
    inputs->addWidget(m_progress, row++, 0, 1, 2);
    m_romSize->setFixedWidth(m_romSize->fontMetrics().horizontalAdvance("0000") + 16);

    auto *buttons = new QVBoxLayout;
    for (QPushButton *button : {m_build, m_exit, m_about, m_open, m_save, m_saveAs})
        buttons->addWidget(button);
    buttons->addStretch();
    auto *form = new QHBoxLayout(this);
    form->addLayout(inputs, 1);
    form->addLayout(buttons);
    resize(640, 600);

    // Needs all the controls above to exist, as it fills them, sets their tool tips and works out
    // which buttons are enabled.
    OnInitDialog();

    // Connected after the profile has been read, so that start-up writes
    // nothing back.
    const std::pair<QLineEdit *, const char *> keyedEdits[] = {
        {m_os, OFWNAME_KEY}, {m_desktop, DESKTOPNAME_KEY}, {m_output, KORRELNAME_KEY}, {m_romSize, ROMSIZE_KEY}};
    for (auto [edit, key] : keyedEdits) {
        // The key pointer is copied into the lambda because the array and the loop variables are
        // gone when the signal fires. textChanged is also emitted for setText, so a path picked in
        // a dialog or loaded from a project reaches the profile the same way as typed text.
        connect(edit, &QLineEdit::textChanged, this, [this, key = key](const QString &text) {
            m_profile.WriteString(kSection, key, StoredBytes(text));
            RefreshButtons();
        });
    }
    connect(m_build, &QPushButton::clicked, this, &BuilderDialog::OnBuild);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_about, &QPushButton::clicked, this, &BuilderDialog::OnAbout);
    connect(m_pickOs, &QPushButton::clicked, this, &BuilderDialog::OnPickOs);
    connect(m_pickDesktop, &QPushButton::clicked, this, &BuilderDialog::OnPickDesktop);
    connect(m_pickOutput, &QPushButton::clicked, this, &BuilderDialog::OnPickOutput);
    connect(m_addApplications, &QPushButton::clicked, this, &BuilderDialog::OnAddApplications);
    connect(m_removeSelected, &QPushButton::clicked, this, &BuilderDialog::OnRemoveSelected);
    connect(m_removeAll, &QPushButton::clicked, this, &BuilderDialog::OnRemoveAll);
    // clicked, unlike toggled, is not emitted by setChecked, so ticking the box from code stores
    // nothing by itself; ShowProject calls SaveReplaceDesktop for that reason.
    connect(m_replaceDesktop, &QCheckBox::clicked, this, &BuilderDialog::OnReplaceDesktop);
    connect(m_clearDetail, &QPushButton::clicked, this, &BuilderDialog::OnClearDetail);
    connect(m_open, &QPushButton::clicked, this, &BuilderDialog::ProjectFileOpen);
    connect(m_save, &QPushButton::clicked, this, &BuilderDialog::ProjectFileSave);
    connect(m_saveAs, &QPushButton::clicked, this, &BuilderDialog::ProjectFileSaveAs);
    connect(m_applications, &QTreeWidget::itemSelectionChanged, this, &BuilderDialog::RefreshButtons);
}

void BuilderDialog::OnInitDialog()
{
    m_os->setText(StoredText(m_profile.ReadString(kSection, OFWNAME_KEY)));
    m_desktop->setText(StoredText(m_profile.ReadString(kSection, DESKTOPNAME_KEY)));
    m_output->setText(StoredText(m_profile.ReadString(kSection, KORRELNAME_KEY)));
    m_romSize->setText(StoredText(m_profile.ReadString(kSection, ROMSIZE_KEY)));
    // Only the exact value WITH_DESKTOP ticks the box; any other text leaves it clear.
    m_replaceDesktop->setChecked(m_profile.ReadString(kSection, WITHDESKTOP_KEY) == WITH_DESKTOP);

    // A negative count is taken as zero. With a count of 5 but only the keys 0 to 2 present, the
    // loop stops at key 3 with three rows shown, and the stored count stays 5 until the list is
    // next saved.
    int count = std::max(0, m_profile.ReadInt(kSection, ZLKCOUNT_KEY, 0));
    for (int i = 0; i < count; ++i) {
        // A value never holds a line break, so this default means the key
        // is missing: a damaged count reads no further than the keys go.
        std::string path = m_profile.ReadString(kSection, std::to_string(i), "\n");
        if (path == "\n")
            break;
        AddApplication(StoredText(path));
    }

    RefreshButtons();
    m_progress->setRange(0, m_applications->topLevelItemCount());
    m_progress->setValue(0);
    SetToolTips();
}

void BuilderDialog::SetToolTips()
{
    // The dialog's own tip also appears over the plain labels, because Qt passes a tool tip
    // request on to the parent when a widget has no tip.
    const std::pair<QWidget *, const char *> tips[] = {
        {this, "Korrel"},
        {m_exit, "Exit"},
        {m_about, "About Korrel"},
        {m_pickOutput, "Select an output file"},
        {m_addApplications, "Select the application files"},
        {m_pickDesktop, "Select the desktop file"},
        {m_pickOs, "Select the OS file"},
        {m_replaceDesktop, "With/Without a desktop"},
        {m_romSize, "Fill in the ROM size for checking"},
        {m_build, "Build the UPG file"},
        {m_removeAll, "Unselect all files"},
        {m_removeSelected, "Unselect file/files"},
        {m_output, "Output file name"},
        {m_applications, "Application files list"},
        {m_desktop, "Desktop file name"},
        {m_os, "OS file name"},
        {m_detail, "Detail for processing"},
        {m_progress, "Progress indicator"},
        {m_clearDetail, "Clear Detail"},
        {m_open, "Open..."},
        {m_save, "Save"},
        {m_saveAs, "Save As..."},
    };
    for (auto [control, tip] : tips)
        control->setToolTip(tip);
}

void BuilderDialog::RefreshButtons()
{
    // Tests only that the inputs are filled in. Whether the files exist, are well formed and fit
    // the ROM is found out by BuildUpgradeImage, which reports it as the build's result. Anything
    // that changes an input, a row or the selection has to end up here.
    const int rows = m_applications->topLevelItemCount();
    m_build->setEnabled(!m_os->text().isEmpty() && !m_output->text().isEmpty() && !m_romSize->text().isEmpty() &&
                        rows > 0 && (!m_replaceDesktop->isChecked() || !m_desktop->text().isEmpty()));
    m_removeSelected->setEnabled(!m_applications->selectedItems().isEmpty());
    m_removeAll->setEnabled(rows > 0);
}

void BuilderDialog::SaveApplicationList()
{
    // The whole list is rewritten, because removing one row renumbers those after it. Three rows
    // give a count of 3 and then the keys 2, 1 and 0.
    const int rows = m_applications->topLevelItemCount();
    m_profile.WriteInt(kSection, ZLKCOUNT_KEY, rows);
    for (int i = rows - 1; i >= 0; --i)
        m_profile.WriteString(kSection, std::to_string(i), StoredBytes(m_applications->topLevelItem(i)->text(NAME_COLUMN)));
}

void BuilderDialog::AddApplication(const QString &path)
{
    // Constructing the item with the tree as its parent appends it as the last row and gives the
    // tree ownership. Nothing is stored here: callers that change the list call
    // SaveApplicationList once they have added all their rows.
    auto *item = new QTreeWidgetItem(m_applications);
    item->setText(NAME_COLUMN, path);
    item->setTextAlignment(SIZE_COLUMN, Qt::AlignRight | Qt::AlignVCenter);
    // A file that is gone keeps its row, with nothing to say of its size
    // and time.
    QFileInfo file(path);
    if (file.exists()) {
        item->setText(SIZE_COLUMN, GroupedDigits(file.size()));
        item->setText(MODIFIED_COLUMN, file.lastModified().toString("yyyy/MM/dd HH:mm"));
    }
}

// Shared by the three single-file pickers. It does not write the profile itself: setText emits
// textChanged when the path differs, and the handler connected in the constructor stores it.
void BuilderDialog::TakeChosenPath(QLineEdit *edit, const QString &chosen)
{
    // A cancelled dialog leaves the edit, and so its key, as they were.
    if (!chosen.isEmpty())
        edit->setText(chosen);
    RefreshButtons();
}

void BuilderDialog::OnPickOs()
{
    TakeChosenPath(m_os, AskOpenFileName(this, "Select the OS file", kUpgFilter));
}

void BuilderDialog::OnPickDesktop()
{
    TakeChosenPath(m_desktop, AskOpenFileName(this, "Select the desktop file", kZlkFilter));
}

void BuilderDialog::OnPickOutput()
{
    // A save dialog, so that an output that does not exist yet can be named.
    TakeChosenPath(m_output, AskSaveFileName(this, "Select an output file", kUpgFilter));
}

void BuilderDialog::OnAddApplications()
{
    // Duplicates are not filtered: choosing a listed file again adds a second row, and the build
    // then places that file twice.
    const QStringList chosen = AskOpenFileNames(this, "Select the application files", kZlkFilter);
    for (const QString &path : chosen)
        AddApplication(path);
    SaveApplicationList();
    RefreshButtons();
}

void BuilderDialog::OnRemoveSelected()
{
    // Row numbers are collected and sorted first, because the selection need not come in row
    // order.
    std::vector<int> rows;
    for (QTreeWidgetItem *item : m_applications->selectedItems())
        rows.push_back(m_applications->indexOfTopLevelItem(item));
    std::sort(rows.begin(), rows.end());
    // Highest row first, so the numbers still to be used stay valid: with rows 1 and 3 selected,
    // taking 1 first would move row 3 to 2. takeTopLevelItem hands ownership to the caller, hence
    // the delete.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        delete m_applications->takeTopLevelItem(*row);
    SaveApplicationList();
    RefreshButtons();
}

void BuilderDialog::OnRemoveAll()
{
    m_applications->clear();
    SaveApplicationList();
    RefreshButtons();
}

void BuilderDialog::SaveReplaceDesktop()
{
    // The one place that stores the desktop choice, used both for a click and for a project being
    // shown. OnInitDialog compares against the same WITH_DESKTOP value.
    m_profile.WriteString(kSection, WITHDESKTOP_KEY, m_replaceDesktop->isChecked() ? WITH_DESKTOP : WITHOUT_DESKTOP);
}

void BuilderDialog::OnReplaceDesktop()
{
    SaveReplaceDesktop();
    RefreshButtons();
}

void BuilderDialog::OnClearDetail()
{
    // Cut, not deleted: the log stays at hand on the clipboard.
    const QString text = m_detail->toPlainText();
    // An empty log leaves the clipboard alone, so a second click does not wipe out the text saved
    // by the first.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    m_detail->clear();
}

void BuilderDialog::OnAbout()
{
    ShowToolAbout(this, "About Korrel v1.8",
                  {"Korrel v1.8 (ZLK+UPG) Utility", "Copyright (C) 2001 Zelkor Data System Inc.", "All rights reserved."});
}

KorrelProject BuilderDialog::Project() const
{
    // The desktop path is included even when the box is clear, so a saved project keeps it for
    // later. A field added here needs its counterpart in ShowProject.
    KorrelProject project;
    project.osPath = StoredBytes(m_os->text());
    project.desktopPath = StoredBytes(m_desktop->text());
    project.withDesktop = m_replaceDesktop->isChecked();
    for (int i = 0; i < m_applications->topLevelItemCount(); ++i)
        project.applications.push_back(StoredBytes(m_applications->topLevelItem(i)->text(NAME_COLUMN)));
    project.outputPath = StoredBytes(m_output->text());
    project.romSize = StoredBytes(m_romSize->text());
    return project;
}

// The reverse of Project. The edits store themselves through textChanged, but the application rows
// are not stored here; ProjectFileOpen does that afterwards.
void BuilderDialog::ShowProject(const KorrelProject &project)
{
    m_os->setText(StoredText(project.osPath));
    m_desktop->setText(StoredText(project.desktopPath));
    // Written as a click would write it, so that a restart shows the
    // project's choice along with its paths.
    m_replaceDesktop->setChecked(project.withDesktop);
    SaveReplaceDesktop();
    m_applications->clear();
    for (const std::string &path : project.applications)
        AddApplication(StoredText(path));
    m_output->setText(StoredText(project.outputPath));
    m_romSize->setText(StoredText(project.romSize));
}

void BuilderDialog::SetProjectPath(const QString &path)
{
    m_projectPath = path;
    // Both values go into a single arg call, which replaces the markers in one pass. With two
    // chained calls, a %1 or %2 inside the first value could be taken for a marker.
    setWindowTitle(QString("%1 [%2]").arg(kTitle, path));
}

void BuilderDialog::WriteProject()
{
    // Writes to m_projectPath, so a path has to be set before this is called.
    if (!WriteProjectFile(StoredBytes(m_projectPath), Project()))
        ShowMessageBox(this, kFail, kMessageCaption, MessageButtons::Ok, MessageIcon::Error);
}

void BuilderDialog::ProjectFileSaveAs()
{
    // A save dialog, so that a new project can be named.
    QString chosen = AskSaveFileName(this, "Save As...", kKrpFilter);
    if (chosen.isEmpty())
        return;
    // Comes first because WriteProject takes its target from m_projectPath. Later saves then go to
    // this file without asking.
    SetProjectPath(chosen);
    WriteProject();
}

void BuilderDialog::ProjectFileSave()
{
    // Until a project has been opened or saved there is no file to write to, so SAVE behaves as
    // SAVE AS.
    if (m_projectPath.isEmpty())
        ProjectFileSaveAs();
    else
        WriteProject();
}

void BuilderDialog::ProjectFileOpen()
{
    QString chosen = AskOpenFileName(this, "Open...", kKrpFilter);
    if (!chosen.isEmpty()) {
        SetProjectPath(chosen);
        KorrelProject project;
        // The controls are filled only after a successful read; after a failed one they keep their
        // present contents.
        if (ReadProjectFile(StoredBytes(chosen), project))
            ShowProject(project);
        else
            ShowMessageBox(this, kFail, kMessageCaption, MessageButtons::Ok, MessageIcon::Error);
    }
    // ShowProject refills the rows without storing them, so the list is stored here. After a
    // cancelled dialog this writes the current rows again.
    SaveApplicationList();
    RefreshButtons();
}

void BuilderDialog::LogLine(const std::string &line)
{
    // Lines are added at the end whatever the user has selected.
    QTextCursor end(m_detail->document());
    end.movePosition(QTextCursor::End);
    // The added line break leaves an empty last line in the document, ready for the next call.
    // OnBuild counts on that break when it removes one character before a new build.
    end.insertText(StoredText(line) + '\n');
    m_detail->setTextCursor(end);
    m_detail->ensureCursorVisible();
}

void BuilderDialog::OnBuild()
{
    // The build's own view of the dialog: the log and the progress bar.
    class DetailView : public BuildView {
    public:
        // As a local class of a member function it may call the private LogLine. It only borrows
        // the two pointers and lives no longer than this call.
        DetailView(BuilderDialog *dialog, QProgressBar *progress) : m_dialog(dialog), m_progress(progress) {}
        void Log(const std::string &line) override { m_dialog->LogLine(line); }
        void SetProgressRange(int maximum) override
        {
            m_progress->setRange(0, maximum);
            m_progress->setValue(0);
        }
        void StepProgress() override { m_progress->setValue(m_progress->value() + 1); }

    private:
        BuilderDialog *m_dialog;
        QProgressBar *m_progress;
    };

    // The desktop path is passed along whatever the box says; BuildUpgradeImage uses it only when
    // replaceDesktop is set.
    UpgradeInputs inputs;
    inputs.os = StoredBytes(m_os->text());
    inputs.replaceDesktop = m_replaceDesktop->isChecked();
    inputs.desktop = StoredBytes(m_desktop->text());
    for (int i = 0; i < m_applications->topLevelItemCount(); ++i)
        inputs.applications.push_back(StoredBytes(m_applications->topLevelItem(i)->text(NAME_COLUMN)));
    inputs.output = StoredBytes(m_output->text());
    inputs.romSize = StoredBytes(m_romSize->text());

    // The start line takes the place of the previous build's last line
    // break, so builds follow one another without a gap.
    QTextCursor end(m_detail->document());
    end.movePosition(QTextCursor::End);
    // After a log ending in "End of Processing" and its break, the break is removed and the one
    // that opens the start line replaces it. An empty document has a count of 1 and nothing to
    // remove.
    if (m_detail->document()->characterCount() > 1) // the document's own end counts one
        end.deletePreviousChar();
    LogLine("\nStart Processing...");

    DetailView view(this, m_progress);
    const BuildResult result = BuildUpgradeImage(inputs, view);
    LogLine(result.text);
    // An image over the ROM limit counts as an error here too, although its file has been written
    // by then.
    const bool good = result.end == BuildEnd::Success;
    ShowMessageBox(this, StoredText(result.text), kMessageCaption, MessageButtons::Ok,
                   good ? MessageIcon::Information : MessageIcon::Error);
    // Empties the bar whatever the outcome, including a build that stopped partway through the
    // applications.
    m_progress->setValue(0);
    LogLine("End of Processing");
}
