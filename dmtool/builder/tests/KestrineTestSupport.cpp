// Shared helpers of the wizard's tests.
#include "dmtool/builder/tests/KestrineTestSupport.h"

#include "dm/dm.h"
#include "dmtool/builder/wizardtexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <cstring>
#include <stdexcept>

void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }

// Goes through the wizard's own message function, so a test can check caption, buttons and icon in
// the script as well as the text.
MessageAnswer ScriptedView::Message(int id, int number) { return ShowWizardMessage(nullptr, id, number); }

std::vector<QString> ShownTexts(const DialogScript &script)
{
    std::vector<QString> texts;
    for (const ShownDialog &shown : script.Shown())
        if (shown.kind == DialogKind::MessageBox)
            texts.push_back(shown.text);
    return texts;
}

Rows ListRows(const ListTable &list)
{
    // Cell gives a view into the list's text, which may move when the list changes; emplace_back
    // makes a string of its own from it.
    Rows rows;
    for (int r = 0; r < list.RowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < list.ColumnCount(); ++c)
            rows.back().emplace_back(list.Cell(r, c));
    }
    return rows;
}

std::vector<std::string> ListCaptions(const ListTable &list)
{
    std::vector<std::string> captions;
    for (int c = 0; c < list.ColumnCount(); ++c)
        captions.push_back(list.Caption(c));
    return captions;
}

std::ostream &operator<<(std::ostream &out, const FieldSpec &field)
{
    // BYTE is a character type to a stream, so the type code is turned into an int to print as a
    // number.
    return out << "{" << field.name << ", " << int(field.type) << ", " << field.length << "}";
}

std::vector<FieldSpec> FieldsOf(const WizardApp &app)
{
    std::vector<FieldSpec> fields;
    for (int k = 0; k < app.FieldCount; ++k) {
        const DMField &f = app.FieldTable[k];
        // strnlen stops at the array's end, so a name that fills it without a zero byte is read
        // whole and no further.
        fields.push_back({std::string(f.szFieldName, strnlen(f.szFieldName, sizeof f.szFieldName)), f.bFieldType,
                          f.wFieldLength});
    }
    return fields;
}

namespace {

DMField ToDMField(const FieldSpec &spec)
{
    DMField field = {};
    std::memcpy(field.szFieldName, spec.name.data(), std::min(spec.name.size(), size_t(DM_FIELD_NAME_SIZE)));
    field.bFieldType = spec.type;
    field.wFieldLength = spec.length;
    return field;
}

// Relies on the order of the type codes: the number types come first, up to DM_FIELD_TYPE_LONG.
// StoredRecords and MakeDatabase choose between number and bytes by it.
bool IsNumber(BYTE type) { return type <= DM_FIELD_TYPE_LONG; }

} // namespace

void SetFields(WizardApp &app, const std::vector<FieldSpec> &fields)
{
    // A failed ASSERT leaves this function but not the test that called it.
    ASSERT_TRUE(app.AllocFieldTable(int(fields.size())));
    for (size_t k = 0; k < fields.size(); ++k)
        app.FieldTable[k] = ToDMField(fields[k]);
}

std::vector<FieldSpec> StoredFields(const std::string &dmPath)
{
    std::vector<FieldSpec> fields;
    DMCS *db = DMDBOpen(dmPath.c_str());
    if (!db)
        return fields;
    for (WORD f = 0; f < DMGetFieldCount(db); ++f) {
        char name[DM_FIELD_NAME_SIZE + 1] = {};
        BYTE type = 0;
        DMGetFieldName(db, f, name);
        DMGetFieldType(db, f, &type);
        fields.push_back({name, type, DMGetFieldLength(db, f)});
    }
    DMDBClose(db);
    return fields;
}

Rows StoredRecords(const std::string &dmPath)
{
    Rows records;
    DMCS *db = DMDBOpen(dmPath.c_str());
    if (!db)
        return records;
    // A full database has 65,535 records, which a WORD can still count, so the counter reaches the
    // end without wrapping to 0.
    for (WORD i = 0; i < DMGetRecordCount(db); ++i) {
        EXPECT_EQ(DMSeek(db, i, DMSEEK_SET), i);
        records.emplace_back();
        for (WORD f = 0; f < DMGetFieldCount(db); ++f) {
            BYTE type = 0;
            DMGetFieldType(db, f, &type);
            char buffer[0x10000];
            // DMRead takes the room in length and gives back the bytes read, so it is set anew for
            // each field. The buffer's 65,536 bytes are more than a WORD length can name.
            DWORD length = sizeof buffer;
            EXPECT_GE(DMRead(db, f, buffer, &length), 0);
            // The stored length picks the width, and the value is read unsigned: a SHORT of -1
            // comes out as "65535". Length 0 marks a field the record does not have.
            std::string value(buffer, length);
            if (length == 0)
                value = "-";
            else if (IsNumber(type) && length == 2)
                value = std::to_string(*reinterpret_cast<uint16_t *>(buffer));
            else if (IsNumber(type))
                value = std::to_string(*reinterpret_cast<uint32_t *>(buffer));
            records.back().push_back(value);
        }
    }
    DMDBClose(db);
    return records;
}

