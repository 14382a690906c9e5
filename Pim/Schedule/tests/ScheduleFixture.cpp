/*
 * Gives the schedule tests their data and their hands: it stores appointments in a table, opens
 * the schedule frame on it, works the list and the dialog as a user would, and reads back the
 * table, the log and the boxes shown. StoreAppointments writes through the engine directly rather
 * than through the schedule's store, so the code under test does not prepare its own input. Tests
 * store their appointments first and then call OpenSchedule, which sets the frame that the list
 * helpers use.
 */
#include "Pim/Schedule/tests/ScheduleFixture.h"

#include "Pim/Data/DMSession.h"
#include "Pim/Data/PIMSchema.h"
#include "Pim/Frame/ReportList.h"
#include "testsupport/FormControls.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>

namespace fs = std::filesystem;

// Every appointment gets the same id and an empty note; a test that needs others sets them on the
// result.
ScheRec Appointment(int32_t date, int8_t startH, int8_t startM, int8_t endH, int8_t endM, int32_t warnID,
                    const std::string &subject)
{
    ScheRec rec{};
    rec.dwUniqueIdA = 0x10;
    rec.cStartTimeH = startH;
    rec.cStartTimeM = startM;
    rec.cEndTimeH = endH;
    rec.cEndTimeM = endM;
    rec.cDate = date;
    // All ones, not the zeros of ScheRec{}, stand for "not set" in the one-byte fields, where 0
    // would be a value.
    rec.cWarn = rec.cWarnUnit = rec.cRptType = rec.cRptEndOnY = rec.cRptEndOnM = rec.cRptEndOnD = rec.cRptFreq =
        rec.cRptON = rec.cMonByDay = rec.cPreMin = SCHEDULE_NOT_SET;
    rec.cWarnID = warnID;
    rec.cSubject = subject;
    return rec;
}

fs::path ScheduleFixture::ScheduleFolder() const
{
    return data / "bob" / "Schedule";
}

// Makes no entry in the change log, so LogPairs shows none for these. In a new table the record
// numbers follow the order of the vector, starting at 0.
void ScheduleFixture::StoreAppointments(const std::vector<ScheRec> &appointments)
{
    fs::create_directories(ScheduleFolder());
    DMSession session;
    ASSERT_EQ(session.Open(ScheduleFile("Schedule.dm"), {}, SchDMField), DMOpenResult::Opened);
    DMCS *table = session.Handle();
    for (const ScheRec &rec : appointments) {
        ASSERT_GE(DMAppend(table), 0);
        const std::pair<WORD, const void *> numbers[] = {
            {FLD_UNIQUEID, &rec.dwUniqueIdA}, {FLD_STARTTIMEH, &rec.cStartTimeH}, {FLD_STARTTIMEM, &rec.cStartTimeM},
            {FLD_ENDTIMEH, &rec.cEndTimeH},   {FLD_ENDTIMEM, &rec.cEndTimeM},     {FLD_DATE, &rec.cDate},
            {FLD_WARN, &rec.cWarn},           {FLD_WARNUNIT, &rec.cWarnUnit},     {FLD_WARNID, &rec.cWarnID},
            {FLD_RPTTYPE, &rec.cRptType},     {FLD_RPTENDONY, &rec.cRptEndOnY},   {FLD_RPTENDONM, &rec.cRptEndOnM},
            {FLD_RPTENDOND, &rec.cRptEndOnD}, {FLD_RPTFREQ, &rec.cRptFreq},       {FLD_RPTON, &rec.cRptON},
            {FLD_MONBYDAY, &rec.cMonByDay},   {FLD_PREMIN, &rec.cPreMin}};
        // The field number is also the index into SchDMField, which supplies the length to write.
        for (const auto &[field, value] : numbers)
            ASSERT_GE(DMWrite(table, field, value, SchDMField[field].wFieldLength), 0) << field;
        // Covers both stored forms: 249 bytes get a NUL and fill the 250, while a subject of 250
        // bytes is written without one.
        const std::string subject = rec.cSubject.size() < 250 ? rec.cSubject + '\0' : rec.cSubject;
        ASSERT_GE(DMWrite(table, FLD_SUBJECT, subject.data(), DWORD(subject.size())), 0);
        // An empty note is two NUL bytes, the form WriteScheduleFields stores.
        const std::string note = rec.cNote.empty() ? std::string(2, '\0') : rec.cNote + '\0';
        ASSERT_GE(DMWrite(table, FLD_NOTE, note.data(), DWORD(note.size())), 0);
        ASSERT_GE(DMFlush(table), 0);
    }
    ASSERT_EQ(session.Close(), DMCloseResult::Closed);
}

