// The address frame in the desktop's window: its files, the category box,
// the lookup, the column orders, Delete, and tables it cannot read.
#include "Pim/Address/PIMAddress.h"

#include "Pim/Address/tests/AddressFixture.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "testsupport/FileBytes.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;
using Log = std::vector<ModifyEntry>;

// Drives the address frame through the desktop form, then checks both the widgets and the files in
// the address folder. A table stored before OpenAddresses is what the first fill of the list
// shows; a later change to the file shows at the next fill, such as a re-picked category.
class AddressFrameTest : public AddressFixture {
protected:
    // The records of the list's examples: surname, given name, company,
    // category, id.
    void StoreFourAddresses()
    {
        // zhao and Zhang tell lower from upper case, the LF in the last surname must not reach the
        // list, category 9 has no name among the defaults, and one company is empty.
        StoreAddresses({{0x10, "zhao", "a", "Acme", 2},
                        {0x11, "Zhang", "b", "Zeta", 3},
                        {0x12, "Li", "c", "Beta", 2},
                        {0x13, "Li\nX", "d", "", 9}});
    }

    // Going to another module makes the frame leave, and it is then that the tests expect Size.dat
    // to be written.
    void Leave() { form->SelectModule(PIM_NOTE); }

    // The ids of Address.dm in order of value: a pack may move records.
    std::vector<uint32_t> SortedIds() const
    {
        std::vector<uint32_t> ids = Ids();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // A listing must not leave its index file behind: DMSession deletes the temporary ones when
    // the use of the table ends.
    bool IndexLeft() const { return fs::exists(AddressFile("Address.Ndx")); }
};

TEST_F(AddressFrameTest, ANewUserGetsTheFolderTheDefaultCategoriesAndAnEmptyList)
{
    TAddress &addresses = OpenAddresses();
    EXPECT_EQ(fs::file_size(AddressFile(GROUP_FILE_NAME)), 5120u);
    EXPECT_EQ(BoxEntries(), (Names{"全部", "公司", "家人", "朋友", "未定义"}));
    EXPECT_EQ(addresses.AddressGroupBox->currentIndex(), 0);
    // Opening an empty list must not create the table, although the category file is already
    // there.
    EXPECT_FALSE(fs::exists(AddressFile("Address.dm")));
    EXPECT_EQ(addresses.AddressView->model()->rowCount(), 0);
    EXPECT_TRUE(addresses.New->isEnabled());
    EXPECT_FALSE(addresses.Edit->isEnabled());
    EXPECT_FALSE(addresses.Delete->isEnabled());
    EXPECT_FALSE(form->Delete->isEnabled());  // the window's Edit menu item follows

    EXPECT_EQ(addresses.AddressStaticText->text(), "通讯录");
    EXPECT_EQ(addresses.AddressGroupLabel->text(), "群组");
    EXPECT_EQ(addresses.Label1->text(), "查找");
    EXPECT_EQ(addresses.Label2->text(), "以");
    QStringList lookup;
    for (int i = 0; i < addresses.ComboBox1->count(); ++i)
        lookup << addresses.ComboBox1->itemText(i);
    EXPECT_EQ(lookup, (QStringList{"无", "名", "姓", "公司资料", "职称"}));
    QStringList captions;
    for (int i = 0; i < addresses.AddressView->model()->columnCount(); ++i)
        captions << addresses.AddressView->model()->headerData(i, Qt::Horizontal).toString();
    EXPECT_EQ(captions, (QStringList{"姓", "名", "公司资料", "职称", "电子邮件", "网址", "群组"}));
    EXPECT_EQ(addresses.New->text(), "新增");
    EXPECT_EQ(addresses.Delete->toolTip(), "删除");
    EXPECT_EQ(addresses.Edit->text(), "编辑");

    Leave();
    // No Size.dat existed, so the defaults of PIM_ADDRESS were in use; leaving writes these seven
    // widths as 28 bytes.
    EXPECT_EQ(ReadBytes(AddressFile(SIZE_FILE_NAME)), LE32Bytes({100, 100, 90, 90, 80, 80, 75}));
    EXPECT_FALSE(addresses.New->isEnabled());
    EXPECT_TRUE(assertions.empty());
}

TEST_F(AddressFrameTest, ColumnWidthsComeBackFromSizeDat)
{
    fs::create_directories(AddressFolder());
    WriteBytes(AddressFile(SIZE_FILE_NAME), LE32Bytes({120, 110, 100, 90, 80, 70, 60}));
    TAddress &addresses = OpenAddresses();
    EXPECT_EQ(addresses.AddressView->header()->sectionSize(0), 120);
    EXPECT_EQ(addresses.AddressView->header()->sectionSize(6), 60);
    addresses.AddressView->header()->resizeSection(2, 150);
    Leave();
    EXPECT_EQ(ReadBytes(AddressFile(SIZE_FILE_NAME)), LE32Bytes({120, 110, 150, 90, 80, 70, 60}));
    form->SelectModule(PIM_ADDRESS);
    EXPECT_EQ(addresses.AddressView->header()->sectionSize(2), 150);
}

TEST_F(AddressFrameTest, TheListIsInSurnameOrderWithFirstLinesAndCategoryNames)
{
    StoreFourAddresses();
    OpenAddresses();
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "Zhang", "zhao"}));
    const Names groups = Column(6);
    const Names companies = Column(2);
    // The subscripts below need all four rows. The record without a category name is found by its
    // empty company, so the test does not depend on which of the two Li rows comes first.
    ASSERT_EQ(groups.size(), 4u);
    // The record of an unnamed slot has no category name.
    const auto unnamed = std::find(companies.begin(), companies.end(), "") - companies.begin();
    EXPECT_EQ(groups[unnamed], "");
    EXPECT_EQ(groups[3], "家人");
    EXPECT_EQ(groups[2], "朋友");
    EXPECT_TRUE(frame->Edit->isEnabled());
    EXPECT_TRUE(frame->Delete->isEnabled());
    EXPECT_FALSE(IndexLeft());
    EXPECT_TRUE(assertions.empty());
}

