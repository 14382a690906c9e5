#!/usr/bin/env bash
# Times the test command as CI runs it on a small machine: clones this
# checkout's commit (or the one given) into a temporary folder, runs
# scripts/test.sh there on two processors and prints the wall and processor
# time of each pass. Not run by CI; it takes as long as the test command.
#   scripts/ci-time.sh [COMMIT]
#   CPUS=2,3 scripts/ci-time.sh          other processors than 0 and 1
# A run on a busy machine is slowed in wall time more than in processor time.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
cpus=${CPUS:-0,1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q --no-checkout "$PWD" "$work/tree"
git -C "$work/tree" checkout -q --detach "$commit"
echo "Timing $(git log -1 --format='%h %s' "$commit") on processors $cpus in $work/tree"

# CI has no compiler cache: keep the developer's out of the fresh build.
unset CMAKE_C_COMPILER_LAUNCHER CMAKE_CXX_COMPILER_LAUNCHER
log=$work/test.log
start=$SECONDS
status=0
(cd "$work/tree" && CI=true taskset -c "$cpus" bash scripts/test.sh </dev/null) >"$log" 2>&1 || status=$?
total=$((SECONDS - start))

if [[ $status -ne 0 ]]; then
  tail -n 80 "$log"
  echo "The test command failed (exit $status) after $total s."
fi
echo
awk -v total="$total" '
  /^-- pass / {
    name = $3; sub(/:$/, "", name)
    wall = $5; cpu = $8 + $11
    printf "%-8s %8.1f min wall %8.1f min processor\n", name, wall / 60, cpu / 60
    walls += wall; cpus += cpu
  }
  /^all passes: / { tests = $3 }
  END {
    printf "%-8s %8.1f min wall %8.1f min processor (%.1f min wall in all)\n", "passes", walls / 60, cpus / 60, total / 60
    if (tests != "") printf "tests run: %s\n", tests
  }' "$log"
cp "$log" "ci-time-$(git rev-parse --short "$commit").log"
exit "$status"
