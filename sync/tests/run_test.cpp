// Whole sync runs: the Tidewell window with the real data layer in a fresh
// data folder, a handheld on a pseudo-terminal, and the desktop's side of
// the session bus listening to the broadcasts.
#include "sync/MainForm.h"

#include "platform/broadcast.h"
#include "platform/dialogscript.h"
#include "platform/namedlock.h"
#include "platform/registry.h"
#include "sync/DeletedTable.h"
#include "sync/SyncLocks.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "sync/tests/SendTestSupport.h"
#include "testsupport/FormControls.h"
#include "testsupport/HandheldSim.h"
#include "testsupport/PeerThread.h"
#include "testsupport/PrivateBus.h"

#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>

#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

const int kPort = 1; // COM2, the window's port when nothing is stored
const int32_t kStoredTime = 0x5F000000;
const int32_t kHandheldTime = 0x5F000000;

// An address record: id, category, names; every other field absent.
Bytes AddressImage(uint32_t id, uint16_t group, std::string_view last, std::string_view first)
{
    RecordImage image;
    image.Number32(id).Number16(group).Text("1").Text(last).Text(first);
    for (WORD f = 5; f < FindPIMModule(PIM_ADDRESS)->wFieldCount; ++f)
        image.Bytes({});
    return image.bytes();
}

// Notes the events of one kind that reach a widget.
class EventWatch : public QObject {
public:
    EventWatch(QObject *watched, std::function<void(QEvent::Type)> seen) : m_seen(std::move(seen))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Paint)
            m_seen(event->type());
        return false;
    }

private:
    std::function<void(QEvent::Type)> m_seen;
};

// What crossed the line, one unit a line: "H" for the handheld's units,
// "P" for the PC's, then the bytes in hex. The time the PC writes into the
// SyncInfo it sends back at PACK differs from run to run: it shows as "tt".
std::string TranscriptText(const std::vector<LineUnit> &units)
{
    std::string text;
    bool afterPack = false;
    for (const LineUnit &unit : units) {
        const bool stamped = afterPack && !unit.fromHandheld && unit.bytes.size() == SYNC_INFO_SIZE;
        text += unit.fromHandheld ? "H" : "P";
        for (size_t i = 0; i < unit.bytes.size(); ++i) {
            char byte[4];
            snprintf(byte, sizeof byte, " %02X", unit.bytes[i]);
            text += stamped && i >= SYNC_INFO_TIME_OFFSET && i < SYNC_INFO_TIME_OFFSET + 4 ? " tt" : byte;
        }
        text += "\n";
        if (unit.fromHandheld)
            afterPack = unit.bytes == Bytes{SYNC_FRAME_BYTE, PACK};
    }
    return text;
}

// The known user Ann (ApplyTest): her handheld seen last time, her last
// sync stored; no run open.
class SyncRunTest : public SendTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(UsePrivateSessionBus());
        ApplyTest::SetUp();
        SyncEnd();
        for (const char *text : {MsgSyncStarted, MsgSyncStopped, MsgSyncOK}) {
            auto *subscription = new MessageSubscription(text, &listener);
            QObject::connect(subscription, &MessageSubscription::Received, &listener,
                             [this, text] { broadcasts.push_back(text); });
        }
        form = std::make_unique<TForm1>();
        form->show();
    }

    void TearDown() override
    {
        form.reset();
        ApplyTest::TearDown();
    }

    void OpenPort()
    {
        Click(form.get(), "Button1");
        ASSERT_TRUE(form->PortOpen());
    }

    // The handheld's side beside the window (testsupport/PeerThread.h).
    void RunHandheld(const std::function<void()> &script, const std::function<void()> &step = {})
    {
        EXPECT_TRUE(RunPeerBesideTheWindow(script, step));
    }

    bool WaitForBroadcasts(size_t count)
    {
        return QTest::qWaitFor([&] { return broadcasts.size() >= count; }, 10000);
    }

    // The link request and the SyncInfo, answered as expected.
    void Link(const SyncInfo &info, uint8_t answer)
    {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendSyncInfo(info);
        ASSERT_TRUE(handheld.ExpectFrame(answer));
    }

    // One table without changes on either side, then the handheld's next step.
    void EmptyTable(unsigned table)
    {
        ASSERT_TRUE(handheld.PlayTable(table, {}));
        TableChanges fromPc;
        ASSERT_TRUE(handheld.TakePcTurn(table, fromPc));
        EXPECT_TRUE(fromPc.deleted.empty() && fromPc.edited.empty() && fromPc.added.empty());
    }

    // The two PACKs: the SyncInfo comes back, then the port closes.
    SyncInfo Pack()
    {
        SyncInfo back;
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectSyncInfo(back));
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectHangUp(1500ms));
        return back;
    }

    QString Status() const { return form->StatusBar1->currentMessage(); }

    HandheldSim handheld{folders, kPort};
    QObject listener;
    std::vector<std::string> broadcasts;
    std::unique_ptr<TForm1> form;
};

