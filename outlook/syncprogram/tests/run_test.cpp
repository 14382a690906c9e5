// Whole sync runs: the TidewellOutlook window with the real Outlook sync
// library on a store of the Outlook stand-in for "Wei", a handheld on a
// pseudo-terminal, the desktop's side of the session bus listening to the
// broadcasts, and where a test needs it Outlook's host with the
// change-tracking add-in.
#include "outlook/syncprogram/MainForm.h"

#include "Pim/Data/PIMFiles.h"
#include "outlook/host/tests/support/OutlookHostProcess.h"
#include "outlook/host/tests/support/ProgramFolder.h"
#include "outlook/library/SyncStoreFiles.h"
#include "outlook/library/tests/support/AddressRecords.h"
#include "outlook/library/tests/support/MirelleTest.h"
#include "outlook/model/Item.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/NoteItem.h"
#include "outlook/model/Store.h"
#include "outlook/syncprogram/tests/OutlookSyncTestSupport.h"
#include "platform/broadcast.h"
#include "platform/byteorder.h"
#include "platform/datafolder.h"
#include "platform/registry.h"
#include "sync/QuaylinkFiles.h"
#include "sync/SyncMessages.h"
#include "sync/TidewellSettings.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FormControls.h"
#include "testsupport/HandheldSim.h"
#include "testsupport/HandheldUnits.h"
#include "testsupport/PeerThread.h"
#include "testsupport/RunProgram.h"

#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <termios.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

const int kPort = 1; // COM2, the window's port when nothing is stored
const int32_t kStoredTime = 0x5F000000;
const int32_t kHandheldTime = 0x5F000100;
const std::vector<uint8_t> kBusy = {SYNC_FRAME_BYTE, PC_BUSY};

std::vector<std::string> AllBroadcasts()
{
    return {MsgSyncStarted, MsgSyncStopped, MsgSyncOK};
}

class OutlookRunTest : public OutlookSyncTest {
protected:
    OutlookRunTest()
    {
        // The handheld named its line in the registry file anew.
        PointPort(kPort, handheld.device());
        setenv("MIRELLE_WAIT_SCALE", "0", 1);
        unsetenv("ZELKOR_OUTLOOK_FAULT");
        for (const char *text : {MsgSyncStarted, MsgSyncStopped, MsgSyncOK}) {
            auto *subscription = new MessageSubscription(text, &listener);
            QObject::connect(subscription, &MessageSubscription::Received, &listener,
                             [this, text] { broadcasts.push_back(text); });
        }
    }

    ~OutlookRunTest() override
    {
        form.reset();
        unsetenv("MIRELLE_WAIT_SCALE");
        unsetenv("ZELKOR_OUTLOOK_FAULT");
    }

    // The window, made once the test has set what the library reads.
    void ShowForm()
    {
        form = std::make_unique<TForm1>();
        form->show();
        statuses.clear();
        QObject::connect(form->StatusBar1, &QStatusBar::messageChanged,
                         [this](const QString &text) { statuses << text; });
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

    // The PC's next frame, once the PC_BUSY frames ahead of it are counted.
    ::testing::AssertionResult ExpectAfterBusy(uint8_t code, int &busy)
    {
        for (;;) {
            const std::vector<uint8_t> frame = handheld.Receive(2, 30s);
            if (frame == kBusy) {
                ++busy;
                continue;
            }
            if (frame == std::vector<uint8_t>{SYNC_FRAME_BYTE, code})
                return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "got " << frame.size() << " bytes, not the frame " << int(code);
        }
    }

    // The link request and the SyncInfo, answered as expected (a start
    // slowed by a busy machine may send PC_BUSY ahead of the answer).
    void Link(const SyncInfo &info, uint8_t answer)
    {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendSyncInfo(info);
        int busy = 0;
        ASSERT_TRUE(ExpectAfterBusy(answer, busy));
    }

    // The two PACKs: the SyncInfo comes back, then the port closes once
    // the library's run has ended.
    SyncInfo Pack(std::chrono::milliseconds closing = 1000ms)
    {
        SyncInfo back;
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectSyncInfo(back));
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectHangUp(closing));
        return back;
    }

    // A table on both sides; what the PC sent of it.
    TableChanges Table(unsigned table, const TableChanges &fromHandheld = {})
    {
        TableChanges fromPc;
        EXPECT_TRUE(handheld.PlayTable(table, fromHandheld));
        EXPECT_TRUE(handheld.TakePcTurn(table, fromPc));
        return fromPc;
    }

    fs::path Marker() const { return SyncFolder() / SYNC_MARKER_NAME; }
    bool Traced(const QString &line) const { return form->Memo1->toPlainText().split('\n').contains(line); }

    HandheldSim handheld{folders, kPort};
    QObject listener;
    std::vector<std::string> broadcasts;
    std::unique_ptr<TForm1> form;
    QStringList statuses;
};

