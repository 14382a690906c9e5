#!/usr/bin/env bash
# Fuzzes with libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer
# (clang, in build-fuzz/), each run starting from the target's seed corpus.
#   scripts/fuzz.sh                        every target for its share below (the test pass)
#   scripts/fuzz.sh TARGET [SECONDS]       one target, e.g. a night: scripts/fuzz.sh dm_fuzz 28800
# A finding is kept in the target's regressions/ folder, which every later
# test run replays, and fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# Target, its folder (corpus/ and regressions/), its share in seconds of the
# test pass. The shares add up to at most five minutes.
targets=(
  "dm_fuzz dm/fuzz 90"
  "tidewell_assembler_fuzz sync/fuzz 60"
  "tidewell_apply_fuzz sync/fuzz/apply 60"
)

chosen=()
for entry in "${targets[@]}"; do
  read -r target folder share <<<"$entry"
  if [[ $# -eq 0 ]]; then
    chosen+=("$target $folder $share")
  elif [[ $1 == "$target" ]]; then
    chosen+=("$target $folder ${2:-$share}")
  fi
done
if [[ ${#chosen[@]} -eq 0 ]]; then
  echo "No fuzz target named $1; there are: $(printf '%s\n' "${targets[@]}" | cut -d' ' -f1 | xargs)" >&2
  exit 2
fi

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELKOR_FUZZ=ON -DZELKOR_SANITIZE=address,undefined >/dev/null
cmake --build build-fuzz --target $(printf '%s\n' "${chosen[@]}" | cut -d' ' -f1)

source scripts/sanitizer-options.sh
# One fuzzer per processor at a time: each keeps its own share of seconds.
fuzz_one() { # target, folder, seconds
  local target=$1 folder=$2 seconds=$3 corpus status=0
  mkdir -p "$folder/regressions"
  corpus=$(mktemp -d)
  cp "$folder"/corpus/* "$corpus"/
  "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$folder/regressions/" "$corpus" >"build-fuzz/$target.log" 2>&1 || status=$?
  rm -rf "$corpus"
  return "$status"
}

pids=()
for entry in "${chosen[@]}"; do
  read -r target folder seconds <<<"$entry"
  while [[ $(jobs -rp | wc -l) -ge $(nproc) ]]; do
    sleep 1
  done
  echo "-- $target for $seconds s"
  fuzz_one "$target" "$folder" "$seconds" &
  pids+=($!)
done

found=0
for i in "${!chosen[@]}"; do
  read -r target folder _ <<<"${chosen[$i]}"
  if wait "${pids[$i]}"; then
    echo "$target: $(grep -E '^Done [0-9]+ runs' "build-fuzz/$target.log")"
  else
    tail -n 60 "build-fuzz/$target.log"
    echo "The fuzzer $target found a fault; the input is in $folder/regressions/."
    found=1
  fi
done
exit "$found"
