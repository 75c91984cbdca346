#!/usr/bin/env bash
# The cost of the session check: GET /api/auth/me with a bearer token against a static file of
# the same size served by the same server (its floor: no token, no database), wrk with 50
# keep-alive connections, the two interleaved in one run. Prints both medians and the ratios.
#   bench/server/session_check.sh [PATH/TO/tarvo-server]
# Environment: DURATION (5s per run), ROUNDS (5), CONNECTIONS (50), WRK_THREADS (2),
# BACKENDS ("sqlite postgres").
#
# Reads per call: /auth/me reads the user row (one indexed read); the session generation comes
# from the server's memory, read again at most once a second per user. The static file reads
# no database.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
fi
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
duration=${DURATION:-5s}
rounds=${ROUNDS:-5}
connections=${CONNECTIONS:-50}
wrk_threads=${WRK_THREADS:-2}
backends=${BACKENDS:-sqlite postgres}

[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
command -v wrk >/dev/null || { echo "wrk is not installed (apt-get install wrk)" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is not installed (apt-get install curl)" >&2; exit 1; }

# p99 in milliseconds from wrk's --latency table.
ms() { awk -v v="$1" 'BEGIN { n = v + 0; if (v ~ /us$/) n /= 1000; else if (v ~ /ms$/) n += 0; else if (v ~ /s$/) n *= 1000; printf "%.2f", n }'; }
median() { sort -g | awk '{ a[NR] = $1 } END { if (NR % 2) print a[(NR + 1) / 2]; else printf "%.2f\n", (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

run_wrk() {  # URL OUT [SCRIPT]
  local args=(-t"$wrk_threads" -c"$connections" -d"$duration" --latency)
  [ -n "${3:-}" ] && args+=(-s "$3")
  wrk "${args[@]}" "$1" >"$2"
  if grep -q "Non-2xx" "$2"; then
    echo "non-2xx answers during the run of $1:" >&2
    cat "$2" >&2
    return 1
  fi
}

bench_one() {  # NAME DATABASE_URL
  local name=$1 database=$2 dir port pid token ui
  ui=$(mktemp -d)
  trap 'kill $pid 2>/dev/null; rm -rf "$dir" "$ui"' RETURN
  # The server serves static files only from a UI folder given at start: a temporary one.
  echo '<!doctype html><title>x</title>' >"$ui/index.html"
  start_bench_server_with "$database" 3600 --ui "$ui"
  local me_bytes
  me_bytes=$(curl -sf -H "Authorization: Bearer $token" "http://127.0.0.1:$port/api/auth/me" | wc -c)
  head -c "$me_bytes" /dev/zero | tr '\0' 'x' >"$ui/static.txt"

  local me="http://127.0.0.1:$port/api/auth/me" static="http://127.0.0.1:$port/static.txt"
  # Warm-up: the connections, the statement caches, the page cache.
  run_wrk "$static" "$dir/w1.txt"
  run_wrk "$me" "$dir/w2.txt" "$dir/auth.lua"
  : >"$dir/static.rps"; : >"$dir/static.p99"; : >"$dir/me.rps"; : >"$dir/me.p99"; : >"$dir/ratio.rps"; : >"$dir/ratio.p99"
  for _ in $(seq "$rounds"); do
    run_wrk "$static" "$dir/s.txt"
    run_wrk "$me" "$dir/m.txt" "$dir/auth.lua"
    local srps sp99 mrps mp99
    srps=$(awk '/Requests\/sec/ {print $2}' "$dir/s.txt")
    mrps=$(awk '/Requests\/sec/ {print $2}' "$dir/m.txt")
    sp99=$(ms "$(awk '$1 == "99%" {print $2}' "$dir/s.txt")")
    mp99=$(ms "$(awk '$1 == "99%" {print $2}' "$dir/m.txt")")
    echo "$srps" >>"$dir/static.rps"; echo "$sp99" >>"$dir/static.p99"
    echo "$mrps" >>"$dir/me.rps"; echo "$mp99" >>"$dir/me.p99"
    awk -v a="$mrps" -v b="$srps" 'BEGIN { printf "%.3f\n", a / b }' >>"$dir/ratio.rps"
    awk -v a="$mp99" -v b="$sp99" 'BEGIN { printf "%.3f\n", a / b }' >>"$dir/ratio.p99"
  done
  printf '| %s | %s | %s | %s | %s | ×%s | ×%s |\n' "$name" \
    "$(median <"$dir/static.rps" | cut -d. -f1)" "$(median <"$dir/static.p99")" \
    "$(median <"$dir/me.rps" | cut -d. -f1)" "$(median <"$dir/me.p99")" \
    "$(median <"$dir/ratio.rps")" "$(median <"$dir/ratio.p99")"
}

if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL"
  exit
fi

echo "tarvo-server on $(nproc) cores, wrk -t$wrk_threads -c$connections -d$duration, $rounds interleaved rounds, $(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| Database | static file req/s | static p99 ms | /auth/me req/s | /auth/me p99 ms | req/s ratio (median of rounds) | p99 ratio (median of rounds) |"
echo "|---|---|---|---|---|---|---|"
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
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