TEST_F(AddressFrameTest, TheLookupNarrowsByTheBytesAtTheStartOfTheChosenField)
{
    StoreFourAddresses();
    OpenAddresses();
    struct Case {
        // Position in ComboBox1: 0 is no field, then given name, surname, company and job title.
        int field;
        QString text;
        Names surnames;
    };
    // The case of the letters counts: Zh finds Zhang, zh finds zhao. With field 0 the text is
    // ignored and all four rows stay. The example records give no job title, so field 4 tests the
    // empty list.
    const Case cases[] = {
        {2, "Zh", {"Zhang"}},
        {2, "zh", {"zhao"}},
        {2, "Li", {"Li", "Li"}},
        {0, "Zh", {"Li", "Li", "Zhang", "zhao"}},
        {1, "c", {"Li"}},
        {3, "Ze", {"Zhang"}},
        {4, "x", {}},
    };
    for (const Case &c : cases) {
        PickLookupField(c.field);
        TypeLookup(c.text);
        EXPECT_EQ(Column(0), c.surnames) << c.field << " " << c.text.toStdString();
        EXPECT_EQ(frame->AddressRowPositions.size(), qsizetype(c.surnames.size()));
        EXPECT_EQ(frame->Edit->isEnabled(), !c.surnames.empty());
    }
    EXPECT_FALSE(IndexLeft());
}

TEST_F(AddressFrameTest, TheLookupTextHoldsSixteenBytesOfWholeCharacters)
{
    OpenAddresses();
    TypeLookup("abcdefghijklmnopqrs");
    EXPECT_EQ(frame->Edit1->text(), "abcdefghijklmnop");
    TypeLookup("a啊啊啊啊啊啊啊啊啊");
    // The letter takes 1 byte and the other characters 2 each in code page 936: seven of them end
    // at byte 15, and an eighth would end at 17, past the limit of 16, so it is dropped whole.
    EXPECT_EQ(frame->Edit1->text(), "a啊啊啊啊啊啊啊");
}

TEST_F(AddressFrameTest, AColumnClickOrdersUntilTheNextChangeAndACategoryKeepsTheOrder)
{
    StoreFourAddresses();
    OpenAddresses();
    ClickColumn(2);  // 公司资料
    EXPECT_EQ(Column(2), (Names{"", "Acme", "Beta", "Zeta"}));
    EXPECT_EQ(Column(0), (Names{"Li", "zhao", "Li", "Zhang"}));
    PickCategory(2);  // 家人
    // Company order puts Acme before Beta, so zhao precedes Li; surname order would give the
    // reverse.
    EXPECT_EQ(Column(0), (Names{"zhao", "Li"}));
    ClickColumn(6);  // 群组, within a category: surname order
    EXPECT_EQ(Column(0), (Names{"Li", "zhao"}));
    PickCategory(0);  // 全部
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "Zhang", "zhao"}));
    ClickColumn(6);
    // Category 2 has the lowest id of the stored records. Ordering by the shown name would put the
    // empty name of category 9 first instead.
    EXPECT_EQ(Column(6).front(), "家人");
    // A re-pick of the same category restores surname order.
    PickCategory(0);
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "Zhang", "zhao"}));
    EXPECT_FALSE(IndexLeft());
}

