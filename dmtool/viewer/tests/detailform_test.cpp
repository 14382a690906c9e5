// The Detail window driven as a person would: the field list, the "C
// Structure" text in its memo window, and the DMI file written through the
// save dialog.
#include "dmtool/viewer/DetailForm.h"
#include "dmtool/viewer/ShowMemoForm.h"
#include "dmtool/viewer/tests/WindowTestSupport.h"
#include "testsupport/FileBytes.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTreeWidget>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Reads the field list back as it stands, one string list per row with a text for every column, so
// that a test can compare the whole table at once.
QList<QStringList> FieldRows(TDetailForm *detail)
{
    QList<QStringList> rows;
    QTreeWidget *list = Control<QTreeWidget>(detail, "ListView");
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QStringList row;
        for (int c = 0; c < list->columnCount(); ++c)
            row << list->topLevelItem(r)->text(c);
        rows << row;
    }
    return rows;
}

class DetailFormTest : public ViewerWindowTest {
protected:
    void SetUp() override
    {
        // The base class has to go first: it makes the main window whose open button Open clicks.
        ViewerWindowTest::SetUp();
        db = CreateDatabase(folder, "Memo.dm", IdAndTextFields(), {{U32(1), Str("first")}, {U32(2), Str("second")}});
        Open(db);
    }

    // Opens Detail; act runs on it while it is up, then it is closed.
    void WithDetail(const std::function<void(TDetailForm *)> &act)
    {
        // The driver lives only until this method returns, so Detail has to open, run act and
        // close within the click on DetailBtn. What act captures by reference therefore stays
        // valid.
        DialogDriver driver;
        driver.When<TDetailForm>([act](TDetailForm *detail) {
            act(detail);
            Click(detail, "CloseBtn");
        });
        Click(form.get(), "DetailBtn");
    }

    std::string db;
};

TEST_F(DetailFormTest, ListsTheFieldsNumberedFromZero)
{
    const QList<QStringList> fields = {{"0", "UNIQUEID", "DM_FIELD_TYPE_ULONG", "4"},
                                       {"1", "TEXT", "DM_FIELD_TYPE_CHAR", "100"}};
    // The second round would find four rows instead of two if the rows of the first were still in
    // the list.
    for (int time = 0; time < 2; ++time)
        WithDetail([&](TDetailForm *detail) {
            EXPECT_EQ(detail->windowTitle(), "Detail");
            EXPECT_EQ(detail->DMPathname, QString::fromStdString(db));
            QTreeWidget *list = Control<QTreeWidget>(detail, "ListView");
            EXPECT_EQ(list->headerItem()->text(0), "Field");
            EXPECT_EQ(list->headerItem()->text(3), "Length");
            EXPECT_EQ(FieldRows(detail), fields);
            EXPECT_EQ(list->columnWidth(0), 40);
            EXPECT_EQ(list->columnWidth(1), 150);
            EXPECT_EQ(list->columnWidth(2), 200);
            // At the form's own size the columns fit without sideways scrolling.
            EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
        });
    // Closing empties the list for the next time.
    EXPECT_EQ(Control<QTreeWidget>(form->DetailForm, "ListView")->topLevelItemCount(), 0);
}

TEST_F(DetailFormTest, CStructureIsShownInTheMemoWindow)
{
    WithDetail([](TDetailForm *detail) {
        // The memo window opens from a click made while Detail is still up, so it needs a driver
        // of its own, set up before that click.
        DialogDriver memo;
        memo.When<TShowMemoForm>([](TShowMemoForm *shown) {
            EXPECT_EQ(shown->windowTitle(), "ShowMemoForm");
            QPlainTextEdit *text = Control<QPlainTextEdit>(shown, "Memo");
            EXPECT_TRUE(text->isReadOnly());
            // The memo asks for the system's fixed-pitch font; whichever font
            // the machine gives for it, a narrow letter is as wide as a wide one.
            EXPECT_EQ(text->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));
            const QFontMetrics metrics(text->font());
            EXPECT_EQ(metrics.horizontalAdvance('i'), metrics.horizontalAdvance('W'));
            // Types start in one column, set by the longest name. UNIQUEID takes 4 blanks, 8
            // letters, 2 quotes, a comma and a blank, 16 characters in all; TEXT gets 5 blanks
            // after its comma to reach the same 16.
            EXPECT_EQ(text->toPlainText(), "DMField DMFieldA[] = {\n"
                                           "    \"UNIQUEID\", DM_FIELD_TYPE_ULONG,  4,\n"
                                           "    \"TEXT\",     DM_FIELD_TYPE_CHAR,   100,\n"
                                           "};");
            shown->close();
        });
        Click(detail, "ExportCStructureBtn");
    });
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DetailFormTest, DMIExportWritesTheHeaderAndFieldTable)
{
    const std::string target = folder.file("Memo.dmi");
    // The old target is longer than the export, so bytes left over from it would show in the
    // comparison below.
    WriteFile(target, std::string(1000, 'z'));
    WithDetail([&](TDetailForm *detail) {
        // The answer is queued before the click, since the save dialog asks for it during the
        // click.
        script.AnswerPath(QString::fromStdString(target));
        Click(detail, "ExportDMIBtn");
    });
    const std::vector<uint8_t> dm = ReadBytes(db);
    // 96 bytes are a 32-byte header and two field entries of 32 bytes each.
    EXPECT_EQ(ReadBytes(target), std::vector<uint8_t>(dm.begin(), dm.begin() + 96));
    EXPECT_TRUE(Messages().empty());
    // SetUp has already gone through the open dialog, so the save dialog is the last one in the
    // script's record, not the first.
    const ShownDialog &save = script.Shown().back();
    EXPECT_EQ(save.kind, DialogKind::SaveFile);
    EXPECT_TRUE(save.filter.contains("*.dmi")) << save.filter.toStdString();
}

