#!/usr/bin/env bash
# Configures and builds the suite into build/ (or $1 with extra CMake options
# after it); each --target NAME builds only that target, e.g. --target
# programs (every program without the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
options=()
targets=()
while [[ $# -gt 0 ]]; do
  if [[ $1 == --target ]]; then
    targets+=(--target "$2")
    shift 2
  else
    options+=("$1")
    shift
  fi
done
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$dir" "${targets[@]}"