// The same user as last time, Quaylink.ini holding a time: a sync of
// changes, here of a table the library does not serve.
TEST_F(OutlookRunTest, IncrementalRunOfATableTheLibraryDoesNotServe)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    const SyncInfo info = HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1");
    SyncInfo back;
    std::chrono::steady_clock::duration closing{};
    RunHandheld([&] {
        Link(info, UNIT_ID_ACK);
        handheld.SendFrame(0x37);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendFrame(EDIT_TBL_END);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendFrame(NEW_TBL_END);
        ASSERT_TRUE(handheld.ExpectFrame(DELETED_TBL_END));
        handheld.SendFrame(ACK);
        ASSERT_TRUE(handheld.ExpectFrame(EDIT_TBL_END));
        handheld.SendFrame(ACK);
        ASSERT_TRUE(handheld.ExpectFrame(NEW_TBL_END));
        handheld.SendFrame(PACK);
        ASSERT_TRUE(handheld.ExpectSyncInfo(back));
        const auto lastPack = std::chrono::steady_clock::now();
        handheld.SendFrame(PACK);
        EXPECT_TRUE(handheld.ExpectHangUp(1000ms));
        closing = std::chrono::steady_clock::now() - lastPack;
    });
    EXPECT_LT(closing, 1000ms);
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 1);
    // All but the time as it came; the time is now, and stored.
    SyncInfo expected = info;
    SetSyncInfoTime(expected, SyncInfoTime(back));
    EXPECT_EQ(std::vector<uint8_t>(back.bytes, back.bytes + SYNC_INFO_SIZE),
              std::vector<uint8_t>(expected.bytes, expected.bytes + SYNC_INFO_SIZE));
    EXPECT_LE(std::abs(int64_t(SyncInfoTime(back)) - QDateTime::currentSecsSinceEpoch()), 5);
    EXPECT_EQ(ReadLastSyncTime(DataFolder()), SyncInfoTime(back));
    EXPECT_FALSE(fs::exists(Marker())) << "the library's run has ended";
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, AllBroadcasts());
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->Link().State() == LINK_IDLE; }, 5000));
    EXPECT_TRUE(Traced("Call fMyGetOutlook"));
    EXPECT_TRUE(Traced("Now syncing 开销"));
    EXPECT_TRUE(statuses.contains("传输 开销..."));
    const std::string log = FileContents(DataFolder() / QUAYLINK_LOG_NAME);
    EXPECT_NE(log.find(" : 开销 begin to sync... \n"), std::string::npos) << log;
    EXPECT_NE(log.find(" : 开销 Quaylink succeed!!\n \n"), std::string::npos) << log;
    EXPECT_FALSE(form->PortOpen());
}

// A link request at high speed: BaudRate 0, and a second later the port is
// opened again at 115200 baud, where the run goes on.
TEST_F(OutlookRunTest, HighSpeedLinkSwitchesTheLineASecondLater)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST_HIGH_SPEED);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
    });
    EXPECT_EQ(RegistryReadInt(TIDEWELL_KEY, "BaudRate"), 0);
    EXPECT_TRUE(form->SpeedTimer->isActive());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Traced("Switch to HighSpeed..."); }, 5000));
    EXPECT_TRUE(form->PortOpen());
    EXPECT_TRUE(form->HighSpeed());
    const termios line = handheld.Settings();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B115200));
    RunHandheld([&] {
        handheld.SendSyncInfo(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"));
        int busy = 0;
        ASSERT_TRUE(ExpectAfterBusy(UNIT_ID_ACK, busy));
        Table(3);
        Pack();
    });
}

