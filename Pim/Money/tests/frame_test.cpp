// The expense frame in the desktop's window: its default files, the
// category and type filters, the orders, the remark, the widths, and files
// changed or deleted by the sync program while the module is shown.
#include "Pim/Money/PIMMoney.h"

#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Data/TypeLists.h"
#include "Pim/Frame/PanelSplitter.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "Pim/Main/tests/LorvaneFixture.h"
#include "platform/codepage.h"
#include "testsupport/FileBytes.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// Each test seeds a Money folder with records, opens the expense module in the desktop's window,
// works it through its boxes, buttons and column headers, and compares what it shows with literal
// texts. An Expense is one record as a test writes it; StoreExpenses turns it into field bytes and
// MoneyFrameTest's helpers read the list back. Files are mostly prepared before Open, since
// entering the module fills the list and writes missing defaults. The helpers go through the frame
// pointer that Open sets, so Open comes first. Leave makes the frame store its widths.
struct Expense {
    uint32_t id;
    // Seconds since 1970 in UTC, shown as a day in UTC+8; may be negative.
    int32_t date;
    // Slot number in the expense type list; 3 shows as 公车 with the default list.
    uint8_t type;
    uint8_t payment;
    uint8_t currency;
    // "1F4" stands for 500 whole units, because the digits are base 16.
    std::string whole;       // AMOUNT_I, hexadecimal digits
    // Decimal digits, so "5" means five hundredths (.05), not .50.
    std::string hundredths;  // AMOUNT_M
    std::string place;       // code page 936
    std::string remark;
    // Category id, matched with the group table; 1 shows as 未定义 and 2 as 纽约 with the default
    // table.
    uint16_t group;
};

class MoneyFrameTest : public LorvaneFixture {
protected:
    fs::path Folder() const { return data / "bob" / "Money"; }
    fs::path File(const std::string &name) const { return Folder() / name; }

    // Appends expenses to Money.dm as the sync program would.
    void StoreExpenses(const std::vector<Expense> &expenses)
    {
        // The number in each pair is the field's index in the table, and the size given to
        // TextBytes is that field's width. Both have to agree with the layout behind MoneyDMField.
        std::vector<std::vector<FieldBytes>> records;
        for (const Expense &e : expenses)
            records.push_back({{0, NumberBytes(e.id)},
                               {1, NumberBytes(e.date)},
                               {2, NumberBytes(e.type)},
                               {3, NumberBytes(e.payment)},
                               {4, NumberBytes(e.currency)},
                               {5, TextBytes(e.whole, 6)},
                               {6, TextBytes(e.hundredths, 2)},
                               {7, TextBytes(e.place, 17)},
                               {8, TextBytes(e.remark, 4096)},
                               {9, NumberBytes(e.group)}});
        AppendRecords(File("Money.dm"), MoneyDMField, records);
    }

    // Opens the desktop on the expense module and keeps its frame for the other helpers. Files
    // that should count at the first entry must be in place before this call.
    TMoney &Open()
    {
        frame = qobject_cast<TMoney *>(OpenForm(PIM_MONEY).Frame(PIM_MONEY));
        EXPECT_NE(frame, nullptr);
        return *frame;
    }
    // Switching to the notes ends the expense module, which is the moment Size.dat is written.
    void Leave() { form->SelectModule(PIM_NOTE); }

    std::vector<std::string> Rows() const { return ListRows(frame->MoneyView); }
    // One column of every row.
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> cells;
        for (int i = 0; i < frame->MoneyView->model()->rowCount(); ++i)
            cells.push_back(frame->MoneyView->model()->index(i, column).data().toString().toStdString());
        return cells;
    }
    // findText gives the first entry with that text and -1 when there is none, so categories
    // sharing a name have to be picked by index instead.
    int EntryOf(TSlotComboBox *box, const QString &text) const { return box->findText(text); }
    void PickCategory(const QString &name) { PickEntry(frame->MoneyGroupBox, EntryOf(frame->MoneyGroupBox, name)); }
    void PickType(const QString &name) { PickEntry(frame->ComboBox1, EntryOf(frame->ComboBox1, name)); }
    void Press(int row) { PressRow(frame->MoneyView, row); }
    QString Memo() const { return frame->MoneyShowMemo->toPlainText(); }

    TMoney *frame = nullptr;
};

