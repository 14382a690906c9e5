#!/usr/bin/env bash
# Runs the serial link and sync program tests again and again beside one
# CPU-bound process per core, as a loaded machine runs them: a test that
# passes only on an idle machine fails here. Not part of CI, for its length.
#
#   scripts/stress.sh [PASSES] [BUILD-FOLDER]     20 passes in build/ by default
#
# Builds what the tests need first (the folder is configured when missing),
# ends its CPU burners however it ends, and exits 0 only when every pass was
# clean. Each pass's log is kept as <folder>/stress-<pass>.log.
set -euo pipefail
cd "$(dirname "$0")/.."
passes=${1:-20}
dir=${2:-build}
cores=$(nproc)

if [ ! -f "$dir/CMakeCache.txt" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$dir" --target serial_tests tidewell_tests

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
echo "== $passes passes of the serial_ and tidewell_ tests beside $cores CPU burners"

export QT_QPA_PLATFORM=offscreen
clean=0
failed_passes=()
for pass in $(seq "$passes"); do
  log="$dir/stress-$pass.log"
  start=$SECONDS
  if dbus-run-session -- ctest --test-dir "$dir" -R '^(serial_|tidewell_)' -j"$cores" --output-on-failure \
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