// Without Quaylink.ini everything is exchanged: a never-synced handheld
// takes the store's note, and in the next run its deletion of that note
// moves the item to Deleted Items.
TEST_F(OutlookRunTest, WithoutQuaylinkIniEverythingGoesAndADeletionReachesTheStore)
{
    auto note = std::dynamic_pointer_cast<Outlook::NoteItem>(store.Open()->CreateItem(Outlook::olNoteItem));
    ASSERT_TRUE(note);
    note->SetBody("hello");
    note->Save();
    const std::string entryId = note->EntryID();
    ShowForm();
    OpenPort();
    TableChanges first;
    SyncInfo back;
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, 0, "Wei", "SN-1"), SEND_ALL_REQUEST);
        first = Table(1);
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(SEND_ALL));
        Table(3);
        back = Pack();
    });
    ASSERT_EQ(first.added.size(), 1u) << "the store's note goes as new";
    ASSERT_GE(first.added[0].size(), 10u);
    const uint32_t id = uint32_t(first.added[0][6]) << 24 | uint32_t(first.added[0][7]) << 16 |
                        uint32_t(first.added[0][8]) << 8 | first.added[0][9];
    EXPECT_EQ(id, 0x80000001u);
    ASSERT_NE(ReadLastSyncTime(DataFolder()), 0);

    fs::remove(DataFolder() / QUAYLINK_INI_NAME);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    OpenPort();
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, SyncInfoTime(back), "Wei", "SN-1"), SEND_ALL_REQUEST);
        TableChanges deletion;
        deletion.deleted = DeletedIdsBlock(1, {id});
        Table(1, deletion);
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(SEND_ALL));
        Table(3);
        Pack();
    });
    EXPECT_TRUE(fs::exists(store.path() / "deleted" / (entryId + ".ics")));
    EXPECT_FALSE(fs::exists(store.path() / "notes" / (entryId + ".ics")));
}

// A slow Outlook: the handheld hears PC_BUSY every second while the
// library starts, and the run goes on.
TEST_F(OutlookRunTest, ASlowStartKeepsTheHandheldWaiting)
{
    setenv("MIRELLE_WAIT_SCALE", "1", 1);
    setenv("ZELKOR_OUTLOOK_FAULT", "folder=12", 1);
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    int busy = 0;
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendSyncInfo(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"));
        ASSERT_TRUE(ExpectAfterBusy(UNIT_ID_ACK, busy));
        Table(3);
        // The library's end waits for Outlook three seconds.
        Pack(10000ms);
    });
    EXPECT_GE(busy, 4);
    EXPECT_TRUE(Traced("Now syncing 开销"));
}

// Outlook cannot be logged on to: the run ends unanswered, the port
// closes, and the next link request asks for Outlook again.
TEST_F(OutlookRunTest, AStartThatFailsEndsUnansweredAndTheNextAsksAgain)
{
    setenv("MIRELLE_WAIT_SCALE", "1", 1);
    setenv("ZELKOR_OUTLOOK_FAULT", "logon", 1);
    ShowForm();
    OpenPort();
    int busy = 0;
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendSyncInfo(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"));
        while (handheld.Receive(2, 3000ms) == kBusy)
            ++busy;
        EXPECT_TRUE(handheld.ExpectHangUp(5000ms));
    });
    EXPECT_GE(busy, 1);
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, AllBroadcasts());
    EXPECT_FALSE(form->Mirelle().Bound()) << "released after the failed start";
    EXPECT_TRUE(Traced("syncstart return -2, terminating..."));
    EXPECT_EQ(form->StatusBar1->currentMessage(), "串口已关闭");

    unsetenv("ZELKOR_OUTLOOK_FAULT");
    setenv("MIRELLE_WAIT_SCALE", "0", 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    OpenPort();
    EXPECT_TRUE(form->Mirelle().Bound());
    RunHandheld([&] {
        handheld.SendFrame(LINK_REQUEST);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
    });
    EXPECT_TRUE(Traced("Call fMyGetOutlook"));
}

// An Outlook the user starts after a run is left running by the next run
// and by the program's end.
TEST_F(OutlookRunTest, AnOutlookStartedBetweenRunsLivesOn)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    const SyncInfo info = HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1");
    RunHandheld([&] {
        Link(info, UNIT_ID_ACK);
        Table(3);
        Pack();
    });
    HostProcess host(store.path());
    ASSERT_TRUE(host.Ready());
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    OpenPort();
    RunHandheld([&] {
        Link(info, UNIT_ID_ACK);
        Table(3);
        Pack();
    });
    Click(form.get(), "Button7");
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Mirelle().Bound()) << "the library is unloaded, its threads done";
    EXPECT_FALSE(host.Ended(0ms));
}

