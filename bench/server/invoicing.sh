#!/usr/bin/env bash
# The invoicing report of a busy user: POST /api/invoicing/report for a month of a user with ORDERS
# orders (default 10,000) and EXPENSES expenses (default 20,000), written straight into the
# database by gen_invoicing_sql.py, measured with wrk on loopback with one connection and with
# CONNECTIONS (default 20), on SQLite and on a throw-away PostgreSQL. Prints a Markdown table
# (bench/README.md).
#   bench/server/invoicing.sh [PATH/TO/tarvo-server]
# Environment: ORDERS (10000), EXPENSES (20000), MONTH (2025-06), DURATION (10s), CONNECTIONS (20),
#              WRK_THREADS (2), BACKENDS ("sqlite postgres").
# Reads per call: one query that sums the month (orders and expenses in one statement); the
# session check comes from memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
fi
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
orders=${ORDERS:-10000}
expenses=${EXPENSES:-20000}
month=${MONTH:-2025-06}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-20}
wrk_threads=${WRK_THREADS:-2}
backends=${BACKENDS:-sqlite postgres}

[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
for tool in wrk curl python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

bench_one() {  # NAME DATABASE_URL SQL_CLIENT...
  local name=$1 database=$2 dir port pid token user
  shift 2
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  start_bench_server "$database" 7200
  user=$(curl -sf "http://127.0.0.1:$port/api/auth/me" -H "Authorization: Bearer $token" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"]["id"])')
  python3 "$root/bench/server/gen_invoicing_sql.py" "$user" "$orders" "$expenses" >"$dir/fill.sql"
  "$@" <"$dir/fill.sql" >/dev/null

  local body="{\"referenceMonth\":\"$month\",\"includeExpenses\":true}" answer
  answer=$(curl -sf -X POST "http://127.0.0.1:$port/api/invoicing/report" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' -d "$body")
  cp "$dir/auth.lua" "$dir/ask.lua"
  cat >>"$dir/ask.lua" <<LUA
wrk.method = "POST"
wrk.body = '$body'
wrk.headers["Content-Type"] = "application/json"
LUA
  for c in 1 "$connections"; do
    wrk -t1 -c"$c" -d2s --timeout 30s -s "$dir/ask.lua" "http://127.0.0.1:$port/api/invoicing/report" >/dev/null
    wrk -t"$((c < wrk_threads ? c : wrk_threads))" -c"$c" -d"$duration" --timeout 30s --latency -s "$dir/ask.lua" \
      "http://127.0.0.1:$port/api/invoicing/report" >"$dir/wrk.txt"
    if grep -qE "Non-2xx|Socket errors" "$dir/wrk.txt"; then
      echo "errors during the run:" >&2
      cat "$dir/wrk.txt" >&2
      return 1
    fi
    printf '| %s | %s orders, %s expenses | %s | %s | %s | %s | %s |\n' "$name" "$orders" "$expenses" \
      "$(python3 -c 'import json,sys; d=json.loads(sys.argv[1])["data"]; print("%s OS, %s − %s" % (d["totalOS"], d["totalValue"], d["totalExpenses"]))' "$answer")" \
      "$c" "$(awk '/Requests\/sec/ {printf "%.1f", $2}' "$dir/wrk.txt")" \
      "$(awk '$1 == "50%" {print $2}' "$dir/wrk.txt")" "$(awk '$1 == "99%" {print $2}' "$dir/wrk.txt")"
  done
}

if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL" psql -q -v ON_ERROR_STOP=1 "$TARVO_TEST_PG_URL"
  exit
fi

echo "tarvo-server on $(nproc) cores, POST /api/invoicing/report for $month, wrk -d$duration, loopback," \
  "$(date -u +%Y-%m-%d), load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Database | Data | Answer | Connections | Requests/s | p50 | p99 |"
echo "|---|---|---|---|---|---|---|"
for b in $backends; do
  case $b in
    sqlite)
      tmp=$(mktemp -d)
      bench_one SQLite "sqlite:$tmp/bench.db" sqlite3 -bail -cmd '.timeout 5000' "$tmp/bench.db"
      rm -rf "$tmp"
      ;;
    postgres)
      bash "$root/server/tests/with-postgres.sh" bash "$0" --postgres-inner "$server"
      ;;
  esac
done
