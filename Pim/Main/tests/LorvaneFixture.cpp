/*
 * Gives each test a data folder of its own and a main window built from it, with helpers that read
 * lists, combo boxes and tables and drive the widgets as a person would. The constructor sets
 * process-wide state (locale, bus variable, sync flag, assertion reporter) before a window exists.
 * A test then stores users and Pim.dat, and StartForm or OpenForm constructs the form from those
 * files, so whatever the window should find must be written first. The table helpers open their
 * own DMSession and need no window.
 */
#include "Pim/Main/tests/LorvaneFixture.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMFiles.h"
#include "Pim/Data/PIMGroupTable.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/PIMModifyLock.h"
#include "Pim/Frame/ReportList.h"
#include "Pim/Main/PIMSettings.h"
#include "Pim/Users/UserList.h"
#include "platform/assertion.h"
#include "platform/broadcast.h"
#include "platform/userfolder.h"
#include "testsupport/DialogDriver.h"
#include "testsupport/FileBytes.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTest>
#include <cstdlib>

namespace fs = std::filesystem;

namespace {
const char kBusVariable[] = "DBUS_SESSION_BUS_ADDRESS";
// Global because the reporter is a lambda without captures and Assertions() is static; the
// constructor empties it so that one test does not see another's messages.
std::vector<std::string> g_assertions;
}

LorvaneFixture::LorvaneFixture() : data(folders.DataFolder())
{
    fs::create_directories(data);
    setenv("LC_ALL", "C", 1);
    if (const char *bus = std::getenv(kBusVariable))
        m_bus = bus;
    // Removed before the application and the form are made, so that neither finds a session bus
    // through it. m_bus stays empty when the variable was not set, and the destructor then
    // restores nothing.
    unsetenv(kBusVariable);
    EnsureApplication();
    Syncing = false;
    g_assertions.clear();
    SetAssertionReporter([](const std::string &message) { g_assertions.push_back(message); });
}

LorvaneFixture::~LorvaneFixture()
{
    // The form goes first: left to member destruction it would outlive this body and run its
    // teardown with the bus address back and the reporter gone.
    form.reset();
    Syncing = false;
    SetAssertionReporter(nullptr);
    if (m_bus)
        setenv(kBusVariable, m_bus->c_str(), 1);
}

void LorvaneFixture::AddUser(const std::string &name, const std::string &folder)
{
    const std::string stored = folder.empty() ? name : folder;
    UserList list;
    // A failed ASSERT leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(list.Open());
    ASSERT_TRUE(list.Append(name, stored));
    list.Close();
    // A folder name that gives no path still leaves the user listed, just without a folder on
    // disk.
    if (std::optional<fs::path> path = UserFolderPath(stored))
        fs::create_directories(*path);
}

void LorvaneFixture::WritePimDat(const std::string &name, const std::string &folder, int32_t height, int32_t width,
                                 int16_t module)
{
    ASSERT_TRUE(WritePIMSettings(data / PIM_DAT_NAME, {name, folder, height, width, module}));
}

std::vector<uint8_t> LorvaneFixture::PimDatBytes() const
{
    return ReadBytes(data / PIM_DAT_NAME);
}

TPIMForm &LorvaneFixture::StartForm(const ModuleFrameTable &frames)
{
    // Without this reset, make_unique would construct the new form while the old one was still
    // alive.
    form.reset();
    form = std::make_unique<TPIMForm>(frames);
    // A form that ended itself during construction is not shown, but it is still returned so that
    // the test can look at Terminated.
    if (!form->Terminated)
        form->show();
    return *form;
}

TPIMForm &LorvaneFixture::OpenForm(int module, const ModuleFrameTable &frames)
{
    // Tests for the file, not for bob in it: once a test has added users of its own, bob is not
    // added, while Pim.dat is still rewritten to name him.
    if (!fs::exists(data / USERS_DM_NAME))
        AddUser("bob");
    WritePimDat("bob", "bob", 400, 600, int16_t(module));
    StartForm(frames);
    EXPECT_FALSE(form->Terminated);
    return *form;
}

bool LorvaneFixture::CloseForm()
{
    return form->close();
}

void LorvaneFixture::Send(const char *message)
{
    // Only the first subscription with exactly this text is served. Its signal is emitted
    // directly, so directly connected slots have run when Send returns.
    for (MessageSubscription *subscription : form->findChildren<MessageSubscription *>())
        if (subscription->Text() == QString::fromLatin1(message)) {
            emit subscription->Received();
            return;
        }
    ADD_FAILURE() << "the window does not listen for \"" << message << "\"";
}

const std::vector<std::string> &LorvaneFixture::Assertions()
{
    return g_assertions;
}