TEST_F(SyncRunTest, IncrementalRunWithoutChanges)
{
    const fs::path ann = user;
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    OpenPort();
    SyncInfo back;
    RunHandheld([&] {
        Link(info, ACK);
        EmptyTable(1);
        back = Pack();
    });
    // All but the time the same; the time is the PC's now, and stored.
    SyncInfo expected = info;
    SetSyncInfoTime(expected, SyncInfoTime(back));
    EXPECT_EQ(InfoBytes(back), InfoBytes(expected));
    EXPECT_LE(std::abs(int64_t(SyncInfoTime(back)) - QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_EQ(ReadBytes(ann / QUAYLINK_INI_NAME), Bytes(back.bytes + 6, back.bytes + 10));
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 1);
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, (std::vector<std::string>{MsgSyncStarted, MsgSyncStopped, MsgSyncOK}));
    const std::string log = ReadFile(data / "Quaylink.log");
    EXPECT_NE(log.find(": NOTE begin to sync... \n"), std::string::npos) << log;
    EXPECT_NE(log.find(": NOTE Quaylink succeed!!\n \n"), std::string::npos) << log;
    EXPECT_TRUE(form->Memo1->toPlainText().contains("Quaylink Complete!!!"));
    EXPECT_EQ(Status(), "Com port is closed");
    EXPECT_FALSE(form->PortOpen());
}

TEST_F(SyncRunTest, FirstSyncOfANewUserIsAFullRun)
{
    const SyncInfo info = MakeSyncInfo("Bob", kHandheldSerial, kHandheldTime);
    OpenPort();
    RunHandheld([&] {
        Link(info, SEND_ALL);
        EmptyTable(1);
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(SEND_ALL));
        EmptyTable(6);
        Pack();
    });
    EXPECT_EQ(ListedUsers(), (std::vector<StoredRow>{{"Ann", "Ann"}, {"Bob", "Bob"}}));
    EXPECT_TRUE(fs::exists(data / "Bob" / QUAYLINK_INI_NAME));
}

TEST_F(SyncRunTest, HandheldNeverSyncedReKeysEveryTableBeforeTheAnswer)
{
    MakeRecords(PIM_NOTE, {NoteImage(0x20, "one", 3), NoteImage(0x80000007, "two", 4)});
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, 0);
    TableChanges fromPc;
    OpenPort();
    RunHandheld([&] {
        // Ann's stored time stands: the answer is still ACK.
        Link(info, ACK);
        ASSERT_TRUE(handheld.PlayTable(1, {}));
        ASSERT_TRUE(handheld.TakePcTurn(1, fromPc));
        Pack();
    });
    EXPECT_EQ(TableRows(user, PIM_NOTE), (std::vector<TableRow>{{0x80000001, 1}, {0x80000002, 1}}));
    ASSERT_EQ(fromPc.added.size(), 2u);
    EXPECT_EQ(ImageID(PIM_NOTE, fromPc.added[0]), 0x80000001u);
    EXPECT_EQ(ImageID(PIM_NOTE, fromPc.added[1]), 0x80000002u);
    for (const std::string &module : ModuleFolderNames())
        EXPECT_TRUE(fs::exists(user / module / MODIFY_DM_NAME)) << module;
}

