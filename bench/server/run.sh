#!/usr/bin/env bash
# Throughput and latency of the API server: wrk with 50 keep-alive connections on loopback
# against GET /api/auth/me and GET /api/settings with a bearer token, on SQLite and on a
# throw-away PostgreSQL. Prints a Markdown table (the figures of bench/README.md).
#   bench/server/run.sh [PATH/TO/tarvo-server]
# Environment: DURATION (default 10s), CONNECTIONS (50), WRK_THREADS (2), BACKENDS ("sqlite postgres").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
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
  dir=$(mktemp -d)
  port=$((20000 + RANDOM % 40000))
  "$server" --listen "127.0.0.1:$port" --database "$database" --outbox "$dir/outbox" \
    --token-secret-file "$dir/secret" --access-token-ttl 3600 >"$dir/server.log" 2>&1 &
  pid=$!
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  for _ in $(seq 200); do grep -q "listening on" "$dir/server.log" && break; sleep 0.05; done
  grep -q "listening on" "$dir/server.log" || { cat "$dir/server.log" >&2; return 1; }

  token=$(curl -sf -X POST "http://127.0.0.1:$port/api/auth/register" -H 'Content-Type: application/json' \
    -d '{"name":"Bench","email":"bench@example.com","password":"Bench#2025","professionId":2,
         "address":{"zipCode":"01001-000","street":"Praça da Sé","number":"1","neighborhood":"Sé",
                    "city":"São Paulo","state":"SP"}}' | grep -o '"token":"[^"]*"' | cut -d'"' -f4)
  [ -n "$token" ] || { echo "registration failed" >&2; return 1; }
  printf 'wrk.headers["Authorization"] = "Bearer %s"\n' "$token" >"$dir/auth.lua"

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
