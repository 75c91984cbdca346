#!/usr/bin/env bash
# The service-order list of a busy user: GET /api/os for a user with ORDERS orders (default
# 5,000, made through the API by gen_orders.py), without a filter and with a search, measured
# with wrk on loopback with CONNECTIONS keep-alive connections (default 20) and with a single
# one, on SQLite and on a throw-away PostgreSQL. Prints a Markdown table (bench/README.md).
#   bench/server/os_list.sh [PATH/TO/tarvo-server]
# Each is asked as a browser asks (Accept-Encoding: gzip) and without compression.
# Environment: ORDERS (5000), DURATION (10s), CONNECTIONS (20), WRK_THREADS (2),
#              SEARCH (silva), BACKENDS ("sqlite postgres"), ENCODINGS ("gzip identity").
# Reads per call: the user's list version (one single-row read); when the kept answer is of that
# version, nothing else; else the list itself (one query, its rows streamed). The session check
# comes from memory.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
fi
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
orders=${ORDERS:-5000}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-20}
wrk_threads=${WRK_THREADS:-2}
search=${SEARCH:-silva}
backends=${BACKENDS:-sqlite postgres}
encodings=${ENCODINGS:-gzip identity}

[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
for tool in wrk curl python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

bench_one() {  # NAME DATABASE_URL
  local name=$1 database=$2 dir port pid token
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  start_bench_server "$database" 7200
  python3 "$root/bench/server/gen_orders.py" "$port" "$token" "$orders" >/dev/null

  # The first answer after a write is built again (the kept one is stale): median of 9.
  local first_id miss
  first_id=$(curl -sf "http://127.0.0.1:$port/api/os?search=$search" -H "Authorization: Bearer $token" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["data"][0]["id"])')
  miss=$(for i in $(seq 9); do
    curl -sf -o /dev/null -X PUT "http://127.0.0.1:$port/api/os/$first_id" -H "Authorization: Bearer $token" \
      -H 'Content-Type: application/json' -d "{\"observation\":\"nota $i\"}"
    curl -sf -o /dev/null -w '%{time_total}\n' "http://127.0.0.1:$port/api/os" -H "Authorization: Bearer $token" \
      -H 'Accept-Encoding: gzip'
  done | sort -n | sed -n 5p)
  printf '| %s | GET /api/os, first answer after a write | %s orders | gzip | 1 | – | %.2fms | – |\n' \
    "$name" "$orders" "$(awk -v t="$miss" 'BEGIN {print t * 1000}')"

  for path in /api/os "/api/os?search=$search"; do
    local count bytes
    count=$(curl -sf "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" |
      python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]))')
    bytes=$(curl -sf -o /dev/null -w '%{size_download}' "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token")
    for encoding in $encodings; do
    cp "$dir/auth.lua" "$dir/ask.lua"
    [ "$encoding" = gzip ] && echo 'wrk.headers["Accept-Encoding"] = "gzip, deflate, br"' >>"$dir/ask.lua"
    local sent
    sent=$(curl -sf -o /dev/null -w '%{size_download}' "http://127.0.0.1:$port$path" -H "Authorization: Bearer $token" \
      -H "Accept-Encoding: $encoding")
    for c in "$connections" 1; do
      # A short warm-up opens the connections and fills the statement caches.
      wrk -t1 -c"$c" -d2s --timeout 30s -s "$dir/ask.lua" "http://127.0.0.1:$port$path" >/dev/null
      wrk -t"$((c < wrk_threads ? c : wrk_threads))" -c"$c" -d"$duration" --timeout 30s --latency -s "$dir/ask.lua" \
        "http://127.0.0.1:$port$path" >"$dir/wrk.txt"
      if grep -qE "Non-2xx|Socket errors" "$dir/wrk.txt"; then
        echo "errors during the run of $path:" >&2
        cat "$dir/wrk.txt" >&2
        return 1
      fi
      local rps p50 p99
      rps=$(awk '/Requests\/sec/ {printf "%.1f", $2}' "$dir/wrk.txt")
      p50=$(awk '$1 == "50%" {print $2}' "$dir/wrk.txt")
      p99=$(awk '$1 == "99%" {print $2}' "$dir/wrk.txt")
      printf '| %s | GET %s | %s orders, %s MB | %s, %s MB sent | %s | %s | %s | %s |\n' "$name" "$path" "$count" \
        "$(awk -v b="$bytes" 'BEGIN {printf "%.2f", b / 1e6}')" "$encoding" "$(awk -v b="$sent" 'BEGIN {printf "%.2f", b / 1e6}')" \
        "$c" "$rps" "$p50" "$p99"
    done
    done
  done
}

if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL"
  exit
fi

echo "tarvo-server on $(nproc) cores, $orders orders, wrk -d$duration, loopback, $(date -u +%Y-%m-%d)," \
  "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Database | Call | Answer | Encoding | Connections | Requests/s | p50 | p99 |"
echo "|---|---|---|---|---|---|---|---|"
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