// The one-second ticks are the test's: ten of them while a record is half
// received, as ten silent seconds would be.
TEST_F(SyncRunTest, SilenceInsideARecordAsksForItAgain)
{
    MakeRecords(PIM_NOTE, {NoteImage(0x20, "before")});
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    const Bytes record = NoteImage(0x20, "after");
    std::atomic<bool> halfSent = false;
    bool ticked = false;
    OpenPort();
    RunHandheld(
        [&] {
            Link(info, ACK);
            handheld.SendFrame(OpeningCode(1, DELETED_TBL_END));
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendFrame(EDIT_TBL_BEGIN);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendLength(uint32_t(record.size()));
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendRaw(Bytes(record.begin(), record.begin() + 5));
            halfSent = true;
            ASSERT_TRUE(handheld.ExpectFrame(RESEND));
            handheld.SendRaw(record);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendFrame(EDIT_TBL_END);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendFrame(NEW_TBL_END);
            TableChanges fromPc;
            ASSERT_TRUE(handheld.TakePcTurn(1, fromPc));
            Pack();
        },
        [&] {
            if (ticked || !halfSent || form->Link().Gathered() == 0)
                return;
            ticked = true;
            for (int tick = 0; tick < LinkStateMachine::RESEND_INTERVAL; ++tick)
                form->ConnectTimerTimer();
        });
    const Images stored = StoredImages(PIM_NOTE);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(ImageID(PIM_NOTE, stored[0]), 0x20u);
    EXPECT_NE(std::string(stored[0].begin(), stored[0].end()).find("after"), std::string::npos);
}

TEST_F(SyncRunTest, UnknownCommandsAbandonTheRun)
{
    const struct {
        const char *what;
        std::vector<std::vector<uint8_t>> units;
    } cases[] = {
        {"unknown table command", {{0xF0, 0x62}}},
        {"record length out of bounds", {{0xF0, 0x17}, {0xF0, EDIT_TBL_BEGIN}, {0xFF, 0xFF, 0xFF, 0xFF}}},
    };
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        broadcasts.clear();
        OpenPort();
        RunHandheld([&] {
            Link(info, ACK);
            for (size_t i = 0; i + 1 < c.units.size(); ++i) {
                handheld.SendRaw(c.units[i]);
                ASSERT_TRUE(handheld.ExpectFrame(ACK));
            }
            handheld.SendRaw(c.units.back());
            EXPECT_TRUE(handheld.ExpectHangUp(3000ms));
        });
        ASSERT_TRUE(WaitForBroadcasts(3));
        EXPECT_EQ(broadcasts, (std::vector<std::string>{MsgSyncStarted, MsgSyncOK, MsgSyncStopped}));
        EXPECT_TRUE(form->isVisible());
    }
}

TEST_F(SyncRunTest, VersionMismatchIsShownAndCancelled)
{
    const struct {
        uint16_t version;
        const char *message;
    } cases[] = {
        {2, "The version of Zelkor Desktop is too old, please do upgrade or Quaylink can not proceed."},
        {0, "The version of PDA's apps is too old, please do upgrade or Quaylink can not proceed."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        DialogScript script;
        script.Answer(MessageAnswer::Ok);
        SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
        info.bytes[0] = uint8_t(c.version);
        OpenPort();
        RunHandheld([&] {
            Link(info, SYNC_CANCEL);
            handheld.SendFrame(RESEND);
            SyncInfo again;
            ASSERT_TRUE(handheld.ExpectSyncInfo(again));
            EXPECT_EQ(InfoBytes(again), InfoBytes(info));
            handheld.SendFrame(PACK);
            EXPECT_TRUE(handheld.ExpectHangUp(1500ms));
        });
        ASSERT_EQ(script.Shown().size(), 1u);
        EXPECT_EQ(script.Shown()[0].text, c.message);
        EXPECT_TRUE(form->Memo1->toPlainText().contains("Quaylink Abort dut to mismatch version."));
        ASSERT_TRUE(WaitForBroadcasts(3));
        broadcasts.clear();
    }
}

TEST_F(SyncRunTest, CancelledUserDialogStoresNothing)
{
    const fs::path ann = user;
    const Bytes syncInf = ReadBytes(ann / SYNC_INFO_FILE_NAME);
    const Bytes ini = ReadBytes(ann / QUAYLINK_INI_NAME);
    // Another handheld under Ann's name: the user dialog asks, and is closed.
    const SyncInfo info = MakeSyncInfo("Ann", "ZK-OTHER", kHandheldTime);
    DialogDriver driver;
    driver.When<TUsers>([](TUsers *users) { users->close(); });
    OpenPort();
    RunHandheld([&] {
        Link(info, SYNC_CANCEL);
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectHangUp(1500ms));
    });
    EXPECT_EQ(ReadBytes(ann / SYNC_INFO_FILE_NAME), syncInf);
    EXPECT_EQ(ReadBytes(ann / QUAYLINK_INI_NAME), ini);
    ExpectNoTables(ann);
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, (std::vector<std::string>{MsgSyncStarted, MsgSyncStopped, MsgSyncOK}));
}