// Goes by record number without an index, so the result is in table order and not in the list's
// date order. A table that does not open gives an empty vector, the same as a table without
// records.
std::vector<ScheRec> ScheduleFixture::Appointments() const
{
    std::vector<ScheRec> appointments;
    DMSession session;
    if (session.Open(ScheduleFile("Schedule.dm")) != DMOpenResult::Opened)
        return appointments;
    for (long i = 0; i < DMGetRecordCount(session.Handle()); ++i) {
        EXPECT_GE(DMSeek(session.Handle(), i, DMSEEK_SET), 0);
        ScheRec rec;
        // Also checks that the number ReadScheduleRecord returns is that of the record sought.
        EXPECT_EQ(ReadScheduleRecord(session.Handle(), rec), i);
        appointments.push_back(rec);
    }
    return appointments;
}

std::vector<std::pair<uint32_t, uint32_t>> ScheduleFixture::LogPairs() const
{
    return ReadLogPairs(ScheduleFolder());
}

// Has to come before Rows, SelectedRow and Press, which all go through frame.
TSchedule &ScheduleFixture::OpenSchedule()
{
    TPIMForm &window = OpenForm(PIM_SCHEDULE);
    frame = qobject_cast<TSchedule *>(window.Frame(PIM_SCHEDULE));
    EXPECT_NE(frame, nullptr);
    return *frame;
}

std::vector<std::string> ScheduleFixture::Rows() const
{
    return ListRows(frame->ScheduleView);
}

int ScheduleFixture::SelectedRow() const
{
    return frame->ScheduleView->SelectedRow();
}

void ScheduleFixture::Press(int row)
{
    PressRow(frame->ScheduleView, row);
}

void ScheduleFixture::WithDialog(QAction *action, const std::function<void(TModifySchedule *)> &act)
{
    RunDialog<TModifySchedule>(action, act);
}

// Setting the index in code does not emit activated, which Qt keeps for a user's choice, so it is
// emitted by hand for the dialog's handlers.
void ScheduleFixture::PickItem(QComboBox *box, int item)
{
    box->setCurrentIndex(item);
    emit box->activated(item);
}

void ScheduleFixture::PickRule(TModifySchedule *dialog, int rule)
{
    PickItem(dialog->ComboBox3, rule);
}

void ScheduleFixture::SetDate(TModifySchedule *dialog, const QDate &date)
{
    dialog->DateTimePicker1->setDate(date);
}

void ScheduleFixture::TypeSubject(TModifySchedule *dialog, const QString &subject)
{
    // As typed or pasted: the control's own edit, so its byte guard acts.
    dialog->Edit5->clear();
    dialog->Edit5->insert(subject);
}

void ScheduleFixture::ChooseNoTime(TModifySchedule *dialog)
{
    // Takes the second radio button in the order of the group's children, so it depends on the
    // order they were created in. A click, unlike setChecked, also emits clicked.
    dialog->RadioGroup2->findChildren<QRadioButton *>().at(1)->click();
}

void ScheduleFixture::PressOK(TModifySchedule *dialog)
{
    Click(dialog, "Button1");
}

// Texts come in UTF-8, in the order script holds the dialogs.
std::vector<std::string> ScheduleFixture::BoxTexts() const
{
    std::vector<std::string> texts;
    for (const ShownDialog &shown : script.Shown())
        texts.push_back(shown.text.toStdString());
    return texts;
}
