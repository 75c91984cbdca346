#!/usr/bin/env bash
# The Windows window under Wine (WINEPREFIX set by the caller), on the installed program: the
# installer puts the window's library and the WebView2 loader beside tarvo.exe; with no WebView2
# Runtime (Wine has none) tarvo.exe tells the user in its Portuguese dialog and ends with its own
# code (the text read through the tests' switch, and the real dialog shown under Xvfb and closed
# with Escape); past that check it creates its window and reaches the engine's environment call;
# without the loader beside it, even with one in the working folder, it says so and ends.
#   window_windows.sh <setup.exe>
set -u
setup=$(realpath "$1")
: "${WINEPREFIX:?WINEPREFIX must be set}"
users="$WINEPREFIX/drive_c/users/$(id -un)"
dir="$users/AppData/Local/Programs/Tarvo"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
pass=0
fail=0
check() { # name, condition...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; pass=$((pass+1)); else echo "FAIL $name"; fail=$((fail+1)); fi
}
contains() { grep -qF -- "$2" "$1"; }
lacks() { ! grep -qF -- "$2" "$1"; }
# tarvo.exe, by default without its local server; a hang fails, not blocks.
run_tarvo() { # test switch, then wine's arguments; stdout → $tmp/out, stderr → $tmp/err, status → $rc
  local switch=$1; shift
  TARVO_LOCAL_SERVER=${LOCAL_SERVER:-0} TARVO_WEBVIEW2_TEST=$switch timeout 180 wine "$@" >"$tmp/out" 2>"$tmp/err"
  rc=$?
  tr -d '\r' <"$tmp/out" >"$tmp/out.txt"
  tr -d '\r' <"$tmp/err" >"$tmp/err.txt"
}
transcript='title: Tarvo
text: O Tarvo precisa do Microsoft Edge WebView2 Runtime, que não está instalado neste computador.
buttons: Instalar | Fechar
choice: Fechar'

wine "$setup" /S
check install-exit test $? = 0
check install-shell test -f "$dir/tarvo-shell.dll"
check install-loader test -f "$dir/WebView2Loader.dll"

# No runtime: the dialog's text, its buttons, exit code 102, and no window made before it.
run_tarvo print "$dir/tarvo.exe"
check no-runtime-exit test "$rc" = 102
check no-runtime-text test "$(cat "$tmp/out.txt")" = "$transcript"
check no-runtime-loader-asked contains "$tmp/err.txt" "[webview2] no runtime: 0x80070002"
check no-runtime-before-window lacks "$tmp/err.txt" "window created"

# The window's local server: started from beside tarvo.exe before the window, ended with it.
LOCAL_SERVER=1 run_tarvo print "$dir/tarvo.exe"
check server-exit test "$rc" = 102
check server-started-beside grep -qE '\[server\] (started tarvo-server\.exe|tarvo-server\.exe does not answer)' "$tmp/err.txt"
check server-ended-with-host test "$(curl -s -o /dev/null -m 5 -w '%{http_code}' http://127.0.0.1:8787/api/health)" = 000

# Under a display: the window is created and the environment call answers (no runtime: 0x80070002,
# so the same dialog and code); then the real dialog, shown and closed with Escape ("Fechar").
cat >"$tmp/display.sh" <<'SCRIPT'
set -u
tmp=$1 dir=$2
TARVO_LOCAL_SERVER=0 TARVO_WEBVIEW2_TEST=window timeout 180 wine "$dir/tarvo.exe" >"$tmp/win.out" 2>"$tmp/win.err"
echo $? >"$tmp/win.rc"
TARVO_LOCAL_SERVER=0 timeout 180 wine "$dir/tarvo.exe" >"$tmp/dialog.out" 2>"$tmp/dialog.err" &
app=$!
# The dialog's window, titled "Tarvo", once it is mapped (bounded by the same limit).
if timeout 120 xdotool search --sync --onlyvisible --name '^Tarvo$' >"$tmp/dialog.ids" 2>/dev/null; then
  echo shown >"$tmp/dialog.state"
  xdotool windowactivate --sync "$(head -1 "$tmp/dialog.ids")" 2>/dev/null
  xdotool key --window "$(head -1 "$tmp/dialog.ids")" Escape
else
  echo "not shown" >"$tmp/dialog.state"
fi
wait $app
echo $? >"$tmp/dialog.rc"
wineserver -k >/dev/null 2>&1 || true
SCRIPT
# Wine's processes started without a display (the steps above) must not serve this one: a fresh
# wineserver starts them again on the display.
wineserver -k >/dev/null 2>&1 || true
wineserver -w >/dev/null 2>&1 || true
xvfb-run -a -s "-screen 0 1280x800x24" bash "$tmp/display.sh" "$tmp" "$dir"
tr -d '\r' <"$tmp/win.err" >"$tmp/win.err.txt"
tr -d '\r' <"$tmp/win.out" >"$tmp/win.out.txt"
check window-created contains "$tmp/win.err.txt" "[webview2] window created"
check window-profile contains "$tmp/win.err.txt" \
  "[webview2] creating the environment in C:\\users\\$(id -un)\\AppData\\Local\\com.tarvo.desktop\\WebView2"
check window-environment-answered contains "$tmp/win.err.txt" "[webview2] environment call answered: 0x80070002"
check window-then-dialog test "$(cat "$tmp/win.out.txt")" = "$transcript"
check window-exit test "$(cat "$tmp/win.rc")" = 102
check dialog-shown test "$(cat "$tmp/dialog.state")" = shown
check dialog-closed-exit test "$(cat "$tmp/dialog.rc")" = 102

# The loader comes from beside tarvo.exe only: removed there, a copy in the working folder is
# not taken, and the user is told instead of a failed start.
mv "$dir/WebView2Loader.dll" "$tmp/WebView2Loader.dll"
(cd "$tmp" && run_tarvo print "$dir/tarvo.exe" && echo "$rc" >"$tmp/noloader.rc")
check no-loader-exit test "$(cat "$tmp/noloader.rc")" = 101
check no-loader-told contains "$tmp/err.txt" "O arquivo WebView2Loader.dll não foi encontrado na pasta do Tarvo."
check no-loader-no-dialog test ! -s "$tmp/out.txt"
mv "$tmp/WebView2Loader.dll" "$dir/WebView2Loader.dll"

wine "$dir/Uninstall.exe" /S "_?=C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Tarvo"
check uninstall-shell test ! -e "$dir/tarvo-shell.dll"
check uninstall-loader test ! -e "$dir/WebView2Loader.dll"
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
