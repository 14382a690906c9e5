#!/usr/bin/env bash
# Installs what is missing, builds everything and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
if [[ -x build/Pim/Main/Lorvane ]]; then
  exec build/Pim/Main/Lorvane "$@"
fi
echo "The desktop program is not built yet. Built so far:"
find build -maxdepth 3 -type f -executable \( -name 'lib*.so' -o ! -name '*.*' \) \
  ! -path '*/CMakeFiles/*' | sort
