// What the calendar's tests share: OLE dates from their parts, and a
// StoreTest fixture that makes, plants and reopens appointments.
#ifndef OUTLOOK_MODEL_TESTS_SUPPORT_CALENDARTEST_H
#define OUTLOOK_MODEL_TESTS_SUPPORT_CALENDARTEST_H

#include "outlook/model/AppointmentItem.h"
#include "outlook/model/tests/support/TestStore.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The OLE date of a wall-clock time.
double OleDate(int year, int month, int day, int hour = 0, int minute = 0);

class CalendarTest : public StoreTest {
protected:
    std::shared_ptr<Outlook::AppointmentItem> Appointment(const std::string &entryId);
    // A new, unsaved appointment "Meet" from start to end.
    std::shared_ptr<Outlook::AppointmentItem> NewAppointment(double start, double end);
    std::filesystem::path CalendarFile(const std::string &entryId) const;
    // The file's logical lines (UnfoldedLines).
    std::vector<std::string> FileLines(const std::string &entryId) const;
    // The first line of that property in the file's main VEVENT (up to its
    // first END:VEVENT), "" when there is none: EventLine(id, "RRULE").
    std::string EventLine(const std::string &entryId, const std::string &name) const;
    // Plants <name>.ics as another program would: a VCALENDAR whose VEVENT
    // has the UID name, a DTSTAMP and the lines given (each ending CR LF),
    // with the components `more` after it. Gives the name.
    std::string PlantEvent(const std::string &name, const std::string &eventLines, const std::string &more = "");
};

#endif
