#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [[ -x build/bin/Lorvane ]]; then
  exec build/bin/Lorvane "$@"
fi
echo "The desktop program (Lorvane) is not built yet. Built so far:"
while read -r file what; do
  [[ -e build/$file ]] && printf '  %-32s %s\n' "build/$file" "$what"
done <<'LIST'
dm/libdm.a                   the DM database engine
bin/libserrin.so             the serial link library
bin/libLangora.so            the language module (English and Simplified Chinese texts)
Pim/Users/libpimuserlist.a   the user list, without windows
Pim/Users/libpimusers.a      the user list's dialogs, the About box
Pim/Data/libpimdata.a        PIM table schemas, the user folder's files, the change log
bin/dm_vs_sqlite_bench       the DM engine measured against SQLite
bin/Ferrox                   the DM to dBase III converter
bin/makezlk2                 the handheld executable builder (format 2.0)
bin/makezlk                  the handheld executable builder (format 1.1)
bin/libVantle.so             the build add-in (register it with bin/devhost --register)
bin/devhost                  the stand-in IDE host the build add-in runs in
bin/Kestrine                 the text-to-DM wizard (CSV or TSV text to a DM database and back)
LIST
echo "Run every test with: bash scripts/test.sh"
