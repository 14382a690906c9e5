/*
 * Lets the user choose sources, a destination and array options, and turns them into one file of C
 * arrays. The widgets hold the source list and the destination text, while m_options holds the
 * element size and flags that ConvertFile needs. Construction fills both from the profile before
 * most handlers are connected; after that each handler updates its state, saves it through
 * SaveSetting and, where files are concerned, refreshes the Convert button. Convert checks the
 * sources against the destination, deletes the old output and appends one array after another.
 */
#include "sdk/convert/arlune/ArrayDialog.h"

#include "platform/dialogs.h"
#include "sdk/common/NumberedControl.h"
#include "sdk/common/ToolAbout.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cerrno>
#include <filesystem>
#include <unistd.h>

namespace {

const char kSection[] = "ARLUNE";
const char kSourceCountKey[] = "ARLUNE_SRCCOUNT";
const char kDestinationKey[] = "ARLUNE_DESTFILE";
const char kSizeKey[] = "ARLUNE_SIZE";

const char kDone[] = "Conversion Done !";
const char kFail[] = "Conversion Fail !";
const char kSourceIsDestination[] = "The destination file is one of the source files !";

// Setting kinds, as SaveSetting numbers them.
enum { SOURCES = 1, DESTINATION, ELEMENT_SIZE, COUNTER, CONSTANT, COMMENT, AUTO_NAME };

struct SizeButton {
    int id;
    const char *text;
    int size;
};
// m_sizes is filled in this order and OnElementSize reads it by position, so an entry added or
// moved here needs a change there.
const SizeButton kSizeButtons[] = {{1007, "BYTE", 1}, {1009, "WORD", 2}, {1010, "DWORD", 4}};

// The member pointer ties a check box to its flag in ArrayOptions, so loading, clicking and saving
// can each loop over one table.
struct OptionBox {
    int id;
    const char *text;
    const char *key;
    bool ArrayOptions::*flag;
    int kind;
};
const OptionBox kOptionBoxes[] = {
    {1012, "Enable Counter", "ARLUNE_COUNTER", &ArrayOptions::counter, COUNTER},
    {1016, "Declaration \"const\" ", "ARLUNE_CONST", &ArrayOptions::constant, CONSTANT},
    {1017, "Enable Comment", "ARLUNE_COMMENT", &ArrayOptions::comment, COMMENT},
    {1018, "Auto Array Name", "ARLUNE_ARYNAME", &ArrayOptions::autoName, AUTO_NAME},
};

// Numbering starts at 0, so the first source is under ARLUNE_SRCFILE0.
std::string SourceKey(int index)
{
    return "ARLUNE_SRCFILE" + std::to_string(index);
}

} // namespace

ArrayDialog::ArrayDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName("id102");
    setWindowTitle("Arlune");

    m_convert = NumberedControl<QPushButton>(this, 1, "Convert");
    m_convert->setDefault(true);
    auto *exit = NumberedControl<QPushButton>(this, 2, "Exit");
    auto *about = NumberedControl<QPushButton>(this, 1006, "About");

    auto *files = new QGroupBox("Files", this);
    m_sources = NumberedControl<QListWidget>(files, 1019);
    // The list only displays: every row is a source, so there is nothing to select.
    m_sources->setSelectionMode(QAbstractItemView::NoSelection);
    auto *pickSources = NumberedControl<QPushButton>(files, 1001, "...");
    m_destination = NumberedControl<QLineEdit>(files, 1002);
    auto *pickDestination = NumberedControl<QPushButton>(files, 1003, "...");
    for (QPushButton *picker : {pickSources, pickDestination})
        picker->setFixedWidth(picker->fontMetrics().horizontalAdvance("...") + 24);
    auto *fileGrid = new QGridLayout(files);
    fileGrid->addWidget(new QLabel("Source Files :", files), 0, 0, 1, 2);
    fileGrid->addWidget(m_sources, 1, 0);
    fileGrid->addWidget(pickSources, 1, 1, Qt::AlignTop);
    fileGrid->addWidget(new QLabel("Destination File :", files), 2, 0, 1, 2);
    fileGrid->addWidget(m_destination, 3, 0);
    fileGrid->addWidget(pickDestination, 3, 1);

    auto *sizeGroup = new QGroupBox("Element Size", this);
    auto *sizeColumn = new QVBoxLayout(sizeGroup);
    for (const SizeButton &button : kSizeButtons) {
        auto *radio = NumberedControl<QRadioButton>(sizeGroup, button.id, button.text);
        sizeColumn->addWidget(radio);
        m_sizes.push_back(radio);
        // clicked comes from the user, not from setChecked, so restoring the buttons in
        // LoadSettings saves nothing.
        connect(radio, &QRadioButton::clicked, this, &ArrayDialog::OnElementSize);
    }
    auto *optionGroup = new QGroupBox("Options", this);
    auto *optionColumn = new QVBoxLayout(optionGroup);
    for (const OptionBox &option : kOptionBoxes) {
        auto *box = NumberedControl<QCheckBox>(optionGroup, option.id, option.text);
        optionColumn->addWidget(box);
        m_optionBoxes.push_back(box);
        // kind is copied into the lambda because option is gone once the loop ends.
        connect(box, &QCheckBox::clicked, this, [this, kind = option.kind] { OnOption(kind); });
    }

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_convert);
    buttons->addWidget(exit);
    buttons->addWidget(about);
    buttons->addStretch();
    auto *grid = new QGridLayout(this);
    grid->addWidget(files, 0, 0, 1, 2);
    grid->addLayout(buttons, 0, 2, 2, 1);
    grid->addWidget(sizeGroup, 1, 0);
    grid->addWidget(optionGroup, 1, 1);

    // Everything the user can operate, gathered so that SetControlsEnabled can lock it during a
    // conversion.
    m_controls = {m_convert, exit, about, m_sources, pickSources, m_destination, pickDestination};
    m_controls.insert(m_controls.end(), m_sizes.begin(), m_sizes.end());
    m_controls.insert(m_controls.end(), m_optionBoxes.begin(), m_optionBoxes.end());

    // Has to run before the destination's textChanged is connected; otherwise restoring the text
    // would call OnChangeDestination and write the setting straight back.
    OnInitDialog();

    connect(m_convert, &QPushButton::clicked, this, &ArrayDialog::OnConvert);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(about, &QPushButton::clicked, this, &ArrayDialog::OnAbout);
    connect(pickSources, &QPushButton::clicked, this, &ArrayDialog::OnPickSources);
    connect(pickDestination, &QPushButton::clicked, this, &ArrayDialog::OnPickDestination);
    connect(m_destination, &QLineEdit::textChanged, this, &ArrayDialog::OnChangeDestination);
}