// With no folder at all, entering the module creates the four default files but no expense table.
// 800 bytes are 40 type slots of 20 bytes, and the type box offers 39 entries because slot 0 is
// left out.
TEST_F(MoneyFrameTest, FirstEntryWritesTheDefaultListsAndShowsNothing)
{
    ASSERT_FALSE(fs::exists(Folder()));
    TMoney &money = Open();
    EXPECT_EQ(fs::file_size(File(CUS_TYPE_FILE_NAME)), 800u);
    EXPECT_EQ(fs::file_size(File(PAY_TYPE_FILE_NAME)), 280u);
    EXPECT_EQ(fs::file_size(File(CURRENCY_FILE_NAME)), 1216u);
    EXPECT_EQ(fs::file_size(File(GROUP_FILE_NAME)), 5120u);
    EXPECT_FALSE(fs::exists(File("Money.dm")));
    EXPECT_EQ(money.MoneyView->model()->rowCount(), 0);
    EXPECT_TRUE(money.Label4->text().isEmpty());
    // The entries don't follow the ids: 纽约 is category 2 in these tests, yet stands behind 巴黎 and
    // 北京.
    EXPECT_EQ(BoxTexts(money.MoneyGroupBox),
              (std::vector<std::string>{"全部", "巴黎", "北京", "纽约", "台北", "新加坡", "未定义"}));
    EXPECT_EQ(money.MoneyGroupBox->currentIndex(), 0);
    EXPECT_EQ(money.ComboBox1->count(), 39);
    EXPECT_EQ(money.ComboBox1->itemText(0), "机票");
    // No type is chosen at entry, which means no type filter, whereas the category box starts on
    // 全部.
    EXPECT_EQ(money.ComboBox1->currentIndex(), -1);
    EXPECT_EQ(money.MoneyStaticText->text(), "开销");
    EXPECT_EQ(money.Button3->text(), "显示全部");
    EXPECT_EQ(money.Label7->text(), "过滤");
    EXPECT_EQ(money.MoneyView->model()->headerData(2, Qt::Horizontal).toString(), "付款方式");
    for (QAction *action : {money.New, money.Edit, money.Delete, form->New, form->Edit, form->Delete})
        EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
    EXPECT_EQ(money.Delete->text(), "删除");

    // A press outside the rows and a column click must both cope with an empty list.
    Press(-1);
    money.MoneyViewColumnClick(3);
    EXPECT_EQ(money.MoneyView->model()->rowCount(), 0);
    Leave();
    // Eight 32-bit little-endian numbers: the seven column widths, then 185 for the splitter's
    // panel.
    EXPECT_EQ(ReadBytes(File(SIZE_FILE_NAME)), LE32Bytes({90, 70, 80, 80, 80, 75, 50, 185}));
    EXPECT_TRUE(Assertions().empty());
}

class TwoExpensesTest : public MoneyFrameTest {
protected:
    // The record stored second is one second older than the first, so a list in stored order would
    // fail the date checks. That second also crosses midnight in UTC+8, which puts the two on
    // different days.
    void SetUp() override
    {
        StoreExpenses({{1, 1078588800, 1, 2, 32, "1F4", "5", "Taipei", "", 2},
                       {2, 1078588799, 3, 1, 0, "10", "50", "X", "a\nb", 1}});
        Open();
    }
};