TEST_F(OutlookRunTest, ALengthThePcCannotTakeEndsTheRun)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"), UNIT_ID_ACK);
        handheld.SendFrame(0x16);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendLength(0xFFFFFFFF);
        EXPECT_TRUE(handheld.ExpectHangUp());
    });
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(fs::exists(Marker())) << "the library's run has ended";
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, AllBroadcasts());
    EXPECT_EQ(form->StatusBar1->currentMessage(), "传输超时");
}

// Outlook with the change-tracking add-in running beside the window: the
// run's own writes are no edits of the user's, but an edit made once the
// window says the run is complete is, and the next run sends it.
TEST_F(OutlookRunTest, AnEditMadeOnceTheRunIsShownCompleteReachesTheNextRun)
{
    auto app = store.Open();
    std::string entryIds[2];
    for (int i = 0; i < 2; ++i) {
        auto contact = app->CreateItem(Outlook::olContactItem);
        contact->SetProperty("LastName", i == 0 ? "Handheld" : "User");
        contact->Save();
        entryIds[i] = contact->EntryID();
    }
    ProgramFolder programs(folders / "programs");
    programs.Add(ZLKOLK_PATH);
    programs.Add(ZLKOLTB_PATH);
    const ProgramRun registered = RunProgram({programs.Host().string(), "--register", "ZLKOLK"}, folders.path());
    ASSERT_EQ(registered.exitCode, 0) << registered.output;
    const fs::path hostErrors = folders / "host-errors.txt";
    OutlookHostProcess host(programs.Host(), {}, hostErrors);
    ASSERT_TRUE(host.WaitUntilReady()) << FileContents(hostErrors);

    // The first run gives the handheld both contacts.
    ShowForm();
    OpenPort();
    TableChanges first;
    SyncInfo back;
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, 0, "Wei", "SN-1"), SEND_ALL_REQUEST);
        first = Table(6);
        back = Pack();
    });
    std::map<std::string, uint32_t> ids;  // by last name
    for (const Bytes &record : first.added) {
        const std::optional<std::vector<std::string>> values = ImageValues(record, ADDR_FIELD_COUNT);
        ASSERT_TRUE(values);
        ids[TextOf((*values)[ADDR_LASTNAME])] = GetBE32(&record[2 * ADDR_FIELD_COUNT]);
    }
    ASSERT_EQ(ids.size(), 2u);

    // The next run stores the handheld's edit of one; once the window says
    // the run is complete, the user edits the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    OpenPort();
    bool edited = false;
    std::vector<ChangeRowSeen> noted;
    QObject watching;  // the connection goes before the locals it uses
    QObject::connect(form->StatusBar1, &QStatusBar::messageChanged, &watching, [&](const QString &text) {
        if (edited || text != "传输完成！")
            return;
        edited = true;
        auto contact = store.Open()->GetNamespace("MAPI")->GetItemFromID(entryIds[1]);
        contact->SetProperty("JobTitle", "Engineer");
        contact->Save();
        EXPECT_TRUE(Outlook::SettleHost(store.path()));
        noted = ChangeRows(SyncFolder() / "Address").value_or(std::vector<ChangeRowSeen>{});
    });
    TableChanges handheldEdit;
    handheldEdit.edited = {AddressRecord(ids["Handheld"], {{ADDR_LASTNAME, "Handheld"}, {ADDR_TITLE, "Manager"}})};
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, SyncInfoTime(back), "Wei", "SN-1"), UNIT_ID_ACK);
        EXPECT_TRUE(Table(6, handheldEdit).edited.empty());
        // The port closes after the user's edit, made while the end runs.
        back = Pack(HandheldSim::kAnswerTime);
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(noted, (std::vector<ChangeRowSeen>{{ids["User"], CHANGE_EDITED}}));

    // The next run sends the user's edit, and only that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    OpenPort();
    TableChanges next;
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, SyncInfoTime(back), "Wei", "SN-1"), UNIT_ID_ACK);
        next = Table(6);
        Pack();
    });
    EXPECT_TRUE(next.added.empty());
    EXPECT_TRUE(next.deleted.empty());
    ASSERT_EQ(next.edited.size(), 1u);
    const std::optional<std::vector<std::string>> values = ImageValues(next.edited[0], ADDR_FIELD_COUNT);
    ASSERT_TRUE(values);
    EXPECT_EQ(GetBE32(&next.edited[0][2 * ADDR_FIELD_COUNT]), ids["User"]);
    EXPECT_EQ(TextOf((*values)[ADDR_TITLE]), "Engineer");
    EXPECT_EQ(FileContents(hostErrors), "");
}