void MakeDatabase(const std::string &dmPath, const std::vector<FieldSpec> &fields, const Rows &records)
{
    std::vector<DMField> table;
    for (const FieldSpec &spec : fields)
        table.push_back(ToDMField(spec));
    ASSERT_EQ(DMDBCreate(dmPath.c_str(), table.data(), WORD(table.size())), 0);
    DMCS *db = DMDBOpen(dmPath.c_str());
    ASSERT_NE(db, nullptr);
    for (const std::vector<std::string> &record : records) {
        ASSERT_GE(DMAppend(db), 0);
        // A record may be shorter than the field list; fields past its end or given as "-" are not
        // written. It must not be longer, as fields[f] is not checked.
        for (WORD f = 0; f < record.size(); ++f) {
            if (record[f] == "-")
                continue;
            if (!IsNumber(fields[f].type)) {
                ASSERT_GE(DMWrite(db, f, record[f].data(), DWORD(record[f].size())), 0);
            } else if (fields[f].length == 2 || fields[f].type <= DM_FIELD_TYPE_SHORT) {
                uint16_t value = uint16_t(std::stoul(record[f]));
                ASSERT_GE(DMWrite(db, f, &value, 2), 0);
            } else {
                uint32_t value = uint32_t(std::stoul(record[f]));
                ASSERT_GE(DMWrite(db, f, &value, 4), 0);
            }
        }
        ASSERT_GE(DMFlush(db), 0);
    }
    ASSERT_EQ(DMDBClose(db), 0);
}

namespace {

// Runs Debian's own interpreter on a script; its standard output.
QByteArray RunPython(const char *script, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess python;
    python.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
    // This function returns a value, so ASSERT macros cannot be used; GoogleTest turns the
    // exception into a test failure.
    if (!python.waitForStarted())
        throw std::runtime_error("/usr/bin/python3 does not start");
    python.write(input);
    // json.load reads to the end of the input, which comes only with this close.
    python.closeWriteChannel();
    python.waitForFinished(60000);
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        throw std::runtime_error("python failed: " + python.readAllStandardError().toStdString());
    return python.readAllStandardOutput();
}

// Bytes travel as Latin-1 code points in JSON, so every byte stays itself.
QJsonArray ToJson(const Rows &rows)
{
    QJsonArray array;
    for (const std::vector<std::string> &row : rows) {
        QJsonArray cells;
        // Byte 0xC4 becomes U+00C4, and the script's latin-1 file turns it back into 0xC4. The
        // size is passed so that a zero byte does not end the cell.
        for (const std::string &cell : row)
            cells.append(QString::fromLatin1(cell.data(), qsizetype(cell.size())));
        array.append(cells);
    }
    return array;
}

Rows FromJson(const QJsonArray &array)
{
    Rows rows;
    for (const QJsonValue &row : array) {
        rows.emplace_back();
        for (const QJsonValue &cell : row.toArray())
            rows.back().push_back(cell.toString().toLatin1().toStdString());
    }
    return rows;
}

} // namespace

Rows PythonReadsCsv(const std::filesystem::path &file, char delimiter)
{
    // newline='' hands line ends to the csv module unchanged, also those inside quoted cells.
    // json.dumps escapes all but ASCII, so the output does not depend on the locale.
    const char *script = "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='latin-1') as f:\n"
                         "    rows = list(csv.reader(f, delimiter=sys.argv[2]))\n"
                         "print(json.dumps(rows))\n";
    QByteArray out = RunPython(script, {QString::fromStdString(file.string()), QString(QChar(delimiter))});
    return FromJson(QJsonDocument::fromJson(out).array());
}

void PythonWritesCsv(const std::filesystem::path &file, const Rows &rows, char delimiter)
{
    // The rows come on standard input, as arguments are limited in length. newline='' keeps the
    // writer's CR LF from being translated.
    const char *script = "import csv, json, sys\n"
                         "rows = json.load(sys.stdin)\n"
                         "with open(sys.argv[1], 'w', newline='', encoding='latin-1') as f:\n"
                         "    csv.writer(f, delimiter=sys.argv[2]).writerows(rows)\n";
    RunPython(script, {QString::fromStdString(file.string()), QString(QChar(delimiter))},
              QJsonDocument(ToJson(rows)).toJson());
}

KestrineTest::KestrineTest() { DMInitial(); }

// This body runs before the member folder is destroyed, so the engine stops before its files are
// removed.
KestrineTest::~KestrineTest() { DMTerminate(); }
