#!/usr/bin/env bash
# Backups of tarvo-server.exe under Wine (WINEPREFIX set by the caller), with its defaults (the
# database in %LOCALAPPDATA%\com.tarvo.desktop): a copy asked through the API lands in the
# "Backups" folder beside the database; `backup` and `restore` are refused while the server runs
# (the database lock); stopped, `backup` writes a copy to a folder named with accents, `restore`
# refuses a file that is not a backup and leaves the database as it was, and puts a good copy
# back after keeping the database it replaces.
#   backup_windows.sh <tarvo-server.exe>
set -u
exe=$(realpath "$1")
: "${WINEPREFIX:?WINEPREFIX must be set}"
data="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local/com.tarvo.desktop"
tmp=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
pass=0
fail=0
check() { # name, condition...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; pass=$((pass + 1)); else echo "FAIL $name"; fail=$((fail + 1)); fi
}
win() { echo "Z:${1//\//\\}"; } # a path of this machine as the Windows program names it
port=""
start() {
  : >"$tmp/server.log"
  wine "$exe" --listen 127.0.0.1:0 >"$tmp/server.log" 2>&1 &
  server=$!
  port=""
  for _ in $(seq 1 240); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\).*|\1|p' "$tmp/server.log" | tr -d '\r')
    [ -n "$port" ] && return 0
    kill -0 $server 2>/dev/null || break
    sleep 0.5
  done
  echo "the server did not start:" && cat "$tmp/server.log"
  return 1
}
stop() {
  kill $server 2>/dev/null
  wait $server 2>/dev/null
  server=""
}
api() { # method path body [token]
  curl -s -X "$1" "http://127.0.0.1:$port$2" -H 'Content-Type: application/json' \
    ${4:+-H "Authorization: Bearer $4"} ${3:+--data-binary "$3"}
}
register() { # email
  api POST /api/auth/register "{\"name\":\"Ana\",\"email\":\"$1\",\"password\":\"Senha#123\",\"professionId\":1,
    \"address\":{\"zipCode\":\"01001-000\",\"street\":\"Rua A\",\"number\":\"1\",\"neighborhood\":\"Sé\",
    \"city\":\"São Paulo\",\"state\":\"SP\"}}"
}
signs_in() { # email
  api POST /api/auth/login "{\"email\":\"$1\",\"password\":\"Senha#123\"}" | grep -q '"token"'
}
cannot_sign_in() { ! signs_in "$1"; }
count() { find "$data/Backups" -name "$1" 2>/dev/null | wc -l; }

start || exit 1
token=$(register ana@example.com | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')
check registered test -n "$token"
taken=$(api POST /api/system/backups '{}' "$token")
check api-copy-in-default-folder test "$(count 'tarvo-*.db.gz')" -ge 1
check api-copy-answered grep -q '"name":"tarvo-' <<<"$taken"
for cmd in "backup --to $(win "$tmp/x.db.gz")" "restore --from $(win "$tmp/x.db.gz")"; do
  # shellcheck disable=SC2086 # the command's words
  wine "$exe" $cmd >"$tmp/out" 2>&1
  code=$?
  check "${cmd%% *}-refused-beside-server" test $code = 1
  check "${cmd%% *}-says-why" grep -q "refused: a tarvo-server is using" "$tmp/out"
done
stop

folder="$tmp/Avaliações São José"
mkdir -p "$folder"
wine "$exe" backup --to "$(win "$folder/cópia.db.gz")" >"$tmp/out" 2>&1
check backup-exit test $? = 0
check backup-written test "$(head -c2 "$folder/cópia.db.gz" | od -An -tx1 | tr -d ' ')" = 1f8b

start || exit 1
register bia@example.com >/dev/null
check second-account signs_in bia@example.com
stop
before=$(sha256sum <"$data/tarvo.db")
printf 'não é um banco de dados\n%.0s' $(seq 1 20) >"$tmp/falso.db.gz"
wine "$exe" restore --from "$(win "$tmp/falso.db.gz")" >"$tmp/out" 2>&1
check restore-bad-refused test $? = 1
check restore-bad-says-why grep -q "não é um backup do Tarvo" "$tmp/out"
check restore-bad-changes-nothing test "$(sha256sum <"$data/tarvo.db")" = "$before"
kept=$(count 'tarvo-*-antes-de-restaurar.db.gz')
wine "$exe" restore --from "$(win "$folder/cópia.db.gz")" >"$tmp/out" 2>&1
check restore-exit test $? = 0 || cat "$tmp/out"
check restore-kept-replaced test "$(count 'tarvo-*-antes-de-restaurar.db.gz')" = $((kept + 1))

start || exit 1
check restored-account signs_in ana@example.com
check later-account-gone cannot_sign_in bia@example.com
stop

echo "backups under Wine: $pass passed, $fail failed"
test $fail = 0