// A contact the store cannot save (a file where contacts/ should be, as a
// read-only folder or a full disk would have it): the handheld's record is
// not acknowledged, so the handheld keeps it; the run ends as failed, and
// the window, the trace and Quaylink.log name the table and what failed.
// The next run, on a store that takes it, stores the contact once, and the
// note sent again beside it stays one note.
TEST_F(OutlookRunTest, ARecordTheStoreCannotSaveEndsTheRunAndComesAgain)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    const SyncInfo info = HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1");
    TableChanges notes, contacts;
    notes.added = {NoteRecord(0x10, "note", 2)};
    contacts.added = {AddressRecord(
        0x20, {{ADDR_LASTNAME, "Li"}, {ADDR_FIRSTNAME, "Wei"}, {ADDR_PHONE1, "111"}, {ADDR_PHONETYPE, "313"}})};
    const std::vector<uint8_t> &contact = contacts.added[0];
    ShowForm();
    OpenPort();
    std::optional<FileInPlaceOf> refused;
    RunHandheld([&] {
        Link(info, UNIT_ID_ACK);
        Table(1, notes);
        refused.emplace(store.path() / "contacts");
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        for (uint8_t frame : {OpeningCode(6, DELETED_TBL_END), uint8_t(EDIT_TBL_END), uint8_t(NEW_TBL_BEGIN)}) {
            handheld.SendFrame(frame);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
        }
        handheld.SendLength(uint32_t(contact.size()));
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        handheld.SendRaw(contact);
        EXPECT_TRUE(handheld.ExpectHangUp());
    });
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, AllBroadcasts());
    EXPECT_EQ(form->StatusBar1->currentMessage(), "传输失败：通讯录 the handheld's change could not be stored");
    EXPECT_FALSE(statuses.contains("传输完成！")) << statuses.join('|').toStdString();
    EXPECT_TRUE(Traced("ADDRESS: the handheld's change could not be stored"));
    const std::string log = FileContents(DataFolder() / QUAYLINK_LOG_NAME);
    EXPECT_NE(log.find(" : 通讯录 the handheld's change could not be stored \n"), std::string::npos) << log;
    EXPECT_EQ(log.find(" : 通讯录 Quaylink succeed"), std::string::npos) << log;
    EXPECT_EQ(ReadLastSyncTime(DataFolder()), kStoredTime) << "the run never came to its PACK";
    EXPECT_FALSE(fs::exists(Marker())) << "the library's run has ended";
    refused.reset();
    EXPECT_EQ(FolderEntries(store.path() / "contacts"), std::vector<std::string>{});
    EXPECT_EQ(MapRows(SyncFolder() / "Address").value_or(std::vector<MapRowSeen>{}), std::vector<MapRowSeen>{});

    ASSERT_TRUE(QTest::qWaitFor([&] { return form->Button1->isEnabled(); }, 5000));
    statuses.clear();
    OpenPort();
    RunHandheld([&] {
        Link(info, UNIT_ID_ACK);
        Table(1, notes);
        handheld.SendFrame(TBL_NEXT);
        ASSERT_TRUE(handheld.ExpectFrame(ACK));
        Table(6, contacts);
        Pack();
    });
    EXPECT_TRUE(statuses.contains("传输完成！")) << statuses.join('|').toStdString();
    const std::optional<std::vector<MapRowSeen>> noteRows = MapRows(SyncFolder() / "Note"),
                                                 contactRows = MapRows(SyncFolder() / "Address");
    ASSERT_TRUE(noteRows && contactRows);
    ASSERT_EQ(noteRows->size(), 1u);
    EXPECT_EQ((*noteRows)[0].id, 0x10u);
    EXPECT_EQ(FolderEntries(store.path() / "notes"), std::vector<std::string>{(*noteRows)[0].entryId + ".ics"});
    ASSERT_EQ(contactRows->size(), 1u);
    EXPECT_EQ((*contactRows)[0].id, 0x20u);
    EXPECT_EQ(FolderEntries(store.path() / "contacts"),
              std::vector<std::string>{(*contactRows)[0].entryId + ".vcf"});
    const ProgramRun khard = RunKhard(store.path() / "contacts", folders.path(), {"phone", "--parsable"});
    EXPECT_EQ(khard.exitCode, 0) << khard.output;
    EXPECT_EQ(khard.output, "111\tWei Li\tCELL\n");
}

