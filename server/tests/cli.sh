#!/usr/bin/env bash
# The tarvo-server binary itself: --help, refused flags, start-up lines, a port in use, an API answer,
# the generated secret file and a clean stop on SIGTERM.
#   cli.sh PATH/TO/tarvo-server
set -uo pipefail
server=$1
dir=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$dir/out" ] && cat "$dir/out" >&2; exit 1; }

# One HTTP/1.0 request over bash's /dev/tcp; prints the whole answer.
http() {  # METHOD PORT PATH [BODY]
  local body=${4:-} LC_ALL=C  # Content-Length counts bytes
  exec 3<>"/dev/tcp/127.0.0.1/$2" || return 1
  printf '%s %s HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: %s\r\n\r\n%s' \
    "$1" "$3" "${#body}" "$body" >&3
  timeout 5 cat <&3
  exec 3<&-
}

"$server" --help >"$dir/help" || fail "--help did not exit 0"
for flag in --listen --database --ui --token-secret-file --access-token-ttl --smtp-url --outbox --allow-origin; do
  grep -q -- "$flag" "$dir/help" || fail "--help does not document $flag"
done

"$server" --listen nonsense 2>"$dir/err"
[ $? = 2 ] || fail "a bad --listen did not exit 2"
grep -q -- "--listen takes HOST:PORT" "$dir/err" || fail "no message for a bad --listen"
"$server" --bogus 2>/dev/null
[ $? = 2 ] || fail "an unknown flag did not exit 2"

# Port 0: the system chooses, and the server names the port it got.
XDG_DATA_HOME="$dir/xdg" "$server" --listen 127.0.0.1:0 --token-secret-file "$dir/secret" >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$dir/out" 2>/dev/null && break
  sleep 0.05
done
port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$dir/out")
[ -n "$port" ] && [ "$port" != 0 ] || fail "no listening line with the bound port"
# With no options the database and the outbox live in the user's data folder.
grep -q "database: sqlite:$dir/xdg/com.tarvo.desktop/tarvo.db" "$dir/out" || fail "database not in the data folder"
grep -q "outbox folder $dir/xdg/com.tarvo.desktop/outbox" "$dir/out" || fail "outbox path not printed"
[ "$(stat -c %a "$dir/secret")" = 600 ] || fail "secret file is not 0600"
[ "$(stat -c %a "$dir/xdg/com.tarvo.desktop/tarvo.db")" = 600 ] || fail "database file is not 0600"
secret=$(cat "$dir/secret")
grep -q "$secret" "$dir/out" && fail "the secret was printed"

# A second server on the address in use refuses to start, rather than sharing the port.
timeout 10 "$server" --listen "127.0.0.1:$port" --database "sqlite:$dir/second.db" \
  --token-secret-file "$dir/secret2" --outbox "$dir/outbox2" >"$dir/second" 2>&1
status=$?
[ $status = 1 ] || { cat "$dir/second" >&2; fail "a second server on port $port exited $status, not 1"; }
grep -q "cannot listen on 127.0.0.1:$port (address in use or not available)" "$dir/second" ||
  { cat "$dir/second" >&2; fail "no message for a port in use"; }
grep -q "listening on" "$dir/second" && fail "the second server said it was listening"
# ... and it refuses before touching anything: no database, secret or outbox of its own.
for made in second.db secret2 outbox2; do
  [ -e "$dir/$made" ] && fail "the refused server created $made"
done

# A TERM at any moment of start-up ends the server, and soon: before it has begun, while it
# opens and migrates its database, or as it starts listening.
for delay in 0.05 0.1 0.15 0.2 0.3 0.4 0.5 0.7 1.0; do
  rm -rf "$dir/early"
  mkdir "$dir/early"
  "$server" --listen 127.0.0.1:0 --database "sqlite:$dir/early/e.db" --token-secret-file "$dir/early/secret" \
    --outbox "$dir/early/outbox" >"$dir/early/out" 2>&1 &
  early=$!
  sleep "$delay"
  kill -TERM "$early"
  for _ in $(seq 300); do kill -0 "$early" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$early" 2>/dev/null && { kill -KILL "$early"; fail "TERM $delay s after start: still running 30 s later"; }
  wait "$early"
  status=$?
  # 143: the signal came before the program itself had started (nothing was opened yet).
  [ $status = 0 ] || [ $status = 143 ] || fail "TERM $delay s after start: exit status $status: $(cat "$dir/early/out")"
done

answer=$(http GET "$port" /api/auth/me)
grep -q "401 Unauthorized" <<<"$answer" || fail "GET /api/auth/me without a token: $answer"
grep -q '"error":"invalid_token"' <<<"$answer" || fail "no JSON error body: $answer"
answer=$(http POST "$port" /api/auth/forgot-password '{"email":"ninguem@example.com"}')
grep -q "200 OK" <<<"$answer" || fail "forgot-password: $answer"
answer=$(http POST "$port" /api/auth/register '{"name":"Ana","email":"ana@example.com","password":"Senha#123",
  "professionId":1,"address":{"zipCode":"01001-000","street":"Rua A","number":"1","neighborhood":"Sé",
  "city":"São Paulo","state":"SP"}}')
grep -q "201 Created" <<<"$answer" || fail "register: $answer"
http POST "$port" /api/auth/forgot-password '{"email":"ana@example.com"}' >/dev/null
# The reset link points at the port the server actually got.
grep -rq "http://127.0.0.1:$port/reset-password?token=" "$dir/xdg/com.tarvo.desktop/outbox" ||
  fail "no reset link to port $port in the outbox"

# --parent-pid: a number that is not this server's parent is refused; started by a process that
# then ends (a desktop window killed), the server stops cleanly by itself.
"$server" --listen 127.0.0.1:0 --parent-pid 1 --database "sqlite:$dir/p.db" --token-secret-file "$dir/p.secret" \
  2>"$dir/err"
