/*
 * Turns each Calendar series of the six pattern types that has exceptions into saved copies
 * without any. One walk over the folder collects entry IDs; a second loop fetches each appointment
 * afresh and splits it. Splitting steps through the exceptions, searches the days between them for
 * a first occurrence, and saves a shortened copy of the series or a plain copy of a changed day.
 * The original is deleted last, so a failure before that can be undone by deleting the copies. The
 * steps need the exceptions in date order.
 */
#include "outlook/library/AppointmentSplitter.h"

#include "outlook/library/ScheduleRepeat.h"
#include "outlook/model/AppointmentItem.h"
#include "outlook/model/Error.h"
#include "outlook/model/Exceptions.h"
#include "outlook/model/Items.h"
#include "outlook/model/MAPIFolder.h"
#include "outlook/model/NameSpace.h"
#include "outlook/model/OleDate.h"
#include "outlook/model/RecurrencePattern.h"
#include "outlook/model/Store.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono;

namespace {

// RecurrenceType of a rule none of the six pattern types holds.
constexpr long kOtherRule = -1;
// A middle series ends at 23:59 of the day before the next exception.
constexpr int kLastHour = 23;
constexpr int kLastMinute = 59;

bool HasExceptions(Outlook::AppointmentItem &appointment)
{
    if (!appointment.IsRecurring())
        return false;
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = appointment.GetRecurrencePattern();
    return pattern->RecurrenceType() != kOtherRule && pattern->Exceptions()->Count() > 0;
}

// The days a pattern can have an occurrence on, judged by its members
// alone: a day that fails holds none, one that passes is asked of the
// pattern. Spares the pattern a question for every day of a long search.
class PatternDays {
public:
    // An interval below 1 is raised to 1, as MayHold divides by it.
    PatternDays(const Outlook::RecurrencePattern &pattern, sys_days first)
        : m_type(pattern.RecurrenceType()), m_interval(std::max(pattern.Interval(), 1L)), m_weekdays(pattern.DayOfWeekMask()),
          m_dayOfMonth(pattern.DayOfMonth()), m_monthOfYear(pattern.MonthOfYear()), m_first(first)
    {
    }

