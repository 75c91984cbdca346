#!/usr/bin/env bash
# Import of one text holding ORDERS orders (default 1,000, every field filled) through
# POST /api/os/import: the whole call timed by curl on loopback (parse, checks, and one
# transaction for the batch), RUNS times (default 5, new identifiers each time), on SQLite and on
# a throw-away PostgreSQL. On PostgreSQL each run is followed by its floor: the same 1,000 rows,
# taken out again and put back by psql as 1,000 single-row INSERT statements, each its own
# transaction, on the same cluster. Prints a Markdown table (bench/README.md).
#   bench/server/import.sh [PATH/TO/tarvo-server]
# Environment: ORDERS (1000), RUNS (5), BACKENDS ("sqlite postgres"), DURABILITY ("default
# fsync-off": the PostgreSQL cluster with its default durability, and with fsync,
# synchronous_commit and full_page_writes off).
#
# Reads and writes per import: the user's typologies (one read), then in one transaction per
# order one INSERT (and for an order without an identifier, one sequence UPSERT), each typology
# checked once, the user's list version raised once; after the commit, one read of the created
# orders for the answer.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/server/lib.sh"
inner=
if [ "${1:-}" = "--postgres-inner" ]; then  # called again by ourselves under with-postgres.sh
  inner=1
  shift
  durability=$1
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
  local name=$1 database=$2 dir port pid token times=() floors=() ratios=()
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
    if [ "$name" != SQLite ]; then
      # The floor: this run's rows out, and back in as plain single-row INSERTs through psql.
      psql -qAt "$database" -v ON_ERROR_STOP=1 >/dev/null <<SQL
CREATE TABLE floor_rows AS SELECT * FROM service_orders WHERE identifier_number LIKE 'R$run-%';
DELETE FROM service_orders WHERE identifier_number LIKE 'R$run-%';
SQL
      # (Texts may hold line breaks, so the dump is run whole: its few SET lines cost nothing.)
      pg_dump --data-only --inserts --table=floor_rows "$database" |
        sed 's/^INSERT INTO public.floor_rows /INSERT INTO public.service_orders /' >"$dir/floor.sql"
      local statements
      statements=$(grep -c '^INSERT INTO public.service_orders ' "$dir/floor.sql")
      [ "$statements" = "$orders" ] || { echo "floor: $statements INSERTs" >&2; return 1; }
      local t0 t1
      t0=$(date +%s.%N)
      psql -qAt "$database" -v ON_ERROR_STOP=1 -f "$dir/floor.sql" >/dev/null
      t1=$(date +%s.%N)
      floors+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
      ratios+=("$(awk -v a="$time" -v b="${floors[-1]}" 'BEGIN { printf "%.3f", a / b }')")
      psql -qAt "$database" -c 'DROP TABLE floor_rows' >/dev/null
    fi
  done
  local bytes
  bytes=$(stat -c %s "$dir/body.json")
  python3 - "$name" "$orders" "$bytes" "${times[*]}" "${floors[*]:-}" "${ratios[*]:-}" <<'PY'
import statistics, sys
name, orders, size = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
t = [float(x) for x in sys.argv[4].split()]
f = [float(x) for x in sys.argv[5].split()]
r = [float(x) for x in sys.argv[6].split()]
med = statistics.median(t)
floor = f"{statistics.median(f) * 1000:.0f} ms" if f else "–"
ratio = f"×{statistics.median(r):.2f} (×{min(r):.2f}–×{max(r):.2f})" if r else "–"
print(f"| {name} | {orders} | {size / 1024:.0f} KiB | {med * 1000:.0f} ms | {min(t) * 1000:.0f}–{max(t) * 1000:.0f} ms | {orders / med:,.0f} | {floor} | {ratio} |")
PY
}

if [ -n "$inner" ]; then
  bench_one "PostgreSQL, $durability" "$TARVO_TEST_PG_URL"
  exit
fi

echo "$(date -u +%Y-%m-%d), load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| database | orders | body | median | range ($runs runs) | orders/s | floor (median) | ratio (median of runs, range) |"
echo "|---|---|---|---|---|---|---|---|"
for backend in $backends; do
  case $backend in
    sqlite)
      tmp=$(mktemp -d)
      bench_one SQLite "sqlite:$tmp/bench.db"
      rm -rf "$tmp"
      ;;
    postgres)
      for d in ${DURABILITY:-default fsync-off}; do
        if [ "$d" = default ]; then
          TARVO_PG_DURABLE=1 bash "$root/server/tests/with-postgres.sh" bash "$0" --postgres-inner "default durability" "$server"
        else
          bash "$root/server/tests/with-postgres.sh" bash "$0" --postgres-inner "fsync off" "$server"
        fi
      done
      ;;
  esac
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