TEST_F(TwoExpensesTest, AllExpensesByDateWithTheirNames)
{
    // The first row is record 2: hexadecimal 10 is 16, giving 16.50, and currency 0 has no symbol,
    // so its cell is empty. In the second, 1F4 with "5" gives 500.05.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2004/03/06|公车|AE 卡|16.50||未定义|X",
                                                "2004/03/07|机票|现金|500.05|NT$|纽约|Taipei"}));
    EXPECT_EQ(frame->Label4->text(), "全部 : 2 笔记录");
    // The index built for the fill must be gone once the list is shown.
    EXPECT_FALSE(fs::exists(File("Money.Ndx")));
    EXPECT_TRUE(Assertions().empty());
}

TEST_F(TwoExpensesTest, CategoryFilterRemarkAndShowAll)
{
    PickCategory("未定义");
    EXPECT_EQ(Column(6), std::vector<std::string>{"X"});
    EXPECT_EQ(frame->Label4->text(), "全部 : 1 笔记录");
    Press(0);
    EXPECT_EQ(Memo(), "a\nb");
    // The remark of X survives this refill, in which X is still listed at row 0.
    PickCategory("全部");
    EXPECT_EQ(Column(6), (std::vector<std::string>{"X", "Taipei"}));
    EXPECT_EQ(Memo(), "a\nb");
    Press(1);
    // An empty remark is shown as a fixed text, which tells it apart from the blank memo when no
    // row is pressed.
    EXPECT_EQ(Memo(), "没有备注");
    PickCategory("纽约");
    EXPECT_EQ(Column(6), std::vector<std::string>{"Taipei"});
    // Row 1 was pressed and the new list has a single row, so the memo is emptied.
    EXPECT_TRUE(Memo().isEmpty());
    PickCategory("北京");
    EXPECT_TRUE(Rows().empty());
    // A category without expenses still gets a count of 0; the caption goes blank only when the
    // table itself is gone.
    EXPECT_EQ(frame->Label4->text(), "全部 : 0 笔记录");
    EXPECT_FALSE(fs::exists(File("Money.Ndx")));
    EXPECT_TRUE(Assertions().empty());
}

// The type names are read again at a refill, so deleting the lists blanks those two columns at the
// next column click. Currency and category names stay. Entering the module again writes the
// missing defaults, and the names return.
TEST_F(TwoExpensesTest, DeletedTypeListsGiveEmptyNamesUntilTheNextEntry)
{
    fs::remove(File(CUS_TYPE_FILE_NAME));
    fs::remove(File(PAY_TYPE_FILE_NAME));
    frame->MoneyViewColumnClick(0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"2004/03/06|||16.50||未定义|X", "2004/03/07|||500.05|NT$|纽约|Taipei"}));
    EXPECT_TRUE(Assertions().empty());
    Leave();
    form->SelectModule(PIM_MONEY);
    EXPECT_EQ(fs::file_size(File(CUS_TYPE_FILE_NAME)), 800u);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"公车", "机票"}));
}

TEST_F(TwoExpensesTest, ATableRemovedWhileShownLeavesNoRowsAndNoCount)
{
    // Both files of the table go, so that 显示全部 finds nothing to open. It must clear the rows and
    // the caption without creating the table anew.
    fs::remove(File("Money.dm"));
    fs::remove(File("Money.dat"));
    QTest::mouseClick(frame->Button3, Qt::LeftButton);
    EXPECT_TRUE(Rows().empty());
    EXPECT_TRUE(frame->Label4->text().isEmpty());
    EXPECT_FALSE(fs::exists(File("Money.dm")));
    EXPECT_TRUE(Assertions().empty());
}

