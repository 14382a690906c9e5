# Reads a dBase table with Debian's dbfread and prints, as JSON lines: the
# header (version, date bytes, record count, header and record length), the
# fields (name, type, width, decimals), then one line per record with the
# values as dbfread gives them (character fields stripped of trailing blanks
# and NULs; latin-1, so every byte stays one character).
import json
import sys

from dbfread import DBF

table = DBF(sys.argv[1], encoding='latin-1', char_decode_errors='strict',
            recfactory=lambda items: [value for name, value in items])
h = table.header
print(json.dumps([h.dbversion, h.year, h.month, h.day, h.numrecords, h.headerlen, h.recordlen]))
print(json.dumps([[f.name, f.type, f.length, f.decimal_count] for f in table.fields]))
for record in table:
    print(json.dumps(record))
