// Preview, build, load and transfer.
#include "dmtool/builder/buildsteps.h"

#include "dmtool/builder/cellvalue.h"
#include "dmtool/builder/textfile.h"
#include "dmtool/builder/textformat.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Carries out the wizard's work between text files, DM databases and the page's list. A build
// reads the source field by field, stores each cell through StoreCell and keeps or drops the whole
// record at the end of its line. Loading goes the other way, into a list that TransferToText later
// writes without opening the database again. The steps share no state of their own: paths, fields,
// list and view come in as arguments.
std::string_view FieldName(const char *name) { return std::string_view(name, strnlen(name, DM_FIELD_NAME_SIZE + 1)); }

// Numeric columns (codes below 5) are centred.
bool CentredType(BYTE type) { return type < 5; }

// Whole percent, rounded down: 1 of 3 gives 33. A length of zero counts as finished, which also
// avoids a division by zero.
int Percent(int64_t part, int64_t whole) { return whole > 0 ? int(part * 100 / whole) : 100; }

// A source the build would delete: the database itself or its data file.
bool IsPartOfDatabase(const std::string &sourcePath, const std::string &dmPath)
{
    // The comparison is by file, not by spelling, so another path to the same file matches too.
    // With an error code passed in, a file that does not exist yields false instead of an
    // exception.
    std::error_code error;
    return fs::equivalent(sourcePath, dmPath, error) || fs::equivalent(sourcePath, DataPathOfDatabase(dmPath), error);
}

// Writes cell k of the record being built and shows it in the row. A text
// longer than its field asks text 118 first: Yes cuts it, No or Cancel is
// the answer given back and nothing is written. False in *written when the
// engine failed.
MessageAnswer StoreCell(DMCS *db, const DMField &field, WORD k, std::string &text, ListTable &list, int row,
                        StepView &view, bool *written)
{
    *written = true;
    switch (KindOfType(field.bFieldType)) {
    case CellKind::Number: {
        // The list shows the number as converted for the field, not the source text: 70000 in a
        // USHORT field is stored and shown as 4464.
        uint32_t value = CellNumber(field.bFieldType, text);
        *written = WriteNumber(db, k, field.bFieldType, value) >= 0;
        list.SetCell(row, k, NumberText(field.bFieldType, value));
        break;
    }
    case CellKind::Text:
        // The closing zero byte counts towards the field length. A field of length 10 takes 9
        // characters; a text of 10 needs 11 bytes and raises the question, and Yes cuts it to 9. A
        // length of 0 cuts the text to nothing.
        if (text.size() + 1 > field.wFieldLength) {
            MessageAnswer answer = view.Message(IdsItemTooLong);
            if (answer != MessageAnswer::Yes)
                return answer;
            text.resize(field.wFieldLength > 0 ? field.wFieldLength - 1u : 0u);
        }
        *written = WriteText(db, k, text) >= 0;
        list.SetCell(row, k, text);
        break;
    case CellKind::None:
        // Nothing is written for such a type, yet it counts as success, so the rest of the record
        // is still stored.
        break;
    }
    return MessageAnswer::Yes;
}

} // namespace

DMCS *CreateTargetDatabase(const std::string &dmPath, const WizardApp &app)
{
    std::error_code error;
    // Either file alone is enough to call for the deletion, so a data file left without its
    // database is covered too.
    if (fs::exists(dmPath, error) || fs::exists(DataPathOfDatabase(dmPath), error))
        DMDBDelete(dmPath.c_str());
    if (DMDBCreate(dmPath.c_str(), app.FieldTable.get(), WORD(app.FieldCount)) < 0)
        return nullptr;
    return DMDBOpen(dmPath.c_str());
}

void PreviewSource(const WizardApp &app, ListTable &list)
{
    ListFill fill(list);
    list.Clear();
    for (int k = 0; k < app.FieldCount; ++k)
        list.AddColumn(FieldName(app.FieldTable[k].szFieldName), CentredType(app.FieldTable[k].bFieldType));

    TextReader source;
    // On failure the list keeps the columns just added and has no rows.
    if (!source.Open(app.SourcePath) || !SkipHeaderLines(source, app.Delimiter))
        return;
    std::string text;
    for (int line = 0; line < PreviewLines && !source.AtEnd(); ++line) {
        int row = list.AddRow();
        int result;
        // Runs on past the last defined field, because the whole line must be consumed before the
        // next row can start; the surplus cells are read but not shown.
        for (int k = 0;; ++k) {
            result = ReadTextField(source, text, app.Delimiter);
            if (result == TextFormatError) {
                // The cells read before the error stay in the row, and the next row begins on a
                // fresh line.
                result = SkipRestOfLine(source, app.Delimiter);
                break;
            }
            if (k < app.FieldCount)
                list.SetCell(row, k, text);
            if (result != TextFieldEnd)
                break;
        }
        // After an open quote or the end of the file there is no further line to show. The result
        // may also come from SkipRestOfLine.
        if (result == TextFileEnd || result == TextOpenQuote)
            break;
    }
}