// A list of 41 slots is 820 bytes, one slot more than the desktop's 40. Type 40 therefore shows no
// name and isn't offered in the box, while the renamed slot 3 is used. Leaving the module must
// keep all 820 bytes.
TEST_F(MoneyFrameTest, ListsOfTheSyncProgramAreReadAndNeverRewritten)
{
    // 41 slots: slot 40 named, slot 3 renamed.
    std::vector<TypeListSlot> types = SyncDefaultCusTypes();
    std::strcpy(types[3].szName, "Bus");
    std::strcpy(types[40].szName, "Forty");
    fs::create_directories(Folder());
    ASSERT_TRUE(WriteTypeList(File(CUS_TYPE_FILE_NAME), types));
    const std::vector<uint8_t> before = ReadBytes(File(CUS_TYPE_FILE_NAME));
    ASSERT_EQ(before.size(), 820u);
    StoreExpenses({{1, 0, 40, 1, 1, "1", "0", "p", "", 1}, {2, 1, 3, 1, 1, "2", "0", "q", "", 1}});
    TMoney &money = Open();
    EXPECT_EQ(Column(1), (std::vector<std::string>{"", "Bus"}));
    EXPECT_EQ(money.ComboBox1->findText("Forty"), -1);
    Leave();
    EXPECT_EQ(ReadBytes(File(CUS_TYPE_FILE_NAME)), before);
}

// Eight hours are 28800 seconds, so -28800 is midnight of 1970/01/01 and -28801 the last second of
// 1969. The records are stored newest first, and the negative dates must sort before 0.
TEST_F(MoneyFrameTest, DatesAreDaysInUTCPlusEight)
{
    StoreExpenses({{1, 1078588799, 1, 1, 1, "1", "0", "d", "", 1},
                   {2, 0, 1, 1, 1, "1", "0", "c", "", 1},
                   {3, -28800, 1, 1, 1, "1", "0", "b", "", 1},
                   {4, -28801, 1, 1, 1, "1", "0", "a", "", 1}});
    Open();
    EXPECT_EQ(Column(0), (std::vector<std::string>{"1969/12/31", "1970/01/01", "1970/01/01", "2004/03/06"}));
}

TEST_F(MoneyFrameTest, TypeFilterWithACategoryFilterAndColumnOrders)
{
    // Cus.typ with slot 5 empty.
    std::vector<TypeListSlot> types = DesktopDefaultCusTypes();
    // Without slot 5 the box skips an entry: 通讯费, id 6, stands at index 4. A filter going by index
    // plus one would list type 5.
    types[5] = {};
    fs::create_directories(Folder());
    ASSERT_TRUE(WriteTypeList(File(CUS_TYPE_FILE_NAME), types));
    StoreExpenses({{1, 400, 6, 1, 1, "A", "0", "a", "", 2},
                   {2, 300, 6, 1, 1, "2", "0", "b", "", 3},
                   {3, 200, 7, 1, 1, "1", "0", "c", "", 2},
                   {4, 100, 6, 1, 1, "10", "0", "d", "", 2},
                   {5, 500, 5, 1, 1, "3", "0", "e", "", 2}});
    TMoney &money = Open();
    EXPECT_EQ(money.ComboBox1->findText("衣服"), -1);
    PickType("通讯费");
    // All three expenses of type 6, by date 100, 300 and 400; picking category 2 next drops b,
    // which is in category 3.
    EXPECT_EQ(Column(6), (std::vector<std::string>{"d", "b", "a"}));
    PickCategory("纽约");  // slot 2
    EXPECT_EQ(Column(6), (std::vector<std::string>{"d", "a"}));
    // A column click keeps both filters; amounts order by their stored text.
    money.MoneyViewColumnClick(3);
    // "10" sorts before "A" as text, so 16.00 comes before 10.00.
    EXPECT_EQ(Column(3), (std::vector<std::string>{"16.00", "10.00"}));
    // 显示全部 drops the type filter and goes back to date order, but keeps the category: b stays out.
    QTest::mouseClick(money.Button3, Qt::LeftButton);
    EXPECT_EQ(money.ComboBox1->currentIndex(), -1);
    EXPECT_EQ(Column(6), (std::vector<std::string>{"d", "c", "a", "e"}));
    money.MoneyViewColumnClick(3);
    // The stored texts in order are "1", "10", "3" and "A".
    EXPECT_EQ(Column(3), (std::vector<std::string>{"1.00", "16.00", "3.00", "10.00"}));
    // A re-pick of the entry shown in the type box lists by it again.
    PickType("通讯费");
    PickType("通讯费");
    EXPECT_EQ(Column(6), (std::vector<std::string>{"d", "a"}));
}

