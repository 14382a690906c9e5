#!/usr/bin/python3
"""Reads .ics files with python3-icalendar, as another program would.

Each VEVENT, VTODO and VJOURNAL must carry UID and DTSTAMP, each DISPLAY
alarm a DESCRIPTION. For each file, prints its name and then the properties
of its first VEVENT, VTODO or VJOURNAL as NAME=VALUE lines: dates and times
in ISO form as python3-icalendar decodes them (a date alone as YYYY-MM-DD),
texts decoded, anything else as written; a value it reads as none (a rule
it cannot decode, which it passes over in an event) as "?". Exit status 1, with the reason, at
the first file that fails.
"""
import sys

import icalendar

ITEM_COMPONENTS = ('VEVENT', 'VTODO', 'VJOURNAL')


def shown(value):
    if value is None:
        return '?'
    if isinstance(value, list):
        return ','.join(shown(v) for v in value)
    if hasattr(value, 'dt') and hasattr(value.dt, 'isoformat'):
        return value.dt.isoformat()
    if isinstance(value, str):
        return str(value).replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r')
    return value.to_ical().decode('utf-8')


def check(path):
    with open(path, 'rb') as file:
        calendar = icalendar.Calendar.from_ical(file.read())
    first = None
    for component in calendar.walk():
        if component.name in ITEM_COMPONENTS:
            for name in ('UID', 'DTSTAMP'):
                if name not in component:
                    return '%s: a %s without %s' % (path, component.name, name)
            first = first if first is not None else component
        if (component.name == 'VALARM' and str(component.get('ACTION', '')).upper() == 'DISPLAY'
                and 'DESCRIPTION' not in component):
            return '%s: a DISPLAY alarm without DESCRIPTION' % path
    if first is None:
        return '%s: no VEVENT, VTODO or VJOURNAL' % path
    print(path)
    for name, value in first.items():
        print('%s=%s' % (name, shown(value)))
    return None


def main(paths):
    for path in paths:
        try:
            failure = check(path)
        except Exception as error:  # what python3-icalendar cannot parse
            failure = '%s: %s' % (path, error)
        if failure:
            print(failure)
            return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
