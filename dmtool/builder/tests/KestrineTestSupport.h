// What the wizard's tests share: a StepView whose questions go to the
// dialog script, the rows of a list and of a stored database, a source file
// made of given bytes, and Debian's Python csv module as the other reader
// and writer of the text.
#ifndef DMTOOL_BUILDER_TESTS_KESTRINETESTSUPPORT_H
#define DMTOOL_BUILDER_TESTS_KESTRINETESTSUPPORT_H

#include "dmtool/builder/listtable.h"
#include "dmtool/builder/stepview.h"
#include "dmtool/builder/wizardapp.h"
#include "platform/dialogscript.h"
#include "testsupport/TempFolder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using Rows = std::vector<std::vector<std::string>>;

// Texts in test messages.
void PrintTo(const QString &text, std::ostream *out);

// Questions are answered by the DialogScript in force; progress is kept.
class ScriptedView : public StepView {
public:
    MessageAnswer Message(int id, int number = 0) override;
    void SetProgress(int percent) override { progress.push_back(percent); }

    std::vector<int> progress;
};

// The texts of the message boxes a script saw.
std::vector<QString> ShownTexts(const DialogScript &script);

// Cells of the list's rows, and its captions.
Rows ListRows(const ListTable &list);
std::vector<std::string> ListCaptions(const ListTable &list);

struct FieldSpec {
    std::string name;
    BYTE type;
    WORD length;
    bool operator==(const FieldSpec &) const = default;
};
std::ostream &operator<<(std::ostream &out, const FieldSpec &field);

std::vector<FieldSpec> FieldsOf(const WizardApp &app);
void SetFields(WizardApp &app, const std::vector<FieldSpec> &fields);

// A stored database: its fields, and per record each field's value as the
// engine gives it: numbers in decimal (unsigned), texts as their stored
// bytes with the zero byte, an absent value as "-".
std::vector<FieldSpec> StoredFields(const std::string &dmPath);
Rows StoredRecords(const std::string &dmPath);

// Makes a database of those fields holding the rows (same form as above).
void MakeDatabase(const std::string &dmPath, const std::vector<FieldSpec> &fields, const Rows &records);

// The rows Python's csv module reads from the file (bytes kept as they are).
Rows PythonReadsCsv(const std::filesystem::path &file, char delimiter);
// Python's csv module writes the rows into the file (CR LF line ends).
void PythonWritesCsv(const std::filesystem::path &file, const Rows &rows, char delimiter);

// Every test starts the engine and has a temporary folder.
class KestrineTest : public ::testing::Test {
protected:
    KestrineTest();
    ~KestrineTest() override;

    TempFolder folder;
};

#endif