void ArrayDialog::OnInitDialog()
{
    LoadSettings();
    RefreshConvert();
}

void ArrayDialog::LoadSettings()
{
    QStringList sources;
    int count = m_profile.ReadInt(kSection, kSourceCountKey, 0);
    for (int i = 0; i < count; ++i) {
        // A value never holds a line break, so this default means the key
        // is missing: a damaged count reads no further than the keys go.
        std::string path = m_profile.ReadString(kSection, SourceKey(i), "\n");
        // With a stored count of 5 but only keys 0 and 1 present, the loop ends at i = 2 with two
        // sources. A key that is present but empty is skipped without ending the loop.
        if (path == "\n")
            break;
        if (!path.empty())
            sources << QString::fromStdString(path);
    }
    SetSources(sources);
    m_destination->setText(QString::fromStdString(m_profile.ReadString(kSection, kDestinationKey)));

    // A size the dialog does not offer is taken as BYTE.
    m_options.elementSize = 1;
    // A stored 3 matches no button, so the size stays 1 and BYTE is checked; the profile keeps the
    // 3 until a size is clicked.
    int size = m_profile.ReadInt(kSection, kSizeKey, 1);
    for (size_t i = 0; i < std::size(kSizeButtons); ++i)
        if (kSizeButtons[i].size == size)
            m_options.elementSize = size;
    for (size_t i = 0; i < std::size(kSizeButtons); ++i)
        m_sizes[i]->setChecked(kSizeButtons[i].size == m_options.elementSize);

    // A flag is off only when stored as 0; anything but 0 or 1 reads as the
    // default, on.
    for (size_t i = 0; i < std::size(kOptionBoxes); ++i) {
        bool on = m_profile.ReadInt(kSection, kOptionBoxes[i].key, 1) != 0;
        m_options.*kOptionBoxes[i].flag = on;
        m_optionBoxes[i]->setChecked(on);
    }
}

// The source list and destination are read from their widgets, the size and flags from m_options,
// so a handler must update m_options before it calls this.
void ArrayDialog::SaveSetting(int kind)
{
    switch (kind) {
    case SOURCES: {
        // Keys beyond the new count stay in the file, unused.
        QStringList sources = Sources();
        m_profile.WriteInt(kSection, kSourceCountKey, int(sources.size()));
        for (int i = 0; i < sources.size(); ++i)
            m_profile.WriteString(kSection, SourceKey(i), sources[i].toStdString());
        break;
    }
    case DESTINATION:
        m_profile.WriteString(kSection, kDestinationKey, m_destination->text().toStdString());
        break;
    case ELEMENT_SIZE:
        m_profile.WriteInt(kSection, kSizeKey, m_options.elementSize);
        break;
    default:
        // Kinds 4 to 7 each match one row of the table; an unknown kind matches none and writes
        // nothing.
        for (const OptionBox &option : kOptionBoxes)
            if (option.kind == kind)
                m_profile.WriteInt(kSection, option.key, m_options.*option.flag ? 1 : 0);
        break;
    }
}

