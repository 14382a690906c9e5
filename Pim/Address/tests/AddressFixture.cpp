/*
 * Writes address records through the table engine, works the frame's widgets by simulated picks,
 * keys and presses, and reads fields back as raw bytes for comparison. A test normally stores its
 * files first and then calls OpenAddresses, which sets the frame pointer that the column,
 * category, lookup and press helpers dereference. WithEditor triggers an action and answers the
 * dialog that opens inside it. Assertion reports travel through a file-level pointer to the vector
 * of the living fixture.
 */
#include "Pim/Address/tests/AddressFixture.h"

#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Frame/SlotComboBox.h"
#include "platform/assertion.h"
#include "testsupport/DialogDriver.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

namespace fs = std::filesystem;

namespace {
// The reporter captures nothing and finds its vector here, so one fixture at a time can collect
// reports.
std::vector<std::string> *g_assertions = nullptr;
}

AddressFixture::AddressFixture()
{
    // Set before the reporter is installed, since a report would dereference it at once.
    g_assertions = &assertions;
    SetAssertionReporter([](const std::string &message) { g_assertions->push_back(message); });
}

AddressFixture::~AddressFixture()
{
    // The reporter goes first, so that no report can arrive once the pointer is null.
    SetAssertionReporter(nullptr);
    g_assertions = nullptr;
}

void AddressFixture::StoreAddresses(const std::vector<StoredAddress> &records)
{
    fs::create_directories(AddressFolder());
    DMSession session;
    // A failed ASSERT leaves this function but not the calling test, which goes on with whatever
    // was stored.
    ASSERT_EQ(session.Open(AddressFile("Address.dm"), {}, AddrDMField), DMOpenResult::Opened);
    DMCS *table = session.Handle();
    for (const StoredAddress &record : records) {
        ASSERT_GE(DMAppend(table), 0);
        ASSERT_GE(DMWrite(table, ADDR_UNIQUEID, &record.id, 4), 0);
        ASSERT_GE(DMWrite(table, ADDR_GROUP, &record.group, 2), 0);
        for (WORD field = ADDR_HOMEOFFICE; field < ADDR_FIELD_COUNT; ++field) {
            if (AddrDMField[field].bFieldType != DM_FIELD_TYPE_CHAR)
                continue;
            // "2" differs from the "1" the editor gives a new record, so an edit that overwrote it
            // would show.
            std::string text = field == ADDR_LASTNAME    ? record.lastName
                               : field == ADDR_FIRSTNAME ? record.firstName
                               : field == ADDR_COMPANY   ? record.company
                               : field == ADDR_TITLE     ? record.title
                               : field == ADDR_HOMEOFFICE ? std::string("2")
                                                         : std::string();
            // In a field of 10 bytes, 9 characters get a NUL and 10 are written without one.
            if (text.size() < AddrDMField[field].wFieldLength)
                text.push_back('\0');
            ASSERT_GE(DMWrite(table, field, text.data(), DWORD(text.size())), 0);
        }
        ASSERT_GE(DMFlush(table), 0);
    }
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
}

std::vector<std::string> AddressFixture::FieldBytes(WORD field) const
{
    std::vector<std::string> values;
    DMSession session;
    // A table that cannot be opened yields an empty list without a test failure; callers read that
    // as no records.
    if (session.Open(AddressFile("Address.dm")) != DMOpenResult::Opened)
        return values;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        EXPECT_GE(DMSeek(session.Handle(), i, DMSEEK_SET), 0);
        std::string value(4096, '\0');
        // Goes in as the room in the buffer and comes back as the length read.
        DWORD length = DWORD(value.size());
        EXPECT_GE(DMRead(session.Handle(), field, value.data(), &length), 0);
        value.resize(length);
        values.push_back(value);
    }
    return values;
}

std::vector<uint32_t> AddressFixture::Ids() const
{
    std::vector<uint32_t> ids;
    for (const std::string &bytes : FieldBytes(ADDR_UNIQUEID)) {
        uint32_t id = 0;
        // The smaller size keeps a short value from being read past its end; the missing bytes
        // stay zero.
        memcpy(&id, bytes.data(), std::min(bytes.size(), sizeof id));
        ids.push_back(id);
    }
    return ids;
}

void AddressFixture::StorePrefixGroups()
{
    // "AB" has the lower slot, so a search by prefix for "A" would stop at the wrong category.
    StoreGroups(AddressFolder(), {{1, "U"}, {2, "AB"}, {3, "A"}, {255, "All"}});
}

TAddress &AddressFixture::OpenAddresses()
{
    TPIMForm &window = OpenForm(PIM_ADDRESS);
    // Focus moves only within the active window (Delete asks the list's).
    QApplication::setActiveWindow(&window);
    frame = qobject_cast<TAddress *>(window.Frame(PIM_ADDRESS));
    EXPECT_NE(frame, nullptr);
    return *frame;
}

std::vector<std::string> AddressFixture::Column(int col) const
{
    return ListColumn(frame->AddressView, col);
}

std::vector<std::string> AddressFixture::BoxEntries() const
{
    std::vector<std::string> entries;
    for (int i = 0; i < frame->AddressGroupBox->count(); ++i)
        entries.push_back(frame->AddressGroupBox->itemText(i).toStdString());
    return entries;
}

void AddressFixture::PickCategory(int index)
{
    frame->AddressGroupBox->setCurrentIndex(index);
    // Qt emits activated for a person's choice but not for setCurrentIndex, so it is emitted by
    // hand.
    emit frame->AddressGroupBox->activated(index);
}

void AddressFixture::PickLookupField(int index)
{
    frame->ComboBox1->setCurrentIndex(index);
    emit frame->ComboBox1->activated(index);
}

void AddressFixture::TypeLookup(const QString &text)
{
    frame->Edit1->setFocus();
    frame->Edit1->clear();
    // One character at a time, as typed (QTest's keys are ASCII only).
    for (QChar character : text)
        frame->Edit1->insert(character);
}

void AddressFixture::ClickColumn(int col)
{
    QHeaderView *header = frame->AddressView->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(col) + 5, header->height() / 2));
}

void AddressFixture::Press(int row)
{
    PressRow(frame->AddressView, row);
}

void AddressFixture::WithEditor(QAction *action, const std::function<void(TModifyAddressForm *)> &act)
{
    DialogDriver driver;
    bool shown = false;
    // Registered before the trigger, because the editor opens and is answered within it.
    driver.When<TModifyAddressForm>([&](TModifyAddressForm *dialog) {
        shown = true;
        act(dialog);
        // A dialog that act closed with OK or Escape is already hidden; one left open, as after a
        // refused save, is cancelled here.
        if (dialog->isVisible())
            dialog->reject();
    });
    action->trigger();
    EXPECT_TRUE(shown) << "no address editor";
}

QPlainTextEdit *EditorEdit(TModifyAddressForm *dialog, int number)
{
    return dialog->findChild<QPlainTextEdit *>(QStringLiteral("Edit%1").arg(number));
}
