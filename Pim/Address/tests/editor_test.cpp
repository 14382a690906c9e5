// New and Edit through the address frame and its editor, in the desktop's
// window: the bytes of the record, the change log and ID.dat after each, the
// custom titles, the byte limits, and every save that must change nothing.
#include "Pim/Address/ModifyAddress.h"

#include "Pim/Address/tests/AddressFixture.h"
#include "Pim/Data/ModifyLog.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using Log = std::vector<ModifyEntry>;
using Texts = std::vector<std::string>;

// Stored texts come back with their terminator, so the expected value needs a real zero byte at
// its end.
std::string Nul(const std::string &text)
{
    return text + '\0';
}

// Wraps the two ways into the editor, New and Edit, each ending with a press of OK. Tests that
// cancel, or expect OK to be refused, call WithEditor themselves.
class AddressEditorTest : public AddressFixture {
protected:
    // Opens New, types into the edits given by number, presses OK.
    void AddAddress(const std::vector<std::pair<int, QString>> &texts)
    {
        WithEditor(form->New, [&](TModifyAddressForm *dialog) {
            for (const auto &[number, text] : texts)
                QTest::keyClicks(EditorEdit(dialog, number), text);
            Click(dialog, "Button2");
            // OK closes the editor even when the record could not be stored, which the failure
            // cases at the end rely on; an empty name is what keeps it open.
            EXPECT_FALSE(dialog->isVisible());
        });
    }

    // Opens Edit on row, runs act, presses OK.
    void EditRow(int row, const std::function<void(TModifyAddressForm *)> &act)
    {
        // Edit works on the selected row, so the press has to come first.
        Press(row);
        WithEditor(form->Edit, [&](TModifyAddressForm *dialog) {
            act(dialog);
            // Pressed after act whatever act did, so a test that changes nothing still goes
            // through a save.
            Click(dialog, "Button2");
        });
    }
};

TEST_F(AddressEditorTest, ANewRecordInAnEmptyFolder)
{
    OpenAddresses();
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "通讯录--新增");
        EXPECT_EQ(dialog->HomePage->currentWidget(), dialog->UserPage);
        EXPECT_EQ(dialog->HomePage->tabText(0), "用户资料");
        EXPECT_EQ(dialog->HomePage->tabText(3), "记事");
        EXPECT_EQ(dialog->LabelControl(1)->text(), "姓     ");
        EXPECT_EQ(dialog->Button2->text(), "确定");
        EXPECT_EQ(dialog->ComboBox1->currentText(), "未定义");
        EXPECT_EQ(dialog->focusWidget(), EditorEdit(dialog, 2));
        // The surname is at the left of the given name.
        EXPECT_LT(EditorEdit(dialog, 2)->x(), EditorEdit(dialog, 1)->x());
        QTest::keyClicks(EditorEdit(dialog, 2), "Li");
        Click(dialog, "Button2");
    });
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{0x80000001u}));
    // The slot is a 16-bit number, low byte first. The explicit length 2 keeps the zero byte, at
    // which a plain C string would end.
    EXPECT_EQ(FieldBytes(ADDR_GROUP), (Texts{std::string("\x01\x00", 2)}));
    EXPECT_EQ(FieldBytes(ADDR_LASTNAME), (Texts{Nul("Li")}));
    // Texts left blank are stored as a lone NUL, not as zero bytes of data.
    for (WORD field : {ADDR_FIRSTNAME, ADDR_COMPANY, ADDR_WEB, ADDR_ZIPCODE, ADDR_HOMEOTHER2, ADDR_NOTE})
        EXPECT_EQ(FieldBytes(field), (Texts{Nul("")})) << field;
    // This setting is the character "1" with its NUL, while the two below are binary numbers: 0x31
    // 0x00 here against 0x01 0x00 there.
    EXPECT_EQ(FieldBytes(ADDR_HOMEOFFICE), (Texts{std::string("1\0", 2)}));
    EXPECT_EQ(FieldBytes(ADDR_SHOWNTHNO), (Texts{std::string("\x01\x00", 2)}));
    EXPECT_EQ(FieldBytes(ADDR_SHOWNTHNOH), (Texts{std::string("\x01\x00", 2)}));
    EXPECT_EQ(FieldBytes(ADDR_PHONETYPE), (Texts{std::string(3, '\0')}));
    EXPECT_EQ(FieldBytes(ADDR_HPHONETYPE), (Texts{std::string(3, '\0')}));
    // Without an ID.dat the first id is 0x80000001. The file then holds that id, the last one
    // given out, low byte first, and two zero bytes.
    EXPECT_EQ(ReadBytes(AddressFile(ID_FILE_NAME)), (Bytes{0x01, 0x00, 0x00, 0x80, 0x00, 0x00}));
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{NEW_TABLE, 0x80000001u}}));
    EXPECT_EQ(Column(0), (Texts{"Li"}));
    EXPECT_EQ(frame->AddressView->SelectedRow(), 0);
    EXPECT_FALSE(fs::exists(AddressFile("Address.Ndx")));

    // The second record has a given name but no surname, which is enough to be accepted.
    AddAddress({{1, "Wu"}});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{0x80000001u, 0x80000002u}));
    EXPECT_EQ(FieldBytes(ADDR_FIRSTNAME), (Texts{Nul(""), Nul("Wu")}));
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{NEW_TABLE, 0x80000001u}, {NEW_TABLE, 0x80000002u}}));
    // The empty surname sorts before "Li", so the newer record takes row 0 although it is second
    // in storage, and the selection is on it.
    EXPECT_EQ(Column(1), (Texts{"Wu", ""}));
    EXPECT_EQ(frame->AddressView->SelectedRow(), 0);
    EXPECT_TRUE(assertions.empty());
}