TEST_F(DetailFormTest, CancelledSaveWritesNothing)
{
    WithDetail([&](TDetailForm *detail) {
        // An empty path stands for a cancelled dialog.
        script.AnswerPath({});
        Click(detail, "ExportDMIBtn");
    });
    // Memo.dat is there from the start, made along with Memo.dm; a third name would be an export
    // written in spite of the cancel.
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"Memo.dat", "Memo.dm"}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(DetailFormTest, ExportsOfADatabaseDamagedMeanwhileReportItAndKeepTheTarget)
{
    const std::string target = folder.file("Old.dmi");
    WriteFile(target, "kept");
    WithDetail([&](TDetailForm *detail) {
        // The damage comes after Detail has opened, so the fields were still readable then. Each
        // export has to notice it by going back to the file, which gives one message box per
        // button.
        WriteFile(db, "damaged");
        script.AnswerPath(QString::fromStdString(target));
        Click(detail, "ExportDMIBtn");
        Click(detail, "ExportCStructureBtn");
    });
    ASSERT_EQ(Messages().size(), 2u);
    for (const ShownDialog &box : Messages()) {
        EXPECT_EQ(box.text, "Error when open " + QString::fromStdString(db));
        EXPECT_EQ(box.caption, "ERROR");
        EXPECT_EQ(box.icon, MessageIcon::Warning);
    }
    EXPECT_EQ(ReadFile(target), "kept");
}

TEST_F(DetailFormTest, TargetThatCannotBeCreatedIsReported)
{
    const std::string target = folder.file("missing/x.dmi");
    WithDetail([&](TDetailForm *detail) {
        script.AnswerPath(QString::fromStdString(target));
        Click(detail, "ExportDMIBtn");
    });
    ASSERT_EQ(Messages().size(), 1u);
    // The box names the target here, not the database as in the test before, so the user can tell
    // which of the two files failed.
    EXPECT_EQ(Messages()[0].text, "Error when open " + QString::fromStdString(target));
    EXPECT_EQ(Messages()[0].caption, "ERROR");
    // The export must not create the absent folder to make room for its file.
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(DetailFormTest, DamagedDatabaseOpensNoDetail)
{
    WriteFile(db, "damaged");
    Click(form.get(), "DetailBtn");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].text, "Error when open " + QString::fromStdString(db));
    // The main window holds its DetailForm even when it is not shown, so the test asks for
    // visibility and not for a null pointer.
    EXPECT_FALSE(form->DetailForm->isVisible());
}

TEST_F(DetailFormTest, UnknownTypeIsListedAsUnknown)
{
    std::vector<uint8_t> header = ReadBytes(db);
    // The sum skips the 32-byte header and the 32-byte entry of field 0, then goes 29 bytes into
    // field 1's entry: byte 93 of the file. No field type has the code 9.
    header.at(32 + 32 + 29) = 9; // type code of field 1
    WriteBytes(db, header);
    WithDetail([](TDetailForm *detail) {
        // The file was changed after the main window opened it, so "unknown" also shows that
        // Detail reads the fields afresh. The name and length beside the changed byte stay as they
        // were.
        EXPECT_EQ(FieldRows(detail)[1], (QStringList{"1", "TEXT", "unknown", "100"}));
    });
}

} // namespace
