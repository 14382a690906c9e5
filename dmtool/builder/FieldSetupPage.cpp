// Step 2.
#include "dmtool/builder/FieldSetupPage.h"

#include "dmtool/builder/WizardSheet.h"
#include "dmtool/builder/sourcefile.h"
#include "dmtool/builder/textformat.h"
#include "dmtool/builder/wizardtexts.h"
#include "platform/codepage.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Loads a source text file and lets the user edit its field definitions in a grid of GridRows rows
// that acts as a window on m_app.FieldTable. m_top is the field shown in the first row; scrolling
// changes m_top and refills the same widgets. Edits go straight into the table, so nothing has to
// be collected on leaving the page. Next is enabled once a file has loaded, and ValidateFields
// then has the last word.
bool HasSuffix(const QString &path, const char *suffix)
{
    return QFileInfo(path).suffix().compare(QLatin1String(suffix), Qt::CaseInsensitive) == 0;
}

} // namespace

FieldSetupPage::FieldSetupPage(WizardApp &app, QWidget *parent)
    : KestrinePage(app, "Kestrine Wizard - Step 2", parent)
{
    m_source = AddFileRow("Source file:", [this] { Browse(); });
    auto *group = Numbered(new QGroupBox("Fields Setting", this), 1003);
    auto *grid = new QGridLayout(group);
    const std::pair<int, const char *> headings[] = {{1053, "No"}, {1006, "Name"}, {1050, "Type"}, {1052, "Length"}};
    for (int c = 0; c < 4; ++c)
        grid->addWidget(Numbered(new QLabel(headings[c].second, group), headings[c].first), 0, c);
    auto *digits = new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this);
    for (int r = 0; r < GridRows; ++r) {
        GridRow &row = m_grid[r];
        row.number = Numbered(new QLabel(QString::number(r), group), 1011 + r);
        row.name = Numbered(new QLineEdit(group), 1021 + r);
        // This limit counts characters, while the stored name is limited in bytes. Twenty Chinese
        // characters pass here but need 40 bytes, so NameEdited has to cut them.
        row.name->setMaxLength(DM_FIELD_NAME_SIZE);
        row.type = Numbered(new QComboBox(group), 1031 + r);
        // The type value travels as item data, so TypeChosen does not depend on the order of the
        // entries.
        for (const TypeChoice &choice : TypeChoices)
            row.type->addItem(WizardText(choice.textId), int(choice.type));
        row.length = Numbered(new QLineEdit(group), 1041 + r);
        row.length->setMaxLength(5);
        row.length->setValidator(digits);
        grid->addWidget(row.number, r + 1, 0);
        grid->addWidget(row.name, r + 1, 1);
        grid->addWidget(row.type, r + 1, 2);
        grid->addWidget(row.length, r + 1, 3);
        // textEdited and activated fire only for user input. The setText and setCurrentIndex calls
        // in RefreshFieldGrid therefore do not write back into the table.
        connect(row.name, &QLineEdit::textEdited, this, [this, r] { NameEdited(r); });
        connect(row.length, &QLineEdit::textEdited, this, [this, r] { LengthEdited(r); });
        connect(row.type, &QComboBox::activated, this, [this, r] { TypeChosen(r); });
    }
    m_scroll = Numbered(new QScrollBar(Qt::Vertical, group), 1004);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(GridRows);
    connect(m_scroll, &QScrollBar::valueChanged, this, &FieldSetupPage::Scrolled);
    grid->addWidget(m_scroll, 1, 4, GridRows, 1);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(3, 1);
    // Rows keep their place when some are hidden.
    for (int r = 0; r <= GridRows; ++r)
        grid->setRowMinimumHeight(r, m_grid[0].type->sizeHint().height());

    Content()->addWidget(group);
    Content()->addStretch(1);
    Content()->addWidget(NewText(1009, "Press \"Next\"  button to the next step."));
    RefreshFieldGrid();
}

void FieldSetupPage::Activate()
{
    RefreshFieldGrid();
    emit completeChanged();
}

bool FieldSetupPage::isComplete() const { return m_loaded; }

// QWizard calls this on Next and stays on the page when it returns false.
bool FieldSetupPage::validatePage() { return ValidateFields(); }

int FieldSetupPage::nextId() const { return WizardSheet::Build; }

void FieldSetupPage::Browse()
{
    // TSV files come first in the list after a TSV file was loaded.
    bool tsvBefore = HasSuffix(QFile::decodeName(m_app.SourcePath.c_str()), "TXT");
    QString path = AskOpenFileName(this, "Open", WizardText(tsvBefore ? IdsTsvFilter : IdsCsvFilter));
    if (path.isEmpty())
        return;
    m_source->setText(path);
    // Every suffix but CSV, in any letter case, means tabs. The delimiter is set before
    // LoadSourceFile receives m_app.
    m_app.Delimiter = HasSuffix(path, "CSV") ? ',' : '\t';
    std::string file = QFile::encodeName(path).toStdString();
    m_loaded = LoadSourceFile(m_app, file, *this);
    if (m_loaded)
        m_app.SourcePath = file;
    else
        m_app.FreeFieldTable(); // the grid shows no fields of a file that did not load
    // Back to the first field before Activate refills the grid, since the old position may lie
    // beyond the end of the new table.
    m_top = 0;
    Activate();
}