TEST_F(AddressEditorTest, BothNamesEmptyWarnsAndKeepsTheDialogOpen)
{
    OpenAddresses();
    WithEditor(form->New, [&](TModifyAddressForm *dialog) {
        // A company alone does not make up for the missing names.
        QTest::keyClicks(EditorEdit(dialog, 3), "Acme");
        Click(dialog, "Button2");
        EXPECT_TRUE(dialog->isVisible());
        // An ASSERT in this lambda leaves the lambda alone; WithEditor then cancels the dialog
        // that is still open.
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, "姓名不能空白");
        EXPECT_EQ(script.Shown()[0].caption, "警告");
        EXPECT_EQ(script.Shown()[0].icon, MessageIcon::Error);
    });
    // None of the three files exists, so the refusal came before a table was made, an id taken or
    // a change logged.
    EXPECT_FALSE(fs::exists(AddressFile("Address.dm")));
    EXPECT_FALSE(fs::exists(AddressFile(ID_FILE_NAME)));
    EXPECT_FALSE(fs::exists(AddressFile(MODIFY_DM_NAME)));
}

TEST_F(AddressEditorTest, CancelWritesNothing)
{
    OpenAddresses();
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        QTest::keyClicks(EditorEdit(dialog, 2), "Li");
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    });
    // Opening the editor and typing must leave no trace either: an id is used up by a save, not by
    // New itself.
    EXPECT_FALSE(fs::exists(AddressFile("Address.dm")));
    EXPECT_FALSE(fs::exists(AddressFile(ID_FILE_NAME)));
    EXPECT_FALSE(fs::exists(AddressFile(MODIFY_DM_NAME)));
}