[ $? = 1 ] || fail "--parent-pid naming another process did not exit 1"
grep -q -- "--parent-pid 1 is not the process that started this server" "$dir/err" || fail "no message for --parent-pid 1"
bash -c '"$1" --listen 127.0.0.1:0 --parent-pid $$ --database "sqlite:$2/child.db" --token-secret-file "$2/child.secret" \
    --outbox "$2/child-outbox" >"$2/child" 2>&1 & echo $! >"$2/child.pid"
  for _ in $(seq 100); do grep -q "listening on" "$2/child" 2>/dev/null && exit 0; sleep 0.05; done; exit 1' \
  _ "$server" "$dir" || fail "the child server did not start: $(cat "$dir/child")"
child=$(cat "$dir/child.pid")
for _ in $(seq 100); do kill -0 "$child" 2>/dev/null || break; sleep 0.05; done
kill -0 "$child" 2>/dev/null && { kill "$child"; fail "the server outlived the process that started it"; }
grep -q "stopped" "$dir/child" || fail "the orphaned server did not stop cleanly: $(cat "$dir/child")"

# Backup and restore from the command line refuse while a server uses the database.
data="$dir/xdg/com.tarvo.desktop"
for cmd in "backup --to $dir/copy.db.gz" "restore --from $dir/copy.db.gz"; do
  XDG_DATA_HOME="$dir/xdg" "$server" $cmd 2>"$dir/err"
  [ $? = 1 ] || fail "$cmd beside a running server did not exit 1"
  grep -q "refused: a tarvo-server is using $data/tarvo.db" "$dir/err" || fail "no refusal message for $cmd: $(cat "$dir/err")"
done
[ -e "$dir/copy.db.gz" ] && fail "the refused backup wrote its file"

kill -TERM "$pid"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
wait "$pid"
status=$?
pid=
[ $status = 0 ] || fail "SIGTERM stop exited $status"
grep -q "stopped" "$dir/out" || fail "no stop line"

# The running server took its daily copy at start.
ls "$data"/Backups/tarvo-*.db.gz >/dev/null 2>&1 || fail "no daily backup in $data/Backups"

# Stopped, the database is copied and restored; a cut or foreign file is refused and changes nothing.
XDG_DATA_HOME="$dir/xdg" "$server" backup --to "$dir/copy.db.gz" >"$dir/err" 2>&1 || fail "backup: $(cat "$dir/err")"
head -c 2000 "$dir/copy.db.gz" >"$dir/cut.db.gz"
echo "não é um banco" >"$dir/foreign.db"
before=$(sha256sum "$data/tarvo.db")
for bad in cut.db.gz foreign.db; do
  XDG_DATA_HOME="$dir/xdg" "$server" restore --from "$dir/$bad" 2>"$dir/err"
  [ $? = 1 ] || fail "restoring $bad did not exit 1"
  [ "$(sha256sum "$data/tarvo.db")" = "$before" ] || fail "restoring $bad changed the database"
done
grep -q "não é um backup do Tarvo" "$dir/err" || fail "no message for a foreign file: $(cat "$dir/err")"
XDG_DATA_HOME="$dir/xdg" "$server" restore --from "$dir/copy.db.gz" >"$dir/err" 2>&1 || fail "restore: $(cat "$dir/err")"
grep -q "kept as $data/Backups/tarvo-.*-antes-de-restaurar.db.gz" "$dir/err" || fail "no copy of the replaced database"

# A kill -9 in the middle of a backup leaves the earlier copies and the database intact. The
# test-only pause holds the daily copy after the database is read and before it is written out.
mkdir "$dir/earlier"
for f in "$data"/Backups/tarvo-*.db.gz; do mv "$f" "$dir/earlier/"; done
cp "$dir/copy.db.gz" "$data/Backups/tarvo-2020-01-01-000000.db.gz"  # a day old: the next start copies
cp -r "$data/Backups" "$dir/backups-before"
TARVO_BACKUP_TEST_PAUSE_MS=600000 XDG_DATA_HOME="$dir/xdg" "$server" --listen 127.0.0.1:0 >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 600); do ls -a "$data/Backups" | grep -q '\.tmp-db$' && break; sleep 0.05; done
ls -a "$data/Backups" | grep -q '\.tmp-db$' || fail "the daily backup did not begin: $(cat "$dir/out")"
kill -KILL "$pid"
wait "$pid" 2>/dev/null
pid=
for f in "$dir"/backups-before/*; do
  cmp -s "$f" "$data/Backups/$(basename "$f")" || fail "$(basename "$f") changed after a kill during a backup"
done
[ "$(ls "$data/Backups" | grep -c '^tarvo-')" = "$(ls "$dir/backups-before" | wc -l)" ] ||
  fail "a half-made copy counts as a backup: $(ls "$data/Backups")"
# The database still passes every check (the backup command checks the copy it makes).
XDG_DATA_HOME="$dir/xdg" "$server" backup --to "$dir/after.db.gz" >"$dir/err" 2>&1 ||
  fail "the database after a kill during a backup: $(cat "$dir/err")"
# The next start clears what the killed backup left.
XDG_DATA_HOME="$dir/xdg" "$server" --listen 127.0.0.1:0 >"$dir/out" 2>&1 &
pid=$!
for _ in $(seq 200); do grep -q "listening on" "$dir/out" 2>/dev/null && break; sleep 0.05; done
kill -TERM "$pid"
wait "$pid"
pid=
ls -a "$data/Backups" | grep -q '\.tmp-' && fail "temporary files of the killed backup are left: $(ls -a "$data/Backups")"
echo "cli: ok"
