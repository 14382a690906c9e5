/*
 * Makes appointments for the calendar's tests and looks at them from two sides, through the model
 * and as text in the store's Calendar folder. An entry ID doubles as the file's name without .ics,
 * so the name PlantEvent gives back serves for Appointment, FileLines and EventLine alike. An
 * appointment from NewAppointment has to be saved before the file helpers can find it.
 */
#include "outlook/model/tests/support/CalendarTest.h"

#include "outlook/model/Item.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/Store.h"

double OleDate(int year, int month, int day, int hour, int minute)
{
    Outlook::CivilTime time;
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = hour;
    time.minute = minute;
    return Outlook::OleDateFromCivil(time);
}

std::shared_ptr<Outlook::AppointmentItem> CalendarTest::Appointment(const std::string &entryId)
{
    return Open<Outlook::AppointmentItem>(entryId);
}

std::shared_ptr<Outlook::AppointmentItem> CalendarTest::NewAppointment(double start, double end)
{
    auto appointment = Create<Outlook::AppointmentItem>(Outlook::olAppointmentItem);
    appointment->SetSubject("Meet");
    appointment->SetStart(start);
    appointment->SetEnd(end);
    return appointment;
}

std::filesystem::path CalendarTest::CalendarFile(const std::string &entryId) const
{
    return store.Folder(Outlook::olFolderCalendar) / (entryId + ".ics");
}

std::vector<std::string> CalendarTest::FileLines(const std::string &entryId) const
{
    return UnfoldedLines(FileContents(CalendarFile(entryId)));
}

std::string CalendarTest::EventLine(const std::string &entryId, const std::string &name) const
{
    for (const std::string &line : FileLines(entryId)) {
        if (line == "END:VEVENT")
            break;
        // A property name ends at ":" or, when parameters follow, at ";". Asking for DTSTART thus
        // finds "DTSTART;VALUE=DATE:20020514", while a longer name that merely begins the same way
        // does not match.
        if (line.rfind(name + ":", 0) == 0 || line.rfind(name + ";", 0) == 0)
            return line;
    }
    return std::string();
}

std::string CalendarTest::PlantEvent(const std::string &name, const std::string &eventLines, const std::string &more)
{
    store.Plant(Outlook::olFolderCalendar, name + ".ics",
                "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:" + name +
                    "\r\nDTSTAMP:20020101T000000Z\r\n" + eventLines + "END:VEVENT\r\n" + more + "END:VCALENDAR\r\n");
    return name;
}