TEST_F(AddressEditorTest, CustomTitlesComeFromCustitleTyp)
{
    fs::create_directories(AddressFolder());
    // Five entries of 20 bytes, entry 0 left blank. Entry n starts at 20 * n with its number, and
    // its title follows 2 bytes later: title 2 lies at offset 42.
    std::string file(100, '\0');
    const char *titles[] = {"Fax", "ABCDEFGHIJ", "Other3", "Other4"};
    for (int slot = 1; slot <= 4; ++slot) {
        file[20 * slot] = char(slot);
        memcpy(&file[20 * slot + 2], titles[slot - 1], strlen(titles[slot - 1]));
    }
    WriteFile(AddressFile(CUSTOM_TITLE_FILE_NAME), file);
    OpenAddresses();
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        // Entries 1 to 4 belong to labels 28, 29, 16 and 17, in that order.
        EXPECT_EQ(dialog->LabelControl(28)->text(), "Fax");
        EXPECT_EQ(dialog->LabelControl(28)->toolTip(), "Fax");
        // The caption takes 6 bytes and the tool tip keeps the whole title. "Other3" is exactly 6
        // bytes long and stays uncut.
        EXPECT_EQ(dialog->LabelControl(29)->text(), "ABCDEF");
        EXPECT_EQ(dialog->LabelControl(29)->toolTip(), "ABCDEFGHIJ");
        EXPECT_EQ(dialog->LabelControl(16)->text(), "Other3");
        EXPECT_EQ(dialog->LabelControl(17)->text(), "Other4");
    });

    // A short file: the slots it does not reach keep their defaults, and a
    // caption is cut after whole characters.
    std::string shortFile(42, '\0');
    // The 42 bytes cover entry 1 and end just where the title of entry 2 would begin.
    shortFile[20] = 1;
    memcpy(&shortFile[22], "\xb0\xa1\xb0\xa1\xb0\xa1\xb0\xa1", 8);  // 啊啊啊啊
    WriteFile(AddressFile(CUSTOM_TITLE_FILE_NAME), shortFile);
    // The frame is not opened again, so the new captions show that the titles are read for each
    // editor.
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        // Each of these characters takes 2 bytes in the file's encoding, so 6 bytes hold three of
        // them.
        EXPECT_EQ(dialog->LabelControl(28)->text(), "啊啊啊");
        EXPECT_EQ(dialog->LabelControl(28)->toolTip(), "啊啊啊啊");
        EXPECT_EQ(dialog->LabelControl(29)->text(), "其它二");
        EXPECT_EQ(dialog->LabelControl(16)->text(), "其它三");
        EXPECT_EQ(dialog->LabelControl(17)->text(), "其它四");
    });
}

TEST_F(AddressEditorTest, TextsAreCutToTheirFieldAfterWholeCharacters)
{
    OpenAddresses();
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        QPlainTextEdit *surname = EditorEdit(dialog, 2);
        surname->insertPlainText(QString(200, 'a'));
        // The surname field has 121 bytes, one of which is kept for the NUL.
        EXPECT_EQ(surname->toPlainText(), QString(120, 'a'));
        surname->clear();
        surname->insertPlainText("a" + QString(120, QChar(0x554A)));  // 啊
        // One byte for "a" and 59 times 2 make 119. A sixtieth character would need 121, so the
        // last byte stays unused rather than holding half a character.
        EXPECT_EQ(surname->toPlainText(), "a" + QString(59, QChar(0x554A)));
        // A postal code holds 9 bytes; a line break counts as one.
        QPlainTextEdit *zip = EditorEdit(dialog, 20);
        QTest::keyClicks(zip, "1234");
        QTest::keyClick(zip, Qt::Key_Return);
        QTest::keyClicks(zip, "567890");
        // Four digits, the break and four more digits fill the 9 bytes; the "9" and "0" typed last
        // are dropped.
        EXPECT_EQ(zip->toPlainText(), "1234\n5678");
        dialog->Memo1->insertPlainText(QString(5000, 'n'));
        EXPECT_EQ(dialog->Memo1->toPlainText().size(), 4095);
    });
}

