#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [[ -x build/bin/Lorvane ]]; then
  exec build/bin/Lorvane "$@"
fi
echo "The desktop program is not built yet. Built so far, in build/bin:"
ls build/bin | grep -v '^test_' || true
