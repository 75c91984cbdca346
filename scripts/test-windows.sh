#!/usr/bin/env bash
# The Windows build under Wine: builds it, then runs the host's unit tests and the command-line
# cases of tarvo.exe in a throw-away Wine prefix. Run by CTest (test windows_host_wine).
#   scripts/test-windows.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-windows}
bash "$root/scripts/build-windows.sh" "$build"

export WINEPREFIX
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-wine.XXXXXX")
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1 || true

echo "== host unit tests under Wine"
wine "$build/host/host_tests.exe" --gtest_brief=1
echo "== tarvo.exe invoke under Wine"
bash "$root/host/tests/invoke_cli_windows.sh" "$build/host/tarvo.exe"
echo "== installer under Wine"
version=$(sed -n 's/^project(tarvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
bash "$root/installer/windows/test-installer.sh" "$build/tarvo_${version}_x64-setup.exe" "$build/host/update-start.exe"