TEST_F(AddressEditorTest, AnEditIsLoggedAndWritesOnlyWhatChanged)
{
    // The edit control turns a lone CR into a line break and returns it as LF, so writing the
    // given name back would alter it.
    StoreAddresses({{0x10, "zhao", "a\rb", "Acme", 2}});
    OpenAddresses();
    EditRow(0, [](TModifyAddressForm *dialog) {
        EXPECT_EQ(dialog->windowTitle(), "通讯录--编辑");
        EXPECT_EQ(dialog->ComboBox1->currentText(), "家人");
        EXPECT_EQ(EditorEdit(dialog, 2)->toPlainText(), "zhao");
        EXPECT_EQ(EditorEdit(dialog, 3)->toPlainText(), "Acme");
        // Selecting all makes the typed text replace "Acme" instead of being added to it.
        EditorEdit(dialog, 3)->selectAll();
        QTest::keyClicks(EditorEdit(dialog, 3), "Beta");
        QTest::keyClicks(EditorEdit(dialog, 17), "Main St");
    });
    // Two changed fields of one record make a single log entry.
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{EDITED_TABLE, 0x10}}));
    EXPECT_EQ(FieldBytes(ADDR_COMPANY), (Texts{Nul("Beta")}));
    EXPECT_EQ(FieldBytes(ADDR_ADDRESS), (Texts{Nul("Main St")}));
    // The lone CR of an unchanged field stays as stored.
    EXPECT_EQ(FieldBytes(ADDR_FIRSTNAME), (Texts{Nul("a\rb")}));
    EXPECT_EQ(FieldBytes(ADDR_GROUP), (Texts{std::string("\x02\x00", 2)}));
    // The handheld's own settings are kept.
    EXPECT_EQ(FieldBytes(ADDR_HOMEOFFICE), (Texts{Nul("2")}));
    EXPECT_EQ(Column(2), (Texts{"Beta"}));
    EXPECT_EQ(frame->AddressView->SelectedRow(), 0);
    EXPECT_FALSE(fs::exists(AddressFile("Address.Ndx")));
    EXPECT_TRUE(assertions.empty());
}

TEST_F(AddressEditorTest, AnUnchangedEditWritesAndLogsNothing)
{
    // This surname fills its field without a NUL and is one byte longer than the editor accepts
    // from typing. Loading must not cut it, or an untouched record would count as changed.
    const std::string full(121, 'x');
    StoreAddresses({{0x10, full, "a\rb", "Acme", 2}});
    // The data file is compared whole, so a rewrite of any field with different bytes would be
    // noticed.
    const std::string before = ReadFile(AddressFile("Address.dat"));
    OpenAddresses();
    EditRow(0, [&](TModifyAddressForm *dialog) {
        EXPECT_EQ(EditorEdit(dialog, 2)->toPlainText().toStdString(), full);
    });
    EXPECT_FALSE(fs::exists(AddressFile(MODIFY_DM_NAME)));
    EXPECT_EQ(ReadFile(AddressFile("Address.dat")), before);
}

TEST_F(AddressEditorTest, ARecordOfAnUnnamedCategoryKeepsIt)
{
    StoreAddresses({{0x13, "Li", "d", "", 9}});
    OpenAddresses();
    EditRow(0, [](TModifyAddressForm *dialog) {
        // Slot 9 has no name to show, so the box has no choice; saving must then keep the stored
        // slot instead of taking one from the box.
        EXPECT_EQ(dialog->ComboBox1->currentIndex(), -1);
        // A real change, so that the record is written and the category has a chance to be lost.
        QTest::keyClicks(EditorEdit(dialog, 4), "Boss");
    });
    EXPECT_EQ(FieldBytes(ADDR_GROUP), (Texts{std::string("\x09\x00", 2)}));
    EXPECT_EQ(FieldBytes(ADDR_TITLE), (Texts{Nul("Boss")}));

    // Choosing a category stores its slot, even where an earlier slot's name
    // begins with the same text.
    EditRow(0, [](TModifyAddressForm *dialog) { dialog->ComboBox1->SelectId(4); });
    EXPECT_EQ(FieldBytes(ADDR_GROUP), (Texts{std::string("\x04\x00", 2)}));
}

TEST_F(AddressEditorTest, ACategoryIsStoredByItsSlot)
{
    StorePrefixGroups();
    OpenAddresses();
    WithEditor(form->New, [](TModifyAddressForm *dialog) {
        // The first entry is "A" of slot 3. Neither its position, 0, nor slot 2, whose name "AB"
        // begins with "A", may end up in the record.
        dialog->ComboBox1->setCurrentIndex(0);
        EXPECT_EQ(dialog->ComboBox1->currentText(), "A");
        QTest::keyClicks(EditorEdit(dialog, 2), "Li");
        Click(dialog, "Button2");
    });
    EXPECT_EQ(FieldBytes(ADDR_GROUP), (Texts{std::string("\x03\x00", 2)}));
    // Shows that slot 3 also leads back to "A" when the record is read.
    EditRow(0, [](TModifyAddressForm *dialog) { EXPECT_EQ(dialog->ComboBox1->currentText(), "A"); });
}

