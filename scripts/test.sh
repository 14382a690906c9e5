#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
cd build
# Window tests run headless; tests that broadcast need a session bus.
export QT_QPA_PLATFORM=offscreen
dbus-run-session -- ctest --output-on-failure -j"$(nproc)"