TEST_F(AddressFrameTest, CategoriesAreToldApartByTheirSlot)
{
    StorePrefixGroups();
    // Box position and category id differ here: A is at position 1 but is category 3, and AB is at
    // position 2 and is category 2. One name also begins the other, so a match on the start of a
    // name would mix them.
    StoreAddresses({{1, "two", "", "", 2}, {2, "three", "", "", 3}});
    OpenAddresses();
    EXPECT_EQ(BoxEntries(), (Names{"All", "A", "AB", "U"}));
    PickCategory(1);  // A
    EXPECT_EQ(Column(0), (Names{"three"}));
    EXPECT_EQ(Column(6), (Names{"A"}));
    PickCategory(2);  // AB
    EXPECT_EQ(Column(0), (Names{"two"}));
    PickCategory(3);
    EXPECT_TRUE(Column(0).empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
}

TEST_F(AddressFrameTest, DeleteLogsTheRecordPacksAndSelectsTheRowInItsPlace)
{
    StoreFourAddresses();
    OpenAddresses();
    Press(2);  // Zhang
    ASSERT_TRUE(frame->AddressView->hasFocus());
    // The answer has to be queued before the trigger, which shows the question and carries out the
    // deletion before it returns.
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    ASSERT_FALSE(script.Shown().empty());
    const ShownDialog &question = script.Shown().back();
    EXPECT_EQ(question.text, "删除该笔记录?");
    EXPECT_EQ(question.caption, "删除通讯录");
    EXPECT_EQ(question.buttons, MessageButtons::YesNo);
    EXPECT_EQ(question.icon, MessageIcon::Question);
    EXPECT_EQ(question.defaultButton, 1);
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{DELETED_TABLE, 0x11}}));
    EXPECT_EQ(SortedIds(), (std::vector<uint32_t>{0x10, 0x12, 0x13}));
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "zhao"}));
    // Row 2 was Zhang; zhao has moved up into it, and the second Delete below acts on it without
    // another press.
    EXPECT_EQ(frame->AddressView->SelectedRow(), 2);
    EXPECT_FALSE(IndexLeft());

    // The last row: the new last row is selected.
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    EXPECT_EQ(Column(0), (Names{"Li", "Li"}));
    EXPECT_EQ(frame->AddressView->SelectedRow(), 1);

    // No: nothing changes.
    script.Answer(MessageAnswer::No);
    form->Delete->trigger();
    EXPECT_EQ(Ids().size(), 2u);
    EXPECT_TRUE(assertions.empty());
}

TEST_F(AddressFrameTest, DeleteFindsTheRecordOfARowTheLookupMoved)
{
    StoreFourAddresses();
    OpenAddresses();
    PickLookupField(1);  // 名
    TypeLookup("d");
    // The fourth stored record is now row 0. Taking that row number as a place in the file would
    // delete 0x10 instead of 0x13.
    ASSERT_EQ(Column(0), (Names{"Li"}));
    Press(0);
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{DELETED_TABLE, 0x13}}));
    EXPECT_EQ(SortedIds(), (std::vector<uint32_t>{0x10, 0x11, 0x12}));
    // The refill empties the lookup text.
    EXPECT_EQ(frame->Edit1->text(), "");
    EXPECT_EQ(Column(0), (Names{"Li", "Zhang", "zhao"}));
}

TEST_F(AddressFrameTest, DeleteActsOnlyWhileTheListHasTheFocus)
{
    StoreFourAddresses();
    OpenAddresses();
    Press(0);
    frame->Edit1->setFocus();
    frame->Edit1->setText("Li");
    // setText leaves the cursor at the end, where the Delete key has nothing to remove; at 0 it
    // takes the L.
    frame->Edit1->setCursorPosition(0);
    QTest::keyClick(frame->Edit1, Qt::Key_Delete);
    EXPECT_EQ(frame->Edit1->text(), "i");
    // The focus is still in Edit1 although a row was pressed before, so the command must ask
    // nothing and create no log.
    form->Delete->trigger();
    EXPECT_TRUE(script.Shown().empty());
    EXPECT_EQ(Ids().size(), 4u);
    EXPECT_FALSE(fs::exists(AddressFile(MODIFY_DM_NAME)));
}

