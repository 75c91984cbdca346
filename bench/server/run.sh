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
bench_setup "${1:-}" wrk curl
duration=${DURATION:-10s}
connections=${CONNECTIONS:-50}
wrk_threads=${WRK_THREADS:-2}
backends=${BACKENDS:-sqlite postgres}

# One backend: start the server on DATABASE, register a user, measure both calls.
bench_one() {  # NAME DATABASE_URL
  local name=$1 database=$2 dir port pid token
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  start_bench_server "$database" 3600

  for path in /api/auth/me /api/settings; do
    # A short warm-up opens the connections and fills the statement caches.
    wrk -t"$wrk_threads" -c"$connections" -d2s -s "$dir/auth.lua" "http://127.0.0.1:$port$path" >/dev/null
    wrk_run "$dir/wrk.txt" -t"$wrk_threads" -c"$connections" -d"$duration" --timeout 30s -s "$dir/auth.lua" \
      "http://127.0.0.1:$port$path"
    printf '| %s | GET %s | %.0f | %s | %s |\n' "$name" "$path" "$(wrk_rps "$dir/wrk.txt")" \
      "$(wrk_latency "$dir/wrk.txt" 50)" "$(wrk_latency "$dir/wrk.txt" 99)"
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
run_backends "$0" "$server"
