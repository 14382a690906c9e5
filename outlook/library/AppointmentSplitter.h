// The appointment splitter of the Outlook sync library. The handheld's
// repeat rule has no exceptions, so before a sync every recurring
// appointment of the Calendar folder whose pattern has exceptions (deleted
// or changed occurrences) is replaced by what the handheld can hold:
//   - a series for each run of occurrences between two exceptions (and
//     before the first, after the last): a copy of the appointment, every
//     property kept, with the same rule and no exceptions, from the first
//     occurrence of the run (so the rule keeps its rhythm) to the day before
//     the next exception, or to the series' own end; none where the run
//     holds no occurrence;
//   - a plain appointment for each changed occurrence: a copy of it;
//   - and the old series is deleted.
// The next start scan finds the copies as new items and the old one gone.
//
// The series to split are listed before anything changes. A series is
// replaced whole or not at all: when a step fails, the copies already saved
// for it are deleted again and the failure (Outlook::Error, or what the
// object model throws) ends the splitter. Rules other than the six pattern
// types are left alone.
//
// The caller's thread, with the run's Outlook objects.
#ifndef OUTLOOK_LIBRARY_APPOINTMENTSPLITTER_H
#define OUTLOOK_LIBRARY_APPOINTMENTSPLITTER_H

namespace Outlook {
class NameSpace;
}

// Splits the Calendar folder's series that have exceptions; how many were
// replaced.
int SplitAppointments(Outlook::NameSpace &mapi);

#endif
