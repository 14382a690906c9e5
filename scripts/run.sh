#!/usr/bin/env bash
# Installs what is missing, builds the programs (not the tests) and starts the
# desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build --target programs
exec build/bin/Lorvane "$@"