// The PC's side of a table that cannot be read (a file where the table's
// folder of the sync store should be) ends the run unanswered as well.
TEST_F(OutlookRunTest, ThePcsSideOfATableThatCannotBeReadEndsTheRunAsFailed)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    ShowForm();
    OpenPort();
    std::optional<FileInPlaceOf> refused;
    RunHandheld([&] {
        Link(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"), UNIT_ID_ACK);
        refused.emplace(SyncFolder() / "Note");
        ASSERT_TRUE(handheld.PlayTable(1, {}));
        EXPECT_TRUE(handheld.ExpectHangUp());
    });
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(form->StatusBar1->currentMessage(), "传输失败：记事 the PC's deletions could not be read");
    EXPECT_TRUE(Traced("NOTE: the PC's deletions could not be read"));
    EXPECT_EQ(ReadLastSyncTime(DataFolder()), kStoredTime);
}

// Each way a run ends tells the desktop the same two things.
TEST_F(OutlookRunTest, EveryEndBroadcastsTheSameTwoMessages)
{
    ASSERT_TRUE(WriteLastSyncTime(DataFolder(), kStoredTime));
    const SyncInfo info = HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1");
    const struct {
        const char *name;
        const char *fault;
        std::function<void()> script;
        std::function<void()> step;
        const char *status;
    } cases[] = {
        {"cancel", nullptr,
         [&] {
             Link(info, UNIT_ID_ACK);
             Table(3);
             handheld.SendFrame(SYNC_CANCEL);
             EXPECT_TRUE(handheld.ExpectHangUp());
         },
         {}, "用户取消传送"},
        {"time-out", nullptr,
         [&] {
             Link(info, UNIT_ID_ACK);
             EXPECT_TRUE(handheld.ExpectHangUp(60000ms));
         },
         [&] {
             if (form->Link().State() == WAIT_TABLE)
                 for (int i = 0; i < LinkStateMachine::TIME_OUT_LIMIT; ++i)
                     form->ConnectTimerTimer();
         },
         "传输超时"},
        {"failed start", "open",
         [&] {
             handheld.SendFrame(LINK_REQUEST);
             EXPECT_TRUE(handheld.ExpectFrame(ACK));
             handheld.SendSyncInfo(info);
             EXPECT_TRUE(handheld.ExpectHangUp());
         },
         {}, " "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault)
            setenv("ZELKOR_OUTLOOK_FAULT", c.fault, 1);
        ShowForm();
        OpenPort();
        broadcasts.clear();
        RunHandheld(c.script, c.step);
        ASSERT_TRUE(WaitForBroadcasts(3));
        EXPECT_EQ(broadcasts, AllBroadcasts());
        EXPECT_TRUE(statuses.contains(c.status)) << statuses.join('|').toStdString();
        EXPECT_FALSE(fs::exists(Marker()));
        form.reset();
        unsetenv("ZELKOR_OUTLOOK_FAULT");
    }
}

// The user leaves while Outlook is still starting: the window goes at once,
// the library's run is ended after its start, and then it is unloaded.
TEST_F(OutlookRunTest, ExitDuringASlowStart)
{
    setenv("MIRELLE_WAIT_SCALE", "1", 1);
    ShowForm();
    OpenPort();
    // The library's start runs with the window's events going on: the
    // user's click comes from a timer of the window's thread.
    bool clicked = false, hiddenBeforeTheEnd = false;
    std::atomic<bool> heardBusy = false;
    QTimer user;
    user.setInterval(20);
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (clicked || !heardBusy || !form->Link().Busy())
            return;
        clicked = true;
        user.stop();
        QTimer::singleShot(100, [&] { hiddenBeforeTheEnd = !form->isVisible() && form->Mirelle().Bound(); });
        Click(form.get(), "Button7");
    });
    user.start();
    RunHandheld(
        [&] {
            handheld.SendFrame(LINK_REQUEST);
            ASSERT_TRUE(handheld.ExpectFrame(ACK));
            handheld.SendSyncInfo(HandheldSyncInfo(1, kHandheldTime, "Wei", "SN-1"));
            ASSERT_EQ(handheld.Receive(2), kBusy);
            heardBusy = true;
            while (handheld.Receive(2, 3000ms) == kBusy) {
            }
            EXPECT_TRUE(handheld.ExpectHangUp());
        });
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(hiddenBeforeTheEnd);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Mirelle().Bound());
    EXPECT_FALSE(fs::exists(Marker())) << "the run's end came after its start";
    ASSERT_TRUE(WaitForBroadcasts(3));
    EXPECT_EQ(broadcasts, AllBroadcasts());
}

} // namespace