int BuildDatabase(const WizardApp &app, ListTable &list, StepView &view)
{
    TextReader source;
    if (!source.Open(app.SourcePath))
        return StepFailed;
    const std::string dmPath = DMPathOfSource(app.SourcePath);
    // Must come before CreateTargetDatabase, which deletes an existing database and would take the
    // source with it.
    if (IsPartOfDatabase(app.SourcePath, dmPath))
        return StepFailed;
    // The header lines are read first, so that a failure can name them.
    HeaderLines header;
    const bool recordsFollow = SkipHeaderLines(source, app.Delimiter, &header);
    // Created before recordsFollow is looked at, so fields the engine refuses are reported ahead
    // of missing records.
    DMCS *db = CreateTargetDatabase(dmPath, app);
    if (!db) {
        if (DMGetLastError() == DMERR_BAD_FIELD || DMGetLastError() == DMERR_BAD_PARAM)
            view.Message(IdsBadFields, header.fieldsLine);
        return StepFailed;
    }
    if (!recordsFollow) {
        DMDBClose(db);
        if (header.stopResult == TextOpenQuote)
            view.Message(IdsOpenQuote, header.stopLine);
        else if (header.stopResult == TextFormatError)
            view.Message(IdsLineFormat, header.stopLine);
        else
            view.Message(IdsNoRecordLine, std::min(header.stopLine, header.fieldsLine));
        return StepFailed;
    }

    ListFill fill(list);
    list.ClearRows();
    bool stopped = false;
    int rows = 0;
    std::string text;
    // A line is only begun while text is left, so a database of 65,535
    // records is not refused a record for the end of its file.
    while (!stopped && !source.AtEnd()) {
        // Kept as a position; it is turned into a line number only if a message needs one.
        const int64_t lineStart = source.Position();
        int row = list.AddRow();
        // The record is begun before its cells are read, so every way out of the line below must
        // end in DMFlush or DMDelete.
        if (DMAppend(db) < 0) { // full
            list.RemoveRow(row);
            view.Message(IdsDatabaseFull, LineAt(source, lineStart));
            stopped = true;
            break;
        }
        MessageAnswer answer = MessageAnswer::Yes;
        bool written = true;
        bool singleEmpty = false;
        int64_t fieldStart = lineStart;
        int result;
        // Cells beyond FieldCount are read to reach the end of the line but not stored. A line
        // with fewer cells leaves its remaining fields unwritten.
        for (int k = 0;; ++k) {
            fieldStart = source.Position();
            result = ReadTextField(source, text, app.Delimiter);
            if (result == TextFormatError || result == TextOpenQuote)
                break;
            // True only when the first cell is empty and also ends the line. A line holding just a
            // delimiter has two empty cells and is kept as a record.
            if (k == 0)
                singleEmpty = result != TextFieldEnd && text.empty();
            if (k < app.FieldCount)
                answer = StoreCell(db, app.FieldTable[k], WORD(k), text, list, row, view, &written);
            // Leaving early on an answer or an engine failure can leave part of the line unread;
            // the result still says TextFieldEnd then.
            if (result != TextFieldEnd || answer != MessageAnswer::Yes || !written)
                break;
        }

        // Only an empty line (one empty field) adds no record: a one-column
        // line of 0 is a record like any other.
        bool keep = result != TextFormatError && result != TextOpenQuote && answer == MessageAnswer::Yes &&
                    written && !singleEmpty;
        if (keep) {
            // Only a flushed record is counted.
            if (DMFlush(db) < 0)
                stopped = true;
            else
                ++rows;
        } else {
            DMDelete(db); // drops the record begun by DMAppend
            list.RemoveRow(row);
        }
        // Checked first: an engine failure ends the build without a question about the line.
        if (!written) {
            stopped = true;
        } else if (result == TextOpenQuote) {
            // The rest of the text went into that one item: nothing more can be read.
            view.Message(IdsOpenQuote, LineAt(source, fieldStart));
            stopped = true;
        } else if (result == TextFormatError) {
            // Yes gives up this line only. The result of the skip replaces the error, so the check
            // for the end of the file below still works.
            if (view.Message(IdsFormatError) == MessageAnswer::Yes)
                result = SkipRestOfLine(source, app.Delimiter);
            else
                stopped = true;
        } else if (answer == MessageAnswer::Cancel) {
            // Cancel ends the build, whereas No gives up just this record.
            stopped = true;
        } else if (answer == MessageAnswer::No && result == TextFieldEnd) {
            // Needed only if the refused cell was not the last of its line. After a last cell the
            // reader is already past the line, and skipping would lose the next one.
            result = SkipRestOfLine(source, app.Delimiter);
        }
        view.SetProgress(Percent(source.Position(), source.Length()));
        if (result == TextFileEnd)
            break;
    }
    // The database is closed first in every case. A failed close or a read error in the source
    // turns even a completed run into StepFailed.
    if (DMDBClose(db) < 0 || source.Failed())
        stopped = true;
    return stopped ? StepFailed : rows;
}