void ArrayDialog::RefreshConvert()
{
    // Convert needs at least one source and some destination text. Whether the files can be opened
    // is found out only by converting.
    m_convert->setEnabled(m_sources->count() > 0 && !m_destination->text().isEmpty());
}

void ArrayDialog::SetSources(const QStringList &paths)
{
    // Sorted as a sorted list box sorts: without regard to case.
    QStringList sorted = paths;
    // Being stable, the sort leaves paths that differ only in case in the order they were given.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    m_sources->clear();
    m_sources->addItems(sorted);
}

// The list rows are the only record of the sources, so this gives them in displayed order, which
// is also the order of the arrays in the output.
QStringList ArrayDialog::Sources() const
{
    QStringList paths;
    for (int i = 0; i < m_sources->count(); ++i)
        paths << m_sources->item(i)->text();
    return paths;
}

void ArrayDialog::OnPickSources()
{
    // A new choice replaces the whole list rather than adding to it. A cancelled dialog gives an
    // empty list, and the old sources stay.
    QStringList chosen = AskOpenFileNames(this, "Source Files", "All Files (*)");
    if (!chosen.isEmpty())
        SetSources(chosen);
    SaveSetting(SOURCES);
    RefreshConvert();
}

void ArrayDialog::OnPickDestination()
{
    // A save dialog, so that a destination that does not exist yet can be
    // named.
    QString chosen = AskSaveFileName(this, "Destination File", "All Files (*)");
    // When the text differs, setText also runs OnChangeDestination, which saves it at once.
    if (!chosen.isEmpty())
        m_destination->setText(chosen);
    SaveSetting(DESTINATION);
    RefreshConvert();
}

// Runs on every change of the text, so each typed character is written to the profile and an
// emptied field turns Convert off immediately.
void ArrayDialog::OnChangeDestination()
{
    SaveSetting(DESTINATION);
    RefreshConvert();
}

void ArrayDialog::OnElementSize()
{
    // Positions follow kSizeButtons: 0 is BYTE, 1 is WORD, and otherwise the size is 4.
    m_options.elementSize = m_sizes[0]->isChecked() ? 1 : m_sizes[1]->isChecked() ? 2 : 4;
    SaveSetting(ELEMENT_SIZE);
}

void ArrayDialog::OnOption(int kind)
{
    // The flag is copied from the box first, since SaveSetting writes what m_options holds.
    for (size_t i = 0; i < std::size(kOptionBoxes); ++i)
        if (kOptionBoxes[i].kind == kind)
            m_options.*kOptionBoxes[i].flag = m_optionBoxes[i]->isChecked();
    SaveSetting(kind);
}

void ArrayDialog::SetControlsEnabled(bool enabled)
{
    for (QWidget *control : m_controls)
        control->setEnabled(enabled);
}

// Returns the text for the message box. The order matters: compare the files, delete the old
// output, then convert, since deleting first could remove a source.
QString ArrayDialog::Convert()
{
    const QStringList sources = Sources();
    const std::string destination = m_destination->text().toStdString();
    // The destination is deleted first: a source that is the very same file
    // (by any name) would be lost.
    for (const QString &source : sources) {
        std::error_code error;
        // The error form does not throw; a destination that does not exist yet counts as a
        // different file.
        if (std::filesystem::equivalent(source.toStdString(), destination, error))
            return kSourceIsDestination;
    }
    // ConvertFile appends, so old output left in place would stay ahead of the new arrays. A
    // missing file is fine, as there is nothing to delete.
    if (unlink(destination.c_str()) != 0 && errno != ENOENT)
        return kFail;
    if (sources.isEmpty())
        return kFail;
    // The first failure ends the run; later sources are not tried, and arrays already appended
    // stay in the destination.
    for (const QString &source : sources)
        if (ConvertFile(source.toStdString(), destination, m_options) != CONVERT_OK)
            return kFail;
    return kDone;
}

void ArrayDialog::OnConvert()
{
    // The controls stay off until the message box is closed, so the settings cannot change under a
    // running conversion.
    SetControlsEnabled(false);
    QString result = Convert();
    ShowMessageBox(this, result, "Arlune");
    SetControlsEnabled(true);
    // SetControlsEnabled has just turned on every control, Convert included, so its own condition
    // is applied again.
    RefreshConvert();
}

void ArrayDialog::OnAbout()
{
    ShowToolAbout(this, "About Arlune", {"Arlune Version 1.2", "Zelkor Data System Inc.", "Handheld SDK tools",
                                            "Copyright (C) 2001"});
}
