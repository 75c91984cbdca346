#!/usr/bin/env bash
# Import of one text holding ORDERS orders (default 1,000, every field filled) through
# POST /api/os/import: the whole call timed by curl on loopback (parse, checks and one
# transaction per order), RUNS times (default 5, new identifiers each time), on SQLite and on a
# throw-away PostgreSQL. Prints a Markdown table (bench/README.md).
#   bench/server/import.sh [PATH/TO/tarvo-server]
# Environment: ORDERS (1000), RUNS (5), BACKENDS ("sqlite postgres").
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
fi
server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
orders=${ORDERS:-1000}
runs=${RUNS:-5}
backends=${BACKENDS:-sqlite postgres}

[ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
for tool in curl python3; do
  command -v $tool >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

bench_one() {  # NAME DATABASE_URL
  local name=$1 database=$2 dir port pid token times=()
  trap 'kill $pid 2>/dev/null; rm -rf "$dir"' RETURN
  start_bench_server "$database" 7200
  for run in $(seq "$runs"); do
    python3 "$root/bench/server/gen_import_text.py" "$orders" "R$run" |
      python3 -c 'import json,sys; json.dump({"content": sys.stdin.read(), "sourceType": "copy_paste"}, sys.stdout)' >"$dir/body.json"
    local answer time
    answer=$(curl -sf -X POST "http://127.0.0.1:$port/api/os/import" -H "Authorization: Bearer $token" \
      -H 'Content-Type: application/json' --data-binary @"$dir/body.json" -o "$dir/answer.json" -w '%{time_total}')
    time=$answer
    local made
    made=$(python3 -c 'import json,sys; d=json.load(open(sys.argv[1]))["data"]; print(d["success"])' "$dir/answer.json")
    [ "$made" = "$orders" ] || { echo "run $run imported $made of $orders" >&2; head -c 600 "$dir/answer.json" >&2; return 1; }
    times+=("$time")
  done
  local bytes
  bytes=$(stat -c %s "$dir/body.json")
  printf '%s\n' "${times[@]}" | sort -n | python3 -c "
import sys
t = [float(x) for x in sys.stdin]
med = t[len(t) // 2]
print(f'| $name | $orders | {$bytes / 1024:.0f} KiB | {med * 1000:.0f} ms | {min(t) * 1000:.0f}–{max(t) * 1000:.0f} ms | {$orders / med:,.0f} |')"
}

if [ -n "$inner" ]; then
  bench_one PostgreSQL "$TARVO_TEST_PG_URL"
  exit
fi

echo "| database | orders | body | median | range ($runs runs) | orders/s |"
echo "|---|---|---|---|---|---|"
for backend in $backends; do
  case $backend in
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