bool LoadDatabaseIntoList(const std::string &dmPath, ListTable &list, StepView &view)
{
    ListFill fill(list);
    list.Clear();
    DMCS *db = DMDBOpen(dmPath.c_str());
    if (!db)
        return false;
    const WORD fields = DMGetFieldCount(db);
    // A type the engine does not supply stays 0xFF, which is not below 5, so its column is not
    // centred.
    std::vector<BYTE> types(fields, 0xFF);
    WORD longest = 0;
    for (WORD f = 0; f < fields; ++f) {
        // Zeroed and one byte longer than the longest name, so a name of full length still ends in
        // a zero byte.
        char name[DM_FIELD_NAME_SIZE + 1] = {};
        DMGetFieldName(db, f, name);
        DMGetFieldType(db, f, &types[f]);
        list.AddColumn(FieldName(name), CentredType(types[f]));
        longest = std::max(longest, DMGetFieldLength(db, f));
    }
    // At least 4 bytes for a long number, plus one that StoredCellText uses for its closing zero:
    // a longest field of 10 gives 11.
    std::vector<char> buffer(std::max<size_t>(longest, 4) + 1);
    const WORD records = DMGetRecordCount(db);
    list.ReserveRows(records);
    std::string text;
    bool read = true;
    // The count is a WORD too, so the index stops at 65535 at the latest and does not wrap.
    for (WORD i = 0; i < records; ++i) {
        if (DMSeek(db, i, DMSEEK_SET) < 0) {
            read = false;
            break;
        }
        int row = list.AddRow();
        for (WORD f = 0; f < fields; ++f)
            if (StoredCellText(db, f, types[f], buffer, text))
                list.SetCell(row, f, text);
        view.SetProgress(Percent(i, records));
    }
    view.SetProgress(0);
    DMDBClose(db);
    // A list cut short by a failed seek is emptied, so it cannot pass for the whole database.
    if (!read)
        list.Clear();
    return read;
}

std::string TextPathOfDatabase(const std::string &dmPath, bool csv)
{
    // A name without an extension gets one added; otherwise only the last extension is replaced.
    return fs::path(dmPath).replace_extension(csv ? ".CSV" : ".TXT").string();
}

int TransferToText(const std::string &dmPath, bool csv, const ListTable &list, StepView &view)
{
    const char delimiter = csv ? ',' : '\t';
    TextWriter out;
    // Failure to create and failure to commit both fall through to the one message at the end.
    if (out.Create(TextPathOfDatabase(dmPath, csv))) {
        std::string line;
        for (int c = 0; c < list.ColumnCount(); ++c) {
            if (c > 0)
                line.push_back(delimiter);
            AppendTextCell(line, std::string_view(list.Caption(c)).substr(0, DM_FIELD_NAME_SIZE), delimiter);
        }
        line.push_back('\n');
        out.Put(line);
        const int rows = list.RowCount();
        for (int r = 0; r < rows; ++r) {
            line.clear();
            for (int c = 0; c < list.ColumnCount(); ++c) {
                if (c > 0)
                    line.push_back(delimiter);
                AppendTextCell(line, list.Cell(r, c), delimiter);
            }
            line.push_back('\n');
            out.Put(line);
            // The last row still reports less than 100, for example 75 for the last of 4, so the
            // full value is set after the loop.
            view.SetProgress(Percent(r, rows));
        }
        view.SetProgress(100);
        // The count leaves out the caption line; an empty list gives 0, which is a success and not
        // StepFailed.
        if (out.Commit())
            return rows;
    }
    view.Message(IdsCannotOpenDestination);
    return StepFailed;
}
