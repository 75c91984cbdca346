#!/usr/bin/env bash
# Cross-builds for 64-bit Windows with mingw-w64, all statically linked: tarvo.exe (command line
# and portable core; its window is tarvo-shell.dll on WebView2), tarvo-server.exe (SQLite), the host's
# unit tests as host_tests.exe and the server's API suite as server_api_tests.exe (GoogleTest
# built from Debian's googletest sources), the test programs beside them (update-start.exe,
# update-probe.exe, local-server-probe.exe), then the NSIS installer tarvo_{version}_x64-setup.exe.
# The libraries Debian has no mingw package of come from scripts/windows-deps.sh (cached).
#   scripts/build-windows.sh [BUILD_DIR]      (default: build-windows)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build-windows}")  # makensis reads paths from the script's folder
for tool in x86_64-w64-mingw32-g++-posix makensis; do
  command -v "$tool" >/dev/null || {
    echo "build-windows: $tool is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  }
done
deps=$(bash "$root/scripts/windows-deps.sh" | tail -1)
# The window on WebView2 (tarvo-shell.dll, WebView2Loader.dll beside tarvo.exe): the SDK from NuGet.
webview2=$(bash "$root/scripts/webview2-sdk.sh" "$build" | tail -1)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DTARVO_BUILD_TESTS=ON -DTARVO_WINDOWS_DEPS="$deps" -DTARVO_WEBVIEW2_SDK="$webview2" >/dev/null
cmake --build "$build" -j2 --target tarvo tarvo_shell host_tests update_start tarvo-server server_api_tests update_probe \
  local_server_probe
version=$(sed -n 's/^project(tarvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
setup="$build/tarvo_${version}_x64-setup.exe"
makensis -V2 -DVERSION="$version" -DTARVO_EXE="$build/host/tarvo.exe" -DTARVO_SHELL_DLL="$build/host/tarvo-shell.dll" \
  -DWEBVIEW2_LOADER_DLL="$build/host/WebView2Loader.dll" \
  -DTARVO_SERVER_EXE="$build/server/tarvo-server.exe" -DOUTFILE="$setup" "$root/installer/windows/tarvo.nsi"
echo "built: $build/host/tarvo.exe $build/server/tarvo-server.exe $build/host/host_tests.exe" \
  "$build/server/server_api_tests.exe $setup"
