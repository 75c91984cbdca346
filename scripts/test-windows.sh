#!/usr/bin/env bash
# The Windows build under Wine: builds it, then runs in a throw-away Wine prefix the host's unit
# tests (the updater's signature tests included), the server's API suite on SQLite, the
# command-line cases of tarvo.exe, the window's local-server start, the installer and the whole
# update over WinHTTP. Run by CTest (test windows_host_wine). It starts servers on 127.0.0.1:8787:
# where other work may use that port, run it under `flock /tmp/tarvo-8787.lock`.
#   scripts/test-windows.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")  # the parts below run from other folders
started=$SECONDS
bash "$root/scripts/build-windows.sh" "$build"
echo "== built in $((SECONDS - started)) s"

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fixtures=$(mktemp -d)
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$fixtures"' EXIT
unset DISPLAY WAYLAND_DISPLAY
# Each part says when it starts, so the log shows what each took.
part() { echo "== $* (at $((SECONDS - started)) s)"; }
wineboot -i >/dev/null 2>&1 || true
version=$(sed -n 's/^project(tarvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup="$build/tarvo_${version}_x64-setup.exe"

part "host unit tests under Wine"
bash "$root/host/tests/minisign_fixtures.sh" "$fixtures"
TARVO_MINISIGN_FIXTURES=$(winepath -w "$fixtures") wine "$build/host/host_tests.exe" --gtest_brief=1
part "server API suite under Wine (SQLite)"
TARVO_TEST_DATABASE=sqlite wine "$build/server/server_api_tests.exe" --gtest_brief=1
part "backups of tarvo-server.exe under Wine"
bash "$root/server/tests/backup_windows.sh" "$build/server/tarvo-server.exe"
part "tarvo.exe invoke under Wine"
bash "$root/host/tests/invoke_cli_windows.sh" "$build/host/tarvo.exe"
part "the window's local server under Wine"
bash "$root/host/tests/local_server_windows.sh" "$build/host/local-server-probe.exe" "$build/server"
part "installer under Wine"
bash "$root/installer/windows/test-installer.sh" "$setup" "$build/host/update-start.exe"
part "the window under Wine (installed; WebView2 start-up and the missing-runtime dialog)"
bash "$root/host/tests/window_windows.sh" "$setup"
part "update over WinHTTP under Wine"
bash "$root/host/tests/update_windows.sh" "$setup" "$build/host/update-probe.exe" "$build"
echo "== all passed in $((SECONDS - started)) s"