TEST_F(AddressEditorTest, AnEditTheLogRefusesChangesNothing)
{
    StoreAddresses({{0x10, "zhao", "a", "Acme", 2}});
    fs::create_directories(AddressFolder());
    // The log already has this id as deleted, and it refuses an edit of a deleted record.
    StoreLogRows(AddressFolder(), {{DELETED_TABLE, 0x10}});
    OpenAddresses();
    EditRow(0, [&](TModifyAddressForm *dialog) {
        QTest::keyClicks(EditorEdit(dialog, 3), "X");
        // OK is pressed here as well, to see that the dialog closes despite the refusal, before
        // EditRow presses it again.
        Click(dialog, "Button2");
        EXPECT_FALSE(dialog->isVisible());
    });
    // Checked by ASSERT because back() of an empty list is undefined.
    ASSERT_FALSE(script.Shown().empty());
    EXPECT_EQ(script.Shown().back().text, "输入资料错误");
    EXPECT_EQ(FieldBytes(ADDR_COMPANY), (Texts{Nul("Acme")}));
    EXPECT_EQ(ReadLogRows(AddressFolder()), (Log{{DELETED_TABLE, 0x10}}));
}

// The cases share one folder and run in order, each arranging its fault on what the previous one
// left. That is why some first remove a file: the second case takes away the bad table so that the
// id counter is what fails.
TEST_F(AddressEditorTest, ANewRecordThatCannotBeStoredLeavesEverythingAsItWas)
{
    OpenAddresses();
    struct Case {
        const char *what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"a table that cannot be opened", [&] { WriteFile(AddressFile("Address.dm"), "not a table"); }},
        {"an unreadable id counter",
         [&] {
             fs::remove(AddressFile("Address.dm"));
             // One byte, where a whole counter file has six.
             WriteBytes(AddressFile(ID_FILE_NAME), {0x01});
         }},
        {"a used-up id counter",
         [&] { WriteBytes(AddressFile(ID_FILE_NAME), {0xff, 0xff, 0xff, 0xff, 0x00, 0x00}); }},
        {"an id the log already holds",
         [&] {
             fs::remove(AddressFile(ID_FILE_NAME));
             // With ID.dat removed the next id is 0x80000001 again, the very one this entry holds.
             StoreLogRows(AddressFolder(), {{NEW_TABLE, 0x80000001u}});
         }},
    };
    for (const Case &c : cases) {
        c.arrange();
        // Taken after arrange and before the attempt, so the comparison covers the save alone. A
        // file that was missing at this point is not compared later.
        const bool hadId = fs::exists(AddressFile(ID_FILE_NAME));
        const std::string id = hadId ? ReadFile(AddressFile(ID_FILE_NAME)) : "";
        const Log log = fs::exists(AddressFile(MODIFY_DM_NAME)) ? ReadLogRows(AddressFolder()) : Log{};
        // The list of messages grows over all cases, so each must add exactly one.
        const size_t shown = script.Shown().size();
        AddAddress({{2, "Li"}});
        ASSERT_EQ(script.Shown().size(), shown + 1) << c.what;
        EXPECT_EQ(script.Shown().back().text, "不能新增这笔记录") << c.what;
        // Empty both for a table without records and for one that cannot be opened, so the check
        // fits every case.
        EXPECT_TRUE(FieldBytes(ADDR_LASTNAME).empty()) << c.what;
        if (hadId) {
            EXPECT_EQ(ReadFile(AddressFile(ID_FILE_NAME)), id) << c.what;
        }
        if (fs::exists(AddressFile(MODIFY_DM_NAME))) {
            EXPECT_EQ(ReadLogRows(AddressFolder()), log) << c.what;
        }
        EXPECT_FALSE(fs::exists(AddressFile("Address.Ndx"))) << c.what;
    }
}

} // namespace
