#!/usr/bin/env bash
# The NSIS installer under Wine (WINEPREFIX set by the caller): a silent install puts tarvo.exe,
# tarvo-server.exe, the uninstaller, the Start-menu entry and the uninstall record in place; the
# installed server starts with its defaults (127.0.0.1:8787, its database in the user's
# %LOCALAPPDATA%) and answers the API; the updater's form
# "/UPDATE /ARGS …", started as the updater starts it, installs without asking and starts the new
# version with those arguments; the silent uninstall removes the program, the entry and the record.
#   test-installer.sh <setup.exe> <update-start.exe>
set -u
setup=$(realpath "$1")
start=$2  # update-start.exe
: "${WINEPREFIX:?WINEPREFIX must be set}"
users="$WINEPREFIX/drive_c/users/$(id -un)"
dir="$users/AppData/Local/Programs/Tarvo"
menu="$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tarvo/Tarvo.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo'
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pass=0
fail=0
check() { # name, condition...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; pass=$((pass+1)); else echo "FAIL $name"; fail=$((fail+1)); fi
}
registered() { wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | grep -q "DisplayVersion"; }
not_registered() { ! registered; }

wine "$setup" /S
check install-exit test $? = 0
check install-exe test -f "$dir/tarvo.exe"
check install-uninstaller test -f "$dir/Uninstall.exe"
check install-menu test -f "$menu"
check install-record registered
check install-server test -f "$dir/tarvo-server.exe"
check installed-runs test "$(wine "$dir/tarvo.exe" invoke app_version | tr -d '\r')" = "\"$(sed -n 's/^project(tarvo VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")\""

# The installed server, as the window starts it: its defaults, no console. 127.0.0.1:8787 must be
# free (run the test command under `flock /tmp/tarvo-8787.lock`).
wine "$dir/tarvo-server.exe" >"$tmp/server.log" 2>&1 &
server=$!
answer=""
for _ in $(seq 1 120); do
  answer=$(curl -s -w ' %{http_code}' http://127.0.0.1:8787/api/auth/me 2>/dev/null) && break
  kill -0 $server 2>/dev/null || break
  sleep 0.5
done
check installed-server-answers test "${answer##* }" = 401
check installed-server-answers-json grep -q '"error"' <<<"$answer"
check installed-server-database test -f "$users/AppData/Local/com.tarvo.desktop/tarvo.db"
kill $server 2>/dev/null
wait $server 2>/dev/null

# The updater's start: update-start.exe starts the installer as the updater does (its command
# line quoted for the program's parser), so the restarted version must get every argument back
# intact, quotes, backslashes, spaces and accents included. The program is removed first, so its
# return shows that the update installed it.
rm -f "$dir/tarvo.exe" "$dir/tarvo-server.exe"
target="Z:${tmp//\//\\}\\reiniciado olá.txt"
wine "$start" "Z:${setup//\//\\}" invoke write_file \
  "{\"filePath\":\"${target//\\/\\\\}\",\"content\":\"nova \\\"versão\\\" em C:\\\\Tarvo\\\\\"}"
check update-start-exit test $? = 0
for _ in $(seq 1 60); do [ -f "$tmp/reiniciado olá.txt" ] && break; sleep 0.5; done
check update-installed test -f "$dir/tarvo.exe"
check update-installed-server test -f "$dir/tarvo-server.exe"
check update-restarts-with-args test "$(cat "$tmp/reiniciado olá.txt" 2>/dev/null)" = 'nova "versão" em C:\Tarvo\'

# In place (_?=), so that the uninstaller finishes before we look.
wine "$dir/Uninstall.exe" /S "_?=C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Tarvo"
check uninstall-exit test $? = 0
check uninstall-exe test ! -e "$dir/tarvo.exe"
check uninstall-server test ! -e "$dir/tarvo-server.exe"
check uninstall-menu test ! -e "$menu"
check uninstall-record not_registered
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
