#!/usr/bin/env bash
# Throughput and latency of the API server: wrk with 50 keep-alive connections on loopback
# against GET /api/auth/me and GET /api/settings with a bearer token, on SQLite and on a
# throw-away PostgreSQL. Prints a Markdown table (the figures of bench/README.md).
#   bench/server/run.sh [PATH/TO/tarvo-server]
# Environment: DURATION (default 10s), CONNECTIONS (50), WRK_THREADS (2), BACKENDS ("sqlite postgres").
# Reads per call: the session check comes from the server's memory (the account's session
# generation is read again at most once a second per user); /auth/me then reads the user row,
# /settings the user's settings row (one indexed read each).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
fi
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-50}
wrk_threads=${WRK_THREADS:-2}
backends=${BACKENDS:-sqlite postgres}

[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed (apt-get install curl)" >&2; exit 1; }

# One backend: start the server on DATABASE, register a user, measure both calls.
bench_one() {  # NAME DATABASE_URL
  local name=$1 database=$2 dir port pid token
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  start_bench_server "$database" 3600

  for path in /api/auth/me /api/settings; do
    # A short warm-up opens the connections and fills the statement caches.
    wrk -t"$wrk_threads" -c"$connections" -d2s -s "$dir/auth.lua" "http://127.0.0.1:$port$path" >/dev/null
    wrk -t"$wrk_threads" -c"$connections" -d"$duration" --latency -s "$dir/auth.lua" \
      "http://127.0.0.1:$port$path" >"$dir/wrk.txt"
    if grep -q "Non-2xx" "$dir/wrk.txt"; then
      echo "non-2xx answers during the run of $path:" >&2
      cat "$dir/wrk.txt" >&2
      return 1
    fi
    local rps p50 p99
    rps=$(awk '/Requests\/sec/ {printf "%d", $2}' "$dir/wrk.txt")
    p50=$(awk '$1 == "50%" {print $2}' "$dir/wrk.txt")
    p99=$(awk '$1 == "99%" {print $2}' "$dir/wrk.txt")
    printf '| %s | GET %s | %s | %s | %s |\n' "$name" "$path" "$rps" "$p50" "$p99"
  done
}


if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL"
  exit
fi

echo "tarvo-server on $(nproc) cores, wrk -t$wrk_threads -c$connections -d$duration, loopback, $(date -u +%Y-%m-%d)"
echo
echo "| Database | Call | Requests/s | p50 | p99 |"
echo "|---|---|---|---|---|"
for b in $backends; do
  case $b in
    sqlite)
      tmp=$(mktemp -d)
      bench_one SQLite "sqlite:$tmp/bench.db"
      rm -rf "$tmp"
      ;;
    postgres)
      bash "$root/server/tests/with-postgres.sh" bash "$0" --postgres-inner "$server"
      ;;
  esac
done
