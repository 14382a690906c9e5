#!/usr/bin/python3
"""Expands the rule of each .ics file's event with python3-dateutil.

For each file, prints "FILE name", then the original starts of the
occurrences that its main VEVENT's RRULE and EXDATEs give
(dateutil.rrule.rrulestr) from DTSTART to 1,096 days after it, one a line,
in DTSTART's own zone: YYYY-MM-DD HH:MM:SS, or YYYY-MM-DD for an all-day
event. Exit status 1, with the reason, at the first file that fails.
"""
import datetime
import sys

import icalendar
from dateutil import rrule

WINDOW = datetime.timedelta(days=1096)


def main_event(calendar):
    events = calendar.walk('VEVENT')
    for event in events:
        if 'RECURRENCE-ID' not in event:
            return event
    return events[0]


def as_datetime(value, like):
    if not isinstance(value, datetime.datetime):
        value = datetime.datetime(value.year, value.month, value.day)
    if like.tzinfo is None:
        return value.replace(tzinfo=None)  # a floating start reads every time as written
    return value if value.tzinfo is not None else value.replace(tzinfo=like.tzinfo)


def expand(path):
    with open(path, 'rb') as file:
        event = main_event(icalendar.Calendar.from_ical(file.read()))
    start = event['DTSTART'].dt
    all_day = not isinstance(start, datetime.datetime)
    dtstart = as_datetime(start, start if not all_day else datetime.datetime(2000, 1, 1))
    occurrences = rrule.rruleset()
    occurrences.rrule(rrule.rrulestr(event['RRULE'].to_ical().decode('ascii'), dtstart=dtstart))
    exdates = event.get('EXDATE', [])
    for exdate in exdates if isinstance(exdates, list) else [exdates]:
        for value in exdate.dts:
            occurrences.exdate(as_datetime(value.dt, dtstart))
    print('FILE %s' % path)
    for occurrence in occurrences.between(dtstart, dtstart + WINDOW, inc=True):
        if occurrence.tzinfo is not None:
            occurrence = occurrence.astimezone(dtstart.tzinfo)
        print(occurrence.strftime('%Y-%m-%d' if all_day else '%Y-%m-%d %H:%M:%S'))


def main(paths):
    for path in paths:
        try:
            expand(path)
        except Exception as error:  # what dateutil cannot expand
            print('%s: %s' % (path, error))
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
