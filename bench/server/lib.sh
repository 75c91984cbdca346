# Shared by the server benchmarks (sourced). Needs $server.

# Starts tarvo-server on DATABASE_URL in a fresh folder, registers one user and writes a wrk script
# that sends that user's bearer token. Sets the caller's `dir`, `port`, `pid` and `token` (declare
# them local); the caller stops the server (kill $pid) and removes $dir.
start_bench_server() {  # DATABASE_URL ACCESS_TOKEN_TTL_SECONDS
  start_bench_server_with "$@"
}
# The same, with further flags for the server after the two arguments.
start_bench_server_with() {  # DATABASE_URL ACCESS_TOKEN_TTL_SECONDS [FLAGS...]
  dir=$(mktemp -d)
  port=$((20000 + RANDOM % 40000))
  "$server" --listen "127.0.0.1:$port" --database "$1" --outbox "$dir/outbox" \
    --token-secret-file "$dir/secret" --access-token-ttl "$2" "${@:3}" >"$dir/server.log" 2>&1 &
  pid=$!
  for _ in $(seq 200); do grep -q "listening on" "$dir/server.log" && break; sleep 0.05; done
  grep -q "listening on" "$dir/server.log" || { cat "$dir/server.log" >&2; return 1; }

  token=$(curl -sf -X POST "http://127.0.0.1:$port/api/auth/register" -H 'Content-Type: application/json' \
    -d '{"name":"Bench","email":"bench@example.com","password":"Bench#2025","professionId":2,
         "address":{"zipCode":"01001-000","street":"Praça da Sé","number":"1","neighborhood":"Sé",
                    "city":"São Paulo","state":"SP"}}' | grep -o '"token":"[^"]*"' | cut -d'"' -f4)
  [ -n "$token" ] || { echo "registration failed" >&2; return 1; }
  printf 'wrk.headers["Authorization"] = "Bearer %s"\n' "$token" >"$dir/auth.lua"
}

# The server under test (the first argument, else $TARVO_SERVER, else the build tree's) in
# `server`, and the tools the benchmark runs: a missing one stops it with a clear message.
bench_setup() {  # SERVER_ARG TOOLS...
  server=${1:-${TARVO_SERVER:-$root/build/server/tarvo-server}}
  [ -x "$server" ] || { echo "no tarvo-server at $server (build it, or pass its path)" >&2; exit 1; }
  local tool
  for tool in "${@:2}"; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
  done
}

# Runs wrk with its latency table into OUT; non-2xx answers or socket errors fail the run and
# print wrk's report, since a figure measured on errors means nothing.
wrk_run() {  # OUT WRK_ARGS...
  wrk --latency "${@:2}" >"$1"
  if grep -qE "Non-2xx|Socket errors" "$1"; then
    echo "errors during the run (wrk ${*:2}):" >&2
    cat "$1" >&2
    return 1
  fi
}
wrk_rps() { awk '/^Requests\/sec/ {printf "%.1f", $2}' "$1"; }      # FILE
wrk_latency() { awk -v p="$2%" '$1 == p {print $2}' "$1"; }          # FILE PERCENT

# Calls `bench_one NAME DATABASE_URL` on each backend of $backends: SQLite in a temporary
# folder; PostgreSQL by running this script again with `--postgres-inner ARGS...` inside a
# throw-away cluster, where the script calls bench_one itself with $TARVO_TEST_PG_URL.
run_backends() {  # SCRIPT INNER_ARGS...
  local b tmp
  for b in $backends; do
    case $b in
      sqlite)
        tmp=$(mktemp -d)
        # In a subshell: bench_one's clean-up trap must not outlive it.
        (bench_one SQLite "sqlite:$tmp/bench.db")
        rm -rf "$tmp"
        ;;
      postgres) bash "$root/server/tests/with-postgres.sh" bash "$1" --postgres-inner "${@:2}" ;;
      *) echo "unknown backend: $b (sqlite, postgres)" >&2; return 1 ;;
    esac
  done
}
