#!/usr/bin/env bash
# Installs every system and npm package that building, running and testing Tarvo needs.
# Idempotent: packages already present are skipped, so a second run costs a few seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pkgs=(
  build-essential cmake pkg-config ninja-build ccache clang-format-14
  libgtk-3-dev libwebkit2gtk-4.1-dev
  nlohmann-json3-dev libbrotli-dev brotli libcurl4-openssl-dev libsodium-dev
  libcpp-httplib-dev libsqlite3-dev libpqxx-dev libssl-dev zlib1g-dev
  libgtest-dev libgmock-dev sqlite3
  postgresql
  chromium xvfb openbox webkit2gtk-driver xdotool x11-utils wmctrl
  xdg-utils wrk curl
  minisign desktop-file-utils dpkg-dev
  g++-mingw-w64-x86-64-posix wine wine64 nsis
  libz-mingw-w64-dev autoconf automake libtool tcl
)

missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node.js may come from another source than Debian's archive; only add it when absent.
command -v node >/dev/null && command -v npm >/dev/null || missing+=(nodejs npm)
if ((${#missing[@]})); then
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages: ${missing[*]} — run this script as root (or install them)." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The .NET SDK's dotnet client restores the WebView2 SDK for the Windows build
# (scripts/webview2-sdk.sh). Debian has no package of it: the machine image provides it.
command -v dotnet >/dev/null ||
  echo "Note: dotnet (the .NET SDK) is missing; the Windows build needs it to restore the WebView2 SDK from NuGet." >&2

# npm packages of the UI and of the end-to-end drivers, from their lock files.
for dir in ui e2e; do
  if [ -f "$root/$dir/package.json" ]; then
    # The stamp holds the lock file's hash, not its time: a checkout that moves the lock file
    # back in time (or a copied node_modules) must still be noticed.
    stamp="$root/$dir/node_modules/.install-stamp"
    lock_hash=$(sha256sum "$root/$dir/package-lock.json" | cut -d' ' -f1)
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
      (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
      echo "$lock_hash" >"$stamp"
    fi
  fi
done