TEST_F(SyncRunTest, HighSpeedLinkSwitchesTheLine)
{
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    // The handheld goes on once the window has reopened its port: the
    // switch is a deferred action, late on a busy machine.
    std::promise<void> reopened;
    std::future<void> switched = reopened.get_future();
    bool told = false;
    OpenPort();
    RunHandheld(
        [&] {
            handheld.SendFrame(LINK_REQUEST_HIGH_SPEED);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            ASSERT_EQ(switched.wait_for(20s), std::future_status::ready) << "the port was never switched";
            const termios settings = handheld.Settings();
            EXPECT_EQ(cfgetospeed(&settings), speed_t(B115200));
            handheld.SendSyncInfo(info);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            EmptyTable(1);
            Pack();
        },
        [&] {
            if (told || !form->HighSpeed() || !form->PortOpen())
                return;
            told = true;
            reopened.set_value();
        });
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 0);
}

TEST_F(SyncRunTest, TwoWayNoteTable)
{
    // The PC deleted 0x30, edited its 0x80000001 and made 0x80000002; the
    // handheld deleted 0x21, edited 0x20 and made 0x40.
    MakeRecords(PIM_NOTE, {NoteImage(0x80000001, "PC edit"), NoteImage(0x80000002, "PC new"),
                           NoteImage(0x20, "before"), NoteImage(0x21, "deleted on the handheld")});
    MakeLog(PIM_NOTE, {{DELETED_TABLE, 0x30}, {EDITED_TABLE, 0x80000001}, {NEW_TABLE, 0x80000002}});
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    TableChanges handheldSide;
    handheldSide.deleted = DeletedIdsBlock(1, {0x21});
    handheldSide.edited = {NoteImage(0x20, "after")};
    handheldSide.added = {NoteImage(0x40, "made on the handheld")};
    TableChanges fromPc;
    OpenPort();
    RunHandheld([&] {
        Link(info, ACK);
        ASSERT_TRUE(handheld.PlayTable(1, handheldSide));
        ASSERT_TRUE(handheld.TakePcTurn(1, fromPc));
        Pack();
    });
    EXPECT_EQ(fromPc.deleted, DeletedIdsBlock(1, {0x30}));
    ASSERT_EQ(fromPc.edited.size(), 1u);
    EXPECT_EQ(ImageID(PIM_NOTE, fromPc.edited[0]), 0x80000001u);
    ASSERT_EQ(fromPc.added.size(), 1u);
    EXPECT_EQ(ImageID(PIM_NOTE, fromPc.added[0]), 0x80000002u);

    std::map<uint32_t, std::string> stored;
    for (const Bytes &image : StoredImages(PIM_NOTE))
        stored[ImageID(PIM_NOTE, image)] = std::string(image.begin(), image.end());
    EXPECT_EQ(stored.size(), 4u);
    EXPECT_FALSE(stored.count(0x21));
    EXPECT_NE(stored[0x20].find("after"), std::string::npos);
    EXPECT_NE(stored[0x40].find("made on the handheld"), std::string::npos);
    EXPECT_EQ(LogRows(user, PIM_NOTE), (std::vector<std::pair<uint32_t, uint32_t>>{}));
}

