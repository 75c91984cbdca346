#!/usr/bin/env bash
# tarvo-server.exe under Wine beside the Linux tarvo-server, in the same run, on SQLite: wrk with
# keep-alive connections on loopback against GET /api/auth/me with a bearer token. For
# information only: Wine is not Windows (its sockets and file calls go through a translation
# layer), so the Windows figure says how the port behaves, not how fast Windows is.
#   bench/server/wine.sh [LINUX tarvo-server] [tarvo-server.exe]
# Environment: DURATION (default 10s), CONNECTIONS (50), WRK_THREADS (2).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
linux=${1:-$root/build/server/tarvo-server}
exe=${2:-$root/build-windows/server/tarvo-server.exe}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-50}
wrk_threads=${WRK_THREADS:-2}
for f in "$linux" "$exe"; do [ -f "$f" ] || { echo "no server at $f (build it, or pass its path)" >&2; exit 1; }; done
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }

# A throw-away Wine prefix; the Windows program reaches the Linux folders of lib.sh through Z:.
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-wine-bench.XXXXXX")
work=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$work"' EXIT
wineboot -i >/dev/null 2>&1 || true
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$exe" >"$work/tarvo-server-wine"
chmod +x "$work/tarvo-server-wine"

bench_one() { # NAME SERVER
  local name=$1 server=$2 dir port pid token
  trap 'kill $pid 2>/dev/null; wait $pid 2>/dev/null || true; rm -rf "$dir"' RETURN
  start_bench_server "sqlite:$work/$name.db" 3600
  wrk -t"$wrk_threads" -c"$connections" -d2s -s "$dir/auth.lua" "http://127.0.0.1:$port/api/auth/me" >/dev/null
  wrk -t"$wrk_threads" -c"$connections" -d"$duration" --latency -s "$dir/auth.lua" \
    "http://127.0.0.1:$port/api/auth/me" >"$dir/wrk.txt"
  if grep -q "Non-2xx" "$dir/wrk.txt"; then
    echo "non-2xx answers from $name:" >&2
    cat "$dir/wrk.txt" >&2
    return 1
  fi
  printf '| %s | %s | %s | %s |\n' "$name" "$(awk '/Requests\/sec/ {printf "%d", $2}' "$dir/wrk.txt")" \
    "$(awk '$1 == "50%" {print $2}' "$dir/wrk.txt")" "$(awk '$1 == "99%" {print $2}' "$dir/wrk.txt")"
}

echo "GET /api/auth/me on SQLite, $(nproc) cores, wrk -t$wrk_threads -c$connections -d$duration, loopback," \
  "$(date -u +%Y-%m-%d), load average $(cut -d' ' -f1 /proc/loadavg)"
echo
echo "| Server | Requests/s | p50 | p99 |"
echo "|---|---|---|---|"
bench_one linux "$linux"
bench_one wine "$work/tarvo-server-wine"
