#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: the plain build of the
# programs (what scripts/run.sh starts); every test once, under Address-
# Sanitizer and UndefinedBehaviorSanitizer; the threaded serial, handheld-
# simulator, sync window, build runner, upgrade wizard download, Outlook
# host fence and change-tracking run tests again under ThreadSanitizer; and
# a bounded fuzz run of every fuzz target (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# Runs one pass and prints its wall and processor time (scripts/ci-time.sh
# collects these lines).
pass() { # name, function
  local TIMEFORMAT="-- pass $1: wall %R s, user %U s, system %S s"
  time "$2"
}

pass setup scripts/setup.sh

jobs=$(nproc)
source scripts/sanitizer-options.sh
# Window tests run headless; tests that broadcast need a session bus.
export QT_QPA_PLATFORM=offscreen
# Tests counted are the cases each GoogleTest program ran (its report in
# test-results/) and each other CTest test (benchmark smoke runs, fuzz
# replays) as one.
passed=0
run_ctest() { # build folder, extra ctest arguments...
  local dir=$1 programs reports cases
  shift
  rm -rf "$dir/test-results"
  dbus-run-session -- ctest --test-dir "$dir" --output-on-failure -j"$jobs" "$@" | tee "$dir/ctest.log"
  programs=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' "$dir/ctest.log")
  reports=$(find "$dir/test-results" -name '*.xml' 2>/dev/null | wc -l)
  cases=$(cat "$dir"/test-results/*.xml 2>/dev/null | grep -c 'result="completed"' || true)
  passed=$((passed + programs - reports + cases))
}

plain() {
  echo "== plain build of the programs"
  scripts/build.sh build --target programs
}
pass plain plain

asan() {
  echo "== every test under the address and undefined-behaviour sanitizers"
  scripts/build.sh build-asan -DZELKOR_SANITIZE=address,undefined
  run_ctest build-asan
}
pass asan asan

tsan() {
  echo "== thread sanitizer (serial link, handheld simulator, the sync programs' windows, downloads and links, the build runner, the upgrade wizard's download, the Outlook host's fence and the change tracking around a sync run)"
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZELKOR_SANITIZE=thread >/dev/null
  cmake --build build-tsan --target serial_tests tidewell_tests tidewelloutlook_tests vantle_build_test platform_programstart_test \
    brevik_download_test outlookmodel_host_test zlkoltb_run_test
  run_ctest build-tsan -R '^(serial|tidewell_handheld|tidewell_mainform_test|tidewell_download_test|tidewell_link_state_test|tidewell_run_test|tidewelloutlook_|vantle_build_test|platform_programstart|brevik_download|outlookmodel_host_test|zlkoltb_run_test)'
}
pass tsan tsan

fuzz() {
  echo "== fuzzing"
  scripts/fuzz.sh
}
pass fuzz fuzz

echo "all passes: $passed passed, 0 failed"
