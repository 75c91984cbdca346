#!/usr/bin/env bash
# The route list of a busy user: GET /api/routes for a user with ROUTES routes of STOPS stops
# (default 500 × 10, made through the API by gen_routes.py), measured with wrk on loopback with
# one connection and with CONNECTIONS (default 10), on SQLite and on a throw-away PostgreSQL,
# asked as a browser asks (Accept-Encoding: gzip) and without compression.
# Prints a Markdown table (bench/README.md).
#   bench/server/routes_list.sh [PATH/TO/tarvo-server]
# Environment: ROUTES (500), STOPS (10), DURATION (10s), CONNECTIONS (10), WRK_THREADS (2),
#              BACKENDS ("sqlite postgres"), ENCODINGS ("gzip identity").
# Reads per call: the user's list version (one single-row read); when the kept answer is of that
# version, nothing else; else the routes and then their stops (two queries). The session check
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
routes=${ROUTES:-500}
stops=${STOPS:-10}
duration=${DURATION:-10s}
connections=${CONNECTIONS:-10}
wrk_threads=${WRK_THREADS:-2}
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
  python3 "$root/bench/server/gen_routes.py" "$port" "$token" "$routes" "$stops" >/dev/null
  local count
  count=$(curl -sf "http://127.0.0.1:$port/api/routes" -H "Authorization: Bearer $token" |
    python3 -c 'import json,sys; print(len(json.load(sys.stdin)["data"]))')
  [ "$count" = "$routes" ] || { echo "expected $routes routes, got $count" >&2; return 1; }
  for encoding in $encodings; do
    cp "$dir/auth.lua" "$dir/ask.lua"
    [ "$encoding" = gzip ] && echo 'wrk.headers["Accept-Encoding"] = "gzip, deflate, br"' >>"$dir/ask.lua"
    local sent
    sent=$(curl -sf -o /dev/null -w '%{size_download}' "http://127.0.0.1:$port/api/routes" \
      -H "Authorization: Bearer $token" -H "Accept-Encoding: $([ "$encoding" = gzip ] && echo gzip || echo identity)")
    for c in 1 "$connections"; do
      local out p50 p99 rps
      out=$(wrk -t"$(( c < wrk_threads ? c : wrk_threads ))" -c"$c" -d"$duration" --latency -s "$dir/ask.lua" \
        "http://127.0.0.1:$port/api/routes")
      grep -q "Non-2xx" <<<"$out" && { echo "$out" >&2; return 1; }
      p50=$(awk '$1 == "50%" {print $2}' <<<"$out")
      p99=$(awk '$1 == "99%" {print $2}' <<<"$out")
      rps=$(awk '/^Requests\/sec/ {printf "%d", $2}' <<<"$out")
      printf '| %s | GET /api/routes | %s × %s | %s, %s bytes sent | %s | %s | %s | %s |\n' \
        "$name" "$routes" "$stops" "$encoding" "$sent" "$c" "$rps" "$p50" "$p99"
    done
  done
}

if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL"
  exit 0
fi
echo '| Database | Call | Routes × stops | Encoding, answer | Connections | Requests/s | p50 | p99 |'
echo '|---|---|---|---|---|---|---|---|'
for b in $backends; do
  case $b in
    sqlite)
      tmp=$(mktemp -d)
      bench_one SQLite "sqlite:$tmp/bench.db"
      rm -rf "$tmp"
      ;;
    postgres) bash "$root/server/tests/with-postgres.sh" bash "$0" --postgres-inner "$server" ;;
  esac
done
