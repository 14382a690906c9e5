// The field table of a loaded text file.
#include "dmtool/builder/sourcefile.h"

#include "dmtool/builder/textformat.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

// Types, lengths and names of an existing database's fields. A column the
// database does not have keeps its name and type and gets length 0, as the
// engine gives it; all of them when the database cannot be opened.
void TakeFieldsOfDatabase(WizardApp &app, const std::string &dmPath)
{
    // If the open fails, db is null, yet the loop still runs: it sets each field's length to 0 and
    // leaves the names and types taken from the header.
    DMCS *db = DMDBOpen(dmPath.c_str());
    for (int k = 0; k < app.FieldCount; ++k) {
        DMField &field = app.FieldTable[k];
        field.wFieldLength = 0;
        if (!db)
            continue;
        DMGetFieldType(db, WORD(k), &field.bFieldType);
        field.wFieldLength = DMGetFieldLength(db, WORD(k));
        DMGetFieldName(db, WORD(k), field.szFieldName);
    }
    if (db)
        DMDBClose(db);
}

} // namespace

bool LoadSourceFile(WizardApp &app, const std::string &path, StepView &view)
{
    TextReader file;
    if (!file.Open(path))
        return false;
    int columns = CountTextFields(file, app.Delimiter);
    if (columns > MaxColumns) {
        view.Message(IdsTooManyFields, MaxColumns);
        // Cutting the count here bounds the table; InitFieldTable still reads the whole header and
        // drops the names past FieldCount.
        columns = MaxColumns;
    }
    if (!app.AllocFieldTable(columns))
        return false;
    InitFieldTable(file, app, DMPathOfSource(path), view);
    return true;
}

void InitFieldTable(TextReader &file, WizardApp &app, const std::string &dmPath, StepView &view)
{
    std::string text;
    int result;
    int k = 0;
    do {
        result = ReadTextField(file, text, app.Delimiter);
        if (k < app.FieldCount) {
            DMField &field = app.FieldTable[k];
            // memcpy adds no zero byte, so the array is cleared first; a name longer than
            // DM_FIELD_NAME_SIZE loses its tail.
            std::memset(field.szFieldName, 0, sizeof field.szFieldName);
            std::memcpy(field.szFieldName, text.data(), std::min(text.size(), size_t(DM_FIELD_NAME_SIZE)));
            field.bFieldType = DM_FIELD_TYPE_CHAR;
            field.wFieldLength = ProposedLength;
        }
        // k runs on past FieldCount so that the reader ends up behind the header, where the type
        // line is looked for.
        ++k;
    } while (result == TextFieldEnd);

    std::error_code error;
    // With the error_code overload a failed lookup counts as no database instead of throwing, and
    // the question is asked only when the file exists.
    if (std::filesystem::exists(dmPath, error) && view.Message(IdsUseExistingDM) == MessageAnswer::Yes) {
        TakeFieldsOfDatabase(app, dmPath);
        return;
    }

    result = ReadTextField(file, text, app.Delimiter);
    if (result == TextFileEnd || result == TextFormatError || result == TextOpenQuote || text.empty() ||
        text[0] != '~')
        return;
    text.erase(0, 1);
    // For the line ~2|4,5|12 with a comma as delimiter, field 0 gets "2|4" and field 1 gets
    // "5|12". Columns past the line's end keep CHAR and the proposed length.
    for (k = 0;; ++k) {
        if (k < app.FieldCount)
            ParseTypeSpec(text, app.FieldTable[k]);
        if (result != TextFieldEnd)
            break;
        result = ReadTextField(file, text, app.Delimiter);
        if (result == TextFileEnd || result == TextFormatError || result == TextOpenQuote)
            break;
    }
}
