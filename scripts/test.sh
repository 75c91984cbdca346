#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs every test through CTest
# (host and server unit tests, the UI's unit tests, the browser and desktop end-to-end suites; the
# server suite runs on SQLite and on a throw-away PostgreSQL that it starts itself).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=${TARVO_BUILD_DIR:-$root/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j2
cd "$build"
ctest --output-on-failure --timeout 1500 "$@"
