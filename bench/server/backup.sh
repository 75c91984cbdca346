#!/usr/bin/env bash
# Backups of a busy local database: a user with ORDERS service orders (default 10,000) and EXPENSES
# expenses (default 20,000) written straight into a SQLite file (gen_invoicing_sql.py), plus ROUTES
# routes of 10 stops through the API (gen_routes.py). Measures "Fazer backup agora"
# (POST /api/system/backups: copy, checks, gzip) REPEAT times, the database's and the copy's sizes,
# and GET /api/settings (one database read per request) with wrk, first alone and then while
# backups run back to back. Prints Markdown (bench/README.md).
#   bench/server/backup.sh [PATH/TO/tarvo-server]
# Environment: ORDERS (10000), EXPENSES (20000), ROUTES (100), REPEAT (5), DURATION (10s), CONNECTIONS (8).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
orders=${ORDERS:-10000}
expenses=${EXPENSES:-20000}
routes=${ROUTES:-100}
repeat=${REPEAT:-5}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-8}
[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
for tool in wrk curl python3 sqlite3; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

tmp=$(mktemp -d)
dir= port= pid= token=
trap 'kill $pid 2>/dev/null; rm -rf "$tmp" "$dir"' EXIT
start_bench_server "sqlite:$tmp/bench.db" 7200
api="http://127.0.0.1:$port/api"
user=$(curl -sf "$api/auth/me" -H "Authorization: Bearer $token" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
python3 "$root/bench/server/gen_invoicing_sql.py" "$user" "$orders" "$expenses" |
  sqlite3 -bail -cmd '.timeout 5000' "$tmp/bench.db" >/dev/null
python3 "$root/bench/server/gen_routes.py" "$port" "$token" "$routes" 10 >/dev/null

backup() {
  curl -sf -o "$dir/backup.json" -w '%{time_total}' -X POST "$api/system/backups" \
    -H "Authorization: Bearer $token" -H 'Content-Type: application/json' -d '{}'
}
times=()
for _ in $(seq "$repeat"); do times+=("$(backup)"); done
size=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["data"]["size"])' "$dir/backup.json")
db_bytes=$(sqlite3 "$tmp/bench.db" 'PRAGMA page_count' | awk -v p="$(sqlite3 "$tmp/bench.db" 'PRAGMA page_size')" '{print $1 * p}')

latency() {  # prints "requests/s p50 p99"
  wrk -t2 -c"$connections" -d"$duration" --timeout 30s --latency -s "$dir/auth.lua" "$api/settings" >"$dir/wrk.txt"
  if grep -qE "Non-2xx|Socket errors" "$dir/wrk.txt"; then cat "$dir/wrk.txt" >&2; return 1; fi
  echo "$(awk '/Requests\/sec/ {printf "%.1f", $2}' "$dir/wrk.txt") $(awk '$1 == "50%" {print $2}' "$dir/wrk.txt") $(awk '$1 == "99%" {print $2}' "$dir/wrk.txt")"
}
wrk -t1 -c1 -d2s -s "$dir/auth.lua" "$api/settings" >/dev/null
read -r alone_rps alone_p50 alone_p99 <<<"$(latency)"
( end=$((SECONDS + ${duration%s})); n=0; while [ $SECONDS -lt "$end" ]; do backup >/dev/null; n=$((n + 1)); done; echo "$n" >"$tmp/n" ) &
loop=$!
read -r busy_rps busy_p50 busy_p99 <<<"$(latency)"
wait "$loop"

echo "tarvo-server on $(nproc) cores, SQLite, $(date -u +%Y-%m-%d), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Data | Database | Copy (gzip) | Backup time (each of $repeat) |"
echo "|---|---|---|---|"
echo "| $orders orders, $expenses expenses, $routes routes of 10 stops | $((db_bytes / 1024)) KiB | $((size / 1024)) KiB | ${times[*]} s |"
echo
echo "| GET /api/settings, $connections connections | Requests/s | p50 | p99 |"
echo "|---|---|---|---|"
echo "| alone | $alone_rps | $alone_p50 | $alone_p99 |"
echo "| while backups run back to back ($(cat "$tmp/n") in $duration) | $busy_rps | $busy_p50 | $busy_p99 |"