TEST_F(AddressFrameTest, DeleteOrEditWithoutASelectionSaysSo)
{
    StoreFourAddresses();
    OpenAddresses();
    frame->AddressView->SelectRow(-1);
    // With the focus in the list, Delete passes its focus condition and gets as far as the check
    // for a selected row.
    frame->AddressView->setFocus();
    form->Delete->trigger();
    form->Edit->trigger();
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[0].text, "请选择一笔记录");
    EXPECT_EQ(script.Shown()[0].caption, "删除记录失败");
    EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    EXPECT_EQ(script.Shown()[1].text, "请选择一笔记录");
    EXPECT_EQ(script.Shown()[1].caption, "编辑通讯录错误");
    EXPECT_EQ(Ids().size(), 4u);
}

TEST_F(AddressFrameTest, ADeletionTheLogRefusesIsReportedAndTheRecordStays)
{
    StoreFourAddresses();
    fs::create_directories(AddressFolder());
    // Two rows for one id: the log cannot fold a change into them.
    StoreLogRows(AddressFolder(), {{EDITED_TABLE, 0x11}, {EDITED_TABLE, 0x11}});
    OpenAddresses();
    Press(2);  // Zhang
    script.Answer(MessageAnswer::Yes);
    form->Delete->trigger();
    // The question comes first, then the report of the refusal: FoldChange returns 0 when an id
    // has more than one row.
    ASSERT_EQ(script.Shown().size(), 2u);
    EXPECT_EQ(script.Shown()[1].text, "不能删除这笔记录");
    EXPECT_EQ(script.Shown()[1].caption, "删除记录失败");
    EXPECT_EQ(script.Shown()[1].icon, MessageIcon::Error);
    // Compared in file order, not sorted: no record may have been deleted or moved.
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{0x10, 0x11, 0x12, 0x13}));
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "Zhang", "zhao"}));
    EXPECT_FALSE(IndexLeft());
}

TEST_F(AddressFrameTest, ASurnameFillingItsFieldIsShownWhole)
{
    // FieldText ends a field without a NUL after the bytes read, so all 121 must come back. The
    // second surname has a CR but no LF, and FirstLine returns such a text whole.
    const std::string full(121, 'x');
    StoreAddresses({{1, full, "", "", 1}, {2, "a\rb", "", "", 1}});
    OpenAddresses();
    EXPECT_EQ(Column(0), (Names{"a\rb", full}));
}

TEST_F(AddressFrameTest, ATableThatCannotBeOpenedListsNothing)
{
    StoreFourAddresses();
    OpenAddresses();
    // The table is spoilt after the first fill; picking the same category again makes the frame
    // read it anew, and the four old rows must go.
    WriteFile(AddressFile("Address.dm"), "not a table");
    PickCategory(0);
    EXPECT_TRUE(Column(0).empty());
    EXPECT_FALSE(frame->Edit->isEnabled());
    EXPECT_FALSE(frame->Delete->isEnabled());
    EXPECT_TRUE(frame->New->isEnabled());
    EXPECT_FALSE(IndexLeft());
    EXPECT_EQ(ReadFile(AddressFile("Address.dm")), "not a table");
}

TEST_F(AddressFrameTest, TwentyCancelledEditsLeaveAWorkingList)
{
    StoreFourAddresses();
    OpenAddresses();
    // Twenty is more than the eight tables the engine can hold open, so one left open per edit
    // would make the list fail before the loop ends. i % 4 takes the four rows in turn, five
    // times.
    for (int i = 0; i < 20; ++i) {
        Press(i % 4);
        WithEditor(form->Edit, [](TModifyAddressForm *dialog) { dialog->Button3->click(); });
        ASSERT_FALSE(IndexLeft());
    }
    EXPECT_EQ(Column(0), (Names{"Li", "Li", "Zhang", "zhao"}));
    PickLookupField(2);
    TypeLookup("Z");
    EXPECT_EQ(Column(0), (Names{"Zhang"}));
    EXPECT_FALSE(fs::exists(AddressFile(MODIFY_DM_NAME)));
    EXPECT_TRUE(assertions.empty());
}

} // namespace