// Entries 1 and 2 are both called Same and differ in their ids, 2 and 3. Picking either must list
// its own expense, and a column click must not mix them. Id 255 comes first and id 1 last in the
// box, whatever their names.
TEST_F(MoneyFrameTest, CategoriesOfOneNameStayApart)
{
    StoreGroups(Folder(), {{1, "Misc"}, {2, "Same"}, {3, "Same"}, {255, "Every"}});
    StoreExpenses({{1, 1, 1, 1, 1, "1", "0", "two", "", 2}, {2, 2, 1, 1, 1, "1", "0", "three", "", 3}});
    TMoney &money = Open();
    EXPECT_EQ(BoxTexts(money.MoneyGroupBox), (std::vector<std::string>{"Every", "Same", "Same", "Misc"}));
    PickEntry(money.MoneyGroupBox, 2);
    EXPECT_EQ(Column(6), std::vector<std::string>{"three"});
    money.MoneyViewColumnClick(6);
    EXPECT_EQ(Column(6), std::vector<std::string>{"three"});
    PickEntry(money.MoneyGroupBox, 1);
    EXPECT_EQ(Column(6), std::vector<std::string>{"two"});
}

// A place of 17 bytes and a remark of 4096 leave no room for a terminating zero in their fields,
// so reading must stop at the field's width. The remark of 4095 is the longest that still leaves
// room for one.
TEST_F(MoneyFrameTest, RemarksAndPlacesFillingTheirFieldsAreShownWhole)
{
    const std::string remark(4095, 'r');
    const std::string full(4096, 'f');
    StoreExpenses({{7, 1, 1, 1, 1, "FFFFFF", "99", std::string(17, 'p'), remark, 1},
                   {8, 2, 1, 1, 1, "0", "0", "q", full, 1}});
    Open();
    EXPECT_EQ(Column(6)[0], std::string(17, 'p'));
    EXPECT_EQ(Column(3)[0], "16777215.99");
    Press(0);
    EXPECT_EQ(Memo(), QString::fromStdString(remark));
    Press(1);
    EXPECT_EQ(Memo(), QString::fromStdString(full));
    EXPECT_TRUE(Assertions().empty());
}

// Seven numbers are one short of a full file. The first six widths are taken, but the seventh
// column gets its default 50 rather than the stored 60, and the panel its default 185. Leaving
// writes all eight.
TEST_F(MoneyFrameTest, WidthsOfAShortSizeFileAndTheirReturn)
{
    fs::create_directories(Folder());
    WriteBytes(File(SIZE_FILE_NAME), LE32Bytes({91, 71, 81, 82, 83, 76, 60}));
    TMoney &money = Open();
    EXPECT_EQ(money.MoneyView->ColumnWidths(), (std::vector<int32_t>{91, 71, 81, 82, 83, 76, 50}));
    EXPECT_EQ(money.MoneySplitter->PanelWidth(), 185);
    Leave();
    EXPECT_EQ(ReadBytes(File(SIZE_FILE_NAME)), LE32Bytes({91, 71, 81, 82, 83, 76, 50, 185}));
}

// A file that exists but isn't a table gives a count of 0, unlike a missing table, which leaves
// the caption blank. No index may be left behind.
TEST_F(MoneyFrameTest, ATableThatCannotBeOpenedListsNothing)
{
    fs::create_directories(Folder());
    WriteFile(File("Money.dm"), "not a table");
    TMoney &money = Open();
    EXPECT_EQ(money.MoneyView->model()->rowCount(), 0);
    EXPECT_EQ(money.Label4->text(), "全部 : 0 笔记录");
    EXPECT_FALSE(fs::exists(File("Money.Ndx")));
    EXPECT_TRUE(Assertions().empty());
}

} // namespace