    bool MayHold(sys_days day) const
    {
        // The first day passes whatever the rule's members say, so the pattern itself is asked
        // about the series' start.
        if (day == m_first)
            return true;
        const year_month_day date(day);
        const bool weekday = (m_weekdays & WeekdayBit(date)) != 0;
        const bool dayOfMonth = long(unsigned(date.day())) == m_dayOfMonth;
        const bool month = long(unsigned(date.month())) == m_monthOfYear;
        switch (m_type) {
        case Outlook::olRecursDaily:
            // With an interval of 3 and a first day on the 1st, the 4th passes (3 % 3 is 0) and
            // the 5th does not (4 % 3 is 1).
            return (day - m_first).count() % m_interval == 0;
        case Outlook::olRecursWeekly:
        case Outlook::olRecursMonthNth:
            // Neither the interval nor the week of the month is checked here, so too many days
            // pass; the pattern sorts those out.
            return weekday;
        case Outlook::olRecursMonthly:
            return dayOfMonth;
        case Outlook::olRecursYearly:
            return month && dayOfMonth;
        case Outlook::olRecursYearNth:
            return month && weekday;
        default:
            return true;
        }
    }

private:
    long m_type, m_interval, m_weekdays, m_dayOfMonth, m_monthOfYear;
    sys_days m_first;
};

// The first day from `from` to `last` on which the series has an occurrence.
std::optional<sys_days> FirstOccurrence(const Outlook::RecurrencePattern &pattern, const PatternDays &days,
                                        sys_days from, sys_days last)
{
    // When from lies after last the loop does not run and the result is empty, as for an exception
    // on the series' first day.
    for (sys_days day = from; day <= last; day += std::chrono::days(1)) {
        if (!days.MayHold(day))
            continue;
        try {
            // Called only to see whether it throws: an Outlook::Error means no occurrence on that
            // day and the search goes on, while other exceptions leave the function.
            pattern.GetOccurrence(OleDateOfDay(year_month_day(day)));
            return day;
        } catch (const Outlook::Error &) {
        }
    }
    return std::nullopt;
}

// A copy of the series from its occurrence on `first` to patternEnd
// (kNoDate: no end); moving the pattern's ends leaves it no exception.
std::shared_ptr<Outlook::AppointmentItem> SeriesPiece(const Outlook::AppointmentItem &series, sys_days first,
                                                      double patternEnd)
{
    auto piece = std::dynamic_pointer_cast<Outlook::AppointmentItem>(series.Copy());
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = piece->GetRecurrencePattern();
    pattern->SetPatternStartDate(OleDateOfDay(year_month_day(first)));
    pattern->SetPatternEndDate(patternEnd);
    piece->Save();
    return piece;
}

// A plain copy of a changed occurrence, with its own times and texts.
std::shared_ptr<Outlook::AppointmentItem> SinglePiece(const Outlook::Exception &exception)
{
    auto piece = std::dynamic_pointer_cast<Outlook::AppointmentItem>(exception.AppointmentItem()->Copy());
    piece->ClearRecurrencePattern();
    piece->Save();
    return piece;
}

// Replaces one series by its pieces, or leaves it as it was.
void SplitSeries(Outlook::AppointmentItem &series)
{
    const std::shared_ptr<Outlook::RecurrencePattern> pattern = series.GetRecurrencePattern();
    const std::shared_ptr<Outlook::Exceptions> exceptions = pattern->Exceptions();
    const double patternEnd = pattern->NoEndDate() ? Outlook::kNoDate : pattern->PatternEndDate();
    const sys_days end = sys_days(DayOfOleDate(patternEnd));
    const sys_days start = sys_days(DayOfOleDate(series.Start()));
    const PatternDays patternDays(*pattern, start);
    std::vector<std::shared_ptr<Outlook::AppointmentItem>> saved;
    try {
        sys_days from = start;
        const long count = exceptions->Count();
        for (long k = 1; k <= count; ++k) {
            const std::shared_ptr<Outlook::Exception> exception = exceptions->Item(k);
            const sys_days original = sys_days(DayOfOleDate(exception->OriginalDate()));
            // Take a daily series from the 1st to the 10th with the 4th deleted and the 7th
            // changed. First before is the 3rd, giving a series from the 1st to the 3rd; then from
            // is the 5th and before the 6th, giving the 5th to the 6th, and a single for the 7th.
            // The tail runs from the 8th to the 10th.
            const sys_days before = std::min(original - days(1), end);
            if (const std::optional<sys_days> first = FirstOccurrence(*pattern, patternDays, from, before))
                saved.push_back(
                    SeriesPiece(series, *first, OleDateOfDay(year_month_day(before), kLastHour, kLastMinute)));
            if (!exception->Deleted())
                saved.push_back(SinglePiece(*exception));
            from = std::max(from, original + days(1));
            // Only the last exception has a tail, and none if it falls on the end day. The tail
            // gets patternEnd unchanged, so a series without an end stays without one.
            if (k == count && end > original)
                if (const std::optional<sys_days> first = FirstOccurrence(*pattern, patternDays, from, end))
                    saved.push_back(SeriesPiece(series, *first, patternEnd));
        }
        series.Delete();
    } catch (...) {
        for (const std::shared_ptr<Outlook::AppointmentItem> &piece : saved) {
            try {
                // A copy that cannot be deleted does not keep the others from being deleted, and
                // the failure that began the undoing is the one passed on.
                piece->Delete();
            } catch (const std::exception &) {
            }
        }
        throw;
    }
}

} // namespace

int SplitAppointments(Outlook::NameSpace &mapi)
{
    const std::shared_ptr<Outlook::MAPIFolder> calendar = mapi.GetDefaultFolder(Outlook::olFolderCalendar);
    const std::string storeId = calendar->StoreID();
    // IDs are collected first because splitting adds and deletes items in the very folder being
    // walked.
    std::vector<std::string> toSplit;
    const std::shared_ptr<Outlook::Items> items = calendar->Items();
    for (std::shared_ptr<Outlook::Item> item = items->GetFirst(); item; item = items->GetNext()) {
        auto appointment = std::dynamic_pointer_cast<Outlook::AppointmentItem>(item);
        if (appointment && HasExceptions(*appointment))
            toSplit.push_back(appointment->EntryID());
    }
    int split = 0;
    for (const std::string &entryId : toSplit) {
        auto appointment = std::dynamic_pointer_cast<Outlook::AppointmentItem>(mapi.GetItemFromID(entryId, storeId));
        if (appointment && HasExceptions(*appointment)) {
            // A throw here ends the loop; series replaced earlier stay replaced.
            SplitSeries(*appointment);
            ++split;
        }
    }
    return split;
}
