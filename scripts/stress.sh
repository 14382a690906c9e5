#!/usr/bin/env bash
# Runs the serial link and sync program tests (or those TESTS names) again
# and again beside one CPU-bound process per core, as a loaded machine runs
# them: a test that passes only on an idle machine fails here. Not part of CI,
# for its length.
#
#   scripts/stress.sh [PASSES] [BUILD-FOLDER] [JOBS] [TESTS]
#
# 20 passes in build/ by default, JOBS tests at a time (ctest -j; the core
# count by default). TESTS is a CTest pattern, '^(serial_|tidewell_)' by
# default; e.g. the program-start tests under the thread sanitizer:
#   scripts/stress.sh 25 build-tsan 2 '^(tidewelloutlook_start|tidewell_start|platform_programstart|pimmain_(startup|process|handover)|outlookhost_process)_test$'
# Cores are those the script may run on, so under `taskset -c 4-7` it burns
# four and leaves the others alone.
#
# Builds the programs and the tests that match first (the folder is
# configured when missing), ends its CPU burners however it ends, and exits 0
# only when every pass was clean. Each pass's log is kept as
# <folder>/stress-<pass>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=${1:-20}
dir=${2:-build}
cores=$(nproc)
jobs=${3:-$cores}
tests=${4:-'^(serial_|tidewell_)'}

if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# The programs the tests start and every target the pattern names (the tests
# and their helpers), so that no pass runs a test built before the latest
# change.
mapfile -t targets < <(cmake --build "$dir" --target help |
  sed -n 's/^\(\.\.\. \)\{0,1\}\([A-Za-z0-9_]*\).*/\2/p' | grep -E "${tests//\$/}" | grep -v '_autogen' | sort -u)
cmake --build "$dir" --target programs "${targets[@]}" -- -j"$jobs"

burners=()
stop_burners() {
  for pid in "${burners[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${burners[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  burners=()
}
trap stop_burners EXIT
trap 'exit 130' INT TERM
for _ in $(seq "$cores"); do
  bash -c 'while :; do :; done' &
  burners+=("$!")
done
echo "== $passes passes of the tests $tests, $jobs at a time, beside $cores CPU burners"

export QT_QPA_PLATFORM=offscreen
source scripts/sanitizer-options.sh
clean=0
failed_passes=()
for pass in $(seq "$passes"); do
  log="$dir/stress-$pass.log"
  start=$SECONDS
  if dbus-run-session -- ctest --test-dir "$dir" -R "$tests" -j"$jobs" --output-on-failure \
    >"$log" 2>&1; then
    clean=$((clean + 1))
    echo "pass $pass: clean ($((SECONDS - start)) s; $(grep -o '[0-9]* tests failed out of [0-9]*' "$log"))"
  else
    failed_passes+=("$pass")
    echo "pass $pass: FAILED ($((SECONDS - start)) s); failing tests:"
    sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/  \1/p' "$log"
  fi
done

echo "== $clean of $passes passes clean"
[ "${#failed_passes[@]}" -eq 0 ]