bool WaitUntil(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tried before the clock, so one that already holds returns at once, without
    // a wait.
    while (!done()) {
        if (timer.elapsed() > 20000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

std::vector<std::string> ListRows(const QTreeView *view)
{
    const QAbstractItemModel *model = view->model();
    std::vector<std::string> rows;
    for (int i = 0; i < model->rowCount(); ++i) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column)
            cells << model->index(i, column).data().toString();
        rows.push_back(cells.join('|').toStdString());
    }
    return rows;
}

std::vector<std::string> ListColumn(const QTreeView *view, int column)
{
    const QAbstractItemModel *model = view->model();
    std::vector<std::string> cells;
    for (int i = 0; i < model->rowCount(); ++i)
        cells.push_back(model->index(i, column).data().toString().toStdString());
    return cells;
}

std::vector<ModifyEntry> ReadLogRows(const fs::path &moduleFolder)
{
    std::vector<ModifyEntry> rows;
    DMSession session;
    // Any result but Opened reads as no rows, not just a missing file.
    if (session.Open(moduleFolder / MODIFY_DM_NAME) != DMOpenResult::Opened)
        return rows;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        ModifyEntry entry{};
        DMSeek(session.Handle(), i, DMSEEK_SET);
        // A failed read is reported but its entry is still added, so positions in the result keep
        // matching record numbers.
        EXPECT_GE(ReadModifyEntry(session.Handle(), entry), 0);
        rows.push_back(entry);
    }
    return rows;
}

std::vector<std::pair<uint32_t, uint32_t>> ReadLogPairs(const fs::path &moduleFolder)
{
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (const ModifyEntry &row : ReadLogRows(moduleFolder))
        pairs.emplace_back(row.ModifyType, row.UID);
    return pairs;
}

void StoreLogRows(const fs::path &moduleFolder, const std::vector<ModifyEntry> &rows)
{
    fs::create_directories(moduleFolder);
    DMSession session;
    ASSERT_EQ(session.Open(moduleFolder / MODIFY_DM_NAME, {}, ModifyTableField), DMOpenResult::Opened);
    // Only the kind and the UID of each row are passed on; other members of the entry have no
    // effect.
    for (const ModifyEntry &row : rows)
        ASSERT_TRUE(AppendModifyEntry(session.Handle(), ModifyKind(row.ModifyType), row.UID));
}

void StoreGroups(const fs::path &moduleFolder, const std::vector<std::pair<unsigned, std::string>> &namedSlots)
{
    PIMGroupTable table{};
    for (const auto &[slot, name] : namedSlots)
        SetGroupSlot(table, slot, name);
    fs::create_directories(moduleFolder);
    ASSERT_TRUE(WriteGroupTable(moduleFolder / GROUP_FILE_NAME, table));
}

void PressRow(QTreeView *view, int row)
{
    const QAbstractItemModel *model = view->model();
    QPoint at;
    if (row >= 0) {
        at = view->visualRect(model->index(row, 0)).center();
    } else {
        // Aims 20 pixels under the last row's bottom edge, or at y = 10 when the list is empty.
        // The spot must still lie inside the viewport, so the list may not fill it.
        const int rows = model->rowCount();
        at = QPoint(10, rows ? view->visualRect(model->index(rows - 1, 0)).bottom() + 20 : 10);
    }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
}

void ClickHeader(QTreeView *view, int column)
{
    QHeaderView *header = view->header();
    // Five pixels into the section keeps the click off the boundary, where a press could be taken
    // for a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

void PickEntry(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand, after the index is set so that slots reading currentIndex see the new
    // entry.
    emit box->activated(index);
}

std::vector<std::string> BoxTexts(const QComboBox *box)
{
    std::vector<std::string> entries;
    for (int i = 0; i < box->count(); ++i)
        entries.push_back(box->itemText(i).toStdString());
    return entries;
}

void AppendRecords(const fs::path &table, std::span<const DMField> schema,
                   const std::vector<std::vector<FieldBytes>> &records)
{
    fs::create_directories(table.parent_path());
    DMSession session;
    ASSERT_EQ(session.Open(table, {}, schema), DMOpenResult::Opened);
    for (const std::vector<FieldBytes> &record : records) {
        ASSERT_GE(DMAppend(session.Handle()), 0);
        for (const FieldBytes &value : record)
            ASSERT_GE(DMWrite(session.Handle(), value.field, value.bytes.data(), DWORD(value.bytes.size())), 0)
                << "field " << value.field;
        // Each record is flushed before the next is appended, and the close is checked as well, so
        // a storage failure shows here and not in a later read.
        ASSERT_GE(DMFlush(session.Handle()), 0);
    }
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
}