// Both sides changed their notes and their addresses; every byte each way is
// the same as in the recording of this run made from an earlier build of the
// program (tests/data/two_way_run.txt).
TEST_F(SyncRunTest, TwoWayNoteAndAddressRunKeepsItsBytes)
{
    MakeRecords(PIM_NOTE, {NoteImage(0x80000001, "PC edit"), NoteImage(0x80000002, "PC new"),
                           NoteImage(0x20, "before"), NoteImage(0x21, "deleted on the handheld")});
    MakeLog(PIM_NOTE, {{DELETED_TABLE, 0x30}, {EDITED_TABLE, 0x80000001}, {NEW_TABLE, 0x80000002}});
    MakeRecords(PIM_ADDRESS, {AddressImage(0x80000003, 1, "Lin", "PC edit"), AddressImage(0x80000004, 2, "Wu", "PC new"),
                              AddressImage(0x80000005, 1, "Xu", "PC new too"), AddressImage(0x50, 1, "Ma", "before"),
                              AddressImage(0x51, 3, "He", "deleted on the handheld")});
    // The PC's categories changed: its block carries its lists, and its
    // pending deletion waits for a later run.
    MakeLog(PIM_ADDRESS, {{GROUP_TABLE, 0}, {DELETED_TABLE, 0x60}, {EDITED_TABLE, 0x80000003},
                          {NEW_TABLE, 0x80000004}, {NEW_TABLE, 0x80000005}});

    TableChanges notes;
    notes.deleted = DeletedIdsBlock(PIM_NOTE, {0x21});
    notes.edited = {NoteImage(0x20, "after")};
    notes.added = {NoteImage(0x40, "made on the handheld")};
    TableChanges addresses;
    Bytes deletedIds(4);
    PutBE32(deletedIds.data(), 0x51);
    addresses.deleted = DeletedTableBlock(
        PIM_ADDRESS, {{SECTION_DELETED_IDS, 1, deletedIds}, NamedSection(SECTION_CATEGORIES, {{2, "Family"}, {3, "Golf"}})});
    addresses.edited = {AddressImage(0x50, 2, "Ma", "after")};
    addresses.added = {AddressImage(0x41, 3, "Zhou", "made on the handheld"),
                       AddressImage(0x42, 1, "Qian", "made there too")};

    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    SyncInfo back;
    OpenPort();
    RunHandheld([&] {
        Link(info, ACK);
        TableChanges fromPc;
        ASSERT_TRUE(handheld.PlayTable(PIM_NOTE, notes));
        ASSERT_TRUE(handheld.TakePcTurn(PIM_NOTE, fromPc));
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        ASSERT_TRUE(handheld.PlayTable(PIM_ADDRESS, addresses));
        ASSERT_TRUE(handheld.TakePcTurn(PIM_ADDRESS, fromPc));
        back = Pack();
    });
    EXPECT_EQ(ReadBytes(user / QUAYLINK_INI_NAME),
              Bytes(back.bytes + SYNC_INFO_TIME_OFFSET, back.bytes + SYNC_INFO_TIME_OFFSET + 4));
    EXPECT_EQ(TranscriptText(handheld.Transcript()), ReadFile(fs::path(TIDEWELL_TEST_DATA) / "two_way_run.txt"));
}

// The handheld never synced, so every table is re-keyed before the answer;
// the notes' ID.dat cannot be written (a folder stands in its place). The
// run is abandoned with a trace naming the table: the handheld gets no
// answer and nothing of any table, no later table is re-keyed, and
// Quaylink.ini keeps the last sync's time.
TEST_F(SyncRunTest, TableThatCannotBeReKeyedAbandonsTheRun)
{
    MakeRecords(PIM_NOTE, {NoteImage(0x20, "one")});
    fs::create_directories(Module(PIM_NOTE) / ID_FILE_NAME / "in the way");
    MakeRecords(PIM_ADDRESS, {AddressImage(0x50, 2, "Ma", "kept")});
    MakeLog(PIM_ADDRESS, {{EDITED_TABLE, 0x50}});
    const Snapshot addresses = FolderSnapshot(Module(PIM_ADDRESS));
    const Bytes lastSync = ReadBytes(user / QUAYLINK_INI_NAME);
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, 0);
    OpenPort();
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendSyncInfo(info);
        EXPECT_TRUE(handheld.ExpectHangUp());
    });
    EXPECT_TRUE(form->Memo1->toPlainText().contains("NOTE: the table could not be re-keyed"));
    EXPECT_EQ(Status(), "Com port is closed");
    EXPECT_EQ(ReadBytes(user / QUAYLINK_INI_NAME), lastSync);
    EXPECT_EQ(FolderSnapshot(Module(PIM_ADDRESS)), addresses);
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, (std::vector<std::string>{MsgSyncStarted, MsgSyncOK, MsgSyncStopped}));
}

