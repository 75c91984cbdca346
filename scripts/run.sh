#!/usr/bin/env bash
# The run command: installs what is missing, builds, starts tarvo-server on the embedded SQLite
# database and opens the desktop window pointed at it. Without a display it serves the same UI to
# a browser instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh
build=${TARVO_BUILD_DIR:-$root/build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j2

listen=${TARVO_LISTEN:-127.0.0.1:8787}
server_pid=
if [ -x "$build/server/tarvo-server" ]; then
  "$build/server/tarvo-server" --listen "$listen" --ui "$build/ui-dist" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true' EXIT
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$build/host/tarvo"
else
  echo "No display found: the desktop window cannot open here."
  if [ -n "$server_pid" ]; then
    echo "The same UI is served for a browser at http://$listen/ — press Ctrl+C to stop."
    wait "$server_pid"
  fi
fi