void FieldSetupPage::RefreshFieldGrid()
{
    const int fields = m_app.FieldCount;
    {
        // Without the blocker, setRange or setValue could emit valueChanged, and Scrolled would
        // change m_top and call this method again halfway through.
        const QSignalBlocker quiet(m_scroll);
        // The largest position is the one that puts the last field in the last row: with GridRows
        // + 3 fields the range is 0 to 3. With GridRows fields or fewer it is 0 to 0 and the bar
        // is hidden.
        m_scroll->setRange(0, std::max(fields - GridRows, 0));
        m_scroll->setValue(m_top);
    }
    m_scroll->setVisible(fields > GridRows);
    for (int r = 0; r < GridRows; ++r) {
        GridRow &row = m_grid[r];
        const bool shown = m_top + r < fields;
        for (QWidget *control : {static_cast<QWidget *>(row.number), static_cast<QWidget *>(row.name),
                                 static_cast<QWidget *>(row.type), static_cast<QWidget *>(row.length)})
            control->setVisible(shown);
        // Rows past the last field have no table entry to read, so they are only hidden.
        if (!shown)
            continue;
        const DMField &field = FieldOfRow(r);
        row.number->setText(QString::number(m_top + r));
        // A name may fill the whole array with no terminating zero, so the search for its end is
        // bounded by the array size.
        std::string_view name(field.szFieldName, strnlen(field.szFieldName, sizeof field.szFieldName));
        row.name->setText(QString::fromStdString(Cp936ToUtf8Lossy(name)));
        row.type->setCurrentIndex(TypeToComboIndex(field.bFieldType));
        ApplyTypeToRow(r);
    }
}

// Brings a field's length into line with its type, then shows it. This writes to the table as well
// as to the grid: merely displaying a 16-bit field sets its length to 2, and a 32-bit one to 4.
void FieldSetupPage::ApplyTypeToRow(int row)
{
    DMField &field = FieldOfRow(row);
    bool editable = false;
    switch (field.bFieldType) {
    case DM_FIELD_TYPE_USHORT:
    case DM_FIELD_TYPE_SHORT:
        field.wFieldLength = 2;
        break;
    case DM_FIELD_TYPE_ULONG:
    case DM_FIELD_TYPE_LONG:
        field.wFieldLength = 4;
        break;
    case DM_FIELD_TYPE_CHAR:
    case DM_FIELD_TYPE_BINARY:
        editable = true;
        break;
    // Types not listed keep the length they have, and the user cannot edit it.
    default:
        break;
    }
    m_grid[row].length->setEnabled(editable);
    m_grid[row].length->setText(QString::number(field.wFieldLength));
}

bool FieldSetupPage::ValidateFields()
{
    for (int k = 0; k < m_app.FieldCount; ++k) {
        const DMField &field = m_app.FieldTable[k];
        // Reports the first bad field only, and a missing name before a zero length. The index k
        // counts from the start of the table, like the numbers in the grid, so it also fits fields
        // scrolled out of view.
        int problem = field.szFieldName[0] == '\0' ? IdsEmptyName : field.wFieldLength == 0 ? IdsZeroLength : 0;
        if (problem) {
            Message(problem, k);
            return false;
        }
    }
    return true;
}

void FieldSetupPage::NameEdited(int row)
{
    // Names are stored in code page 936, at most 28 bytes: the edit shows
    // what was kept.
    QLineEdit *edit = m_grid[row].name;
    Cp936Text name = Utf8ToCp936(edit->text().toStdString(), DM_FIELD_NAME_SIZE);
    DMField &field = FieldOfRow(row);
    // Clearing the whole array first leaves no tail of a longer old name behind a shorter new one.
    std::memset(field.szFieldName, 0, sizeof field.szFieldName);
    std::memcpy(field.szFieldName, name.bytes.data(), name.bytes.size());
    if (name.cut) {
        // setText moves the cursor to the end, so its position is saved and put back, limited to
        // the shortened text. An uncut name leaves the edit alone.
        int cursor = edit->cursorPosition();
        edit->setText(QString::fromStdString(Cp936ToUtf8Lossy(name.bytes)));
        edit->setCursorPosition(std::min(cursor, int(edit->text().size())));
    }
}

void FieldSetupPage::LengthEdited(int row)
{
    // A zero is not refused while the user is still typing; ValidateFields catches it on Next.
    FieldOfRow(row).wFieldLength = WORD(ReadDecimal(m_grid[row].length->text().toStdString()));
}

void FieldSetupPage::TypeChosen(int row)
{
    // The type must be stored first, because ApplyTypeToRow reads it from the field. Going from a
    // 32-bit type to CHAR keeps 4 as the starting length and unlocks the edit.
    FieldOfRow(row).bFieldType = BYTE(m_grid[row].type->currentData().toInt());
    ApplyTypeToRow(row);
}

void FieldSetupPage::Scrolled(int top)
{
    // The inner max keeps the upper bound from going below 0 when there are fewer fields than
    // rows, as std::clamp requires.
    m_top = std::clamp(top, 0, std::max(m_app.FieldCount - GridRows, 0));
    RefreshFieldGrid();
}