// The pause after a new record's length leaves the window free: a click and
// a repaint queued as the pause begins are handled while the link pauses,
// before the record, which the handheld sends at once, is read.
TEST_F(SyncRunTest, WindowTakesClicksAndPaintsDuringThePauseBeforeANewRecord)
{
    MakeRecords(PIM_NOTE, {});
    TableChanges notes;
    notes.added = {NoteImage(0x40, "first"), NoteImage(0x41, "second")};
    QWidget *viewport = form->Memo1->viewport();
    int queued = 0;
    QObject::connect(form->Memo1, &QPlainTextEdit::textChanged, &listener, [&] {
        if (form->Memo1->document()->lastBlock().text() != "Send ACK OK...")
            return;
        ++queued;
        const QPointF at(4, 4);
        QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(viewport, new QMouseEvent(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at),
                                                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        viewport->update();
    });
    // The records read when each click or paint came, while the link paused.
    std::map<QEvent::Type, std::vector<long>> duringPause;
    EventWatch watch(viewport, [&](QEvent::Type type) {
        if (form->Link().State() == PAUSE_BEFORE_NEW_RECORD)
            duringPause[type].push_back(form->Link().NewRecordCount());
    });
    const long before = form->Link().NewRecordCount();
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    OpenPort();
    RunHandheld([&] {
        Link(info, ACK);
        ASSERT_TRUE(handheld.PlayTable(PIM_NOTE, notes));
        TableChanges fromPc;
        ASSERT_TRUE(handheld.TakePcTurn(PIM_NOTE, fromPc));
        Pack();
    });
    EXPECT_EQ(queued, 2);
    EXPECT_EQ(duringPause[QEvent::MouseButtonPress], (std::vector<long>{before, before + 1}));
    ASSERT_FALSE(duringPause[QEvent::Paint].empty());
    EXPECT_EQ(form->Link().NewRecordCount(), before + 2);
    EXPECT_EQ(StoredImages(PIM_NOTE), (Images{notes.added[0], notes.added[1]}));
}

TEST_F(SyncRunTest, HandheldTableFailureThenCancel)
{
    const SyncInfo info = MakeSyncInfo("Ann", kHandheldSerial, kHandheldTime);
    OpenPort();
    RunHandheld([&] {
        Link(info, ACK);
        handheld.SendFrame(OpeningCode(1, AP_INIT_FAIL));
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(NEW_TBL_END));
        handheld.SendFrame(SYNC_CANCEL);
        EXPECT_TRUE(handheld.ExpectHangUp(1500ms));
    });
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, (std::vector<std::string>{MsgSyncStarted, MsgSyncStopped, MsgSyncOK}));
}

TEST_F(SyncRunTest, BusyDesktopRefusesTheLinkUntilThePortOpensAgain)
{
    OpenPort();
    auto busy = std::make_unique<NamedLock>(DESKTOP_BUSY_LOCK_NAME);
    ASSERT_TRUE(busy->TryLock());
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(SYNC_CANCEL));
        EXPECT_TRUE(handheld.ExpectHangUp(1000ms));
    });
    ASSERT_TRUE(WaitForBroadcasts(1));
    EXPECT_EQ(broadcasts, std::vector<std::string>{MsgSyncOK});
    EXPECT_EQ(form->Link().State(), LINK_IDLE);
    busy.reset();
    OpenPort();
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        EXPECT_TRUE(handheld.ExpectFrame(ACK));
    });
}

} // namespace
