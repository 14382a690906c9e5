#!/bin/sh
# Runs a test program with Debian's faketime, its clock standing at one
# second before the desktop's date limit (local time). The tests move it by
# setting FAKETIME, which is read afresh at every clock call. Timers keep
# the real monotonic clock. libfaketime is preloaded ahead of the address
# sanitizer's runtime, which that must be told to accept.
export FAKETIME_NO_CACHE=1
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
exec faketime -m --exclude-monotonic -f '2036-12-31 23:59:59' "$@"
