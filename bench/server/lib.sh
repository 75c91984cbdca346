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
