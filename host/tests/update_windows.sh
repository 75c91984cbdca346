#!/usr/bin/env bash
# The whole update on Windows under Wine (WINEPREFIX set by the caller), over WinHTTP against a
# loopback server, with the installed program (installed here by the real installer): a package
# of another key, a tampered package, a manifest with only another platform's entry and a server
# that stalls mid-download are each refused with a clear message, and the installed program keeps
# working and keeps its version; then a good package installs and starts the new version.
#   update_windows.sh <setup.exe> <update-probe.exe> <build dir>
set -u
setup=$(realpath "$1")
probe=$2
build=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
: "${WINEPREFIX:?WINEPREFIX must be set}"
users="$WINEPREFIX/drive_c/users/$(id -un)"
dir="$users/AppData/Local/Programs/Tarvo"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvo'
version=$(sed -n 's/^project(tarvo VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
next="${version%.*}.$((${version##*.} + 1))"
tmp=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$tmp"' EXIT
pass=0
fail=0
check() { # name, condition...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; pass=$((pass + 1)); else echo "FAIL $name"; fail=$((fail + 1)); return 1; fi
}
installed_version() { wine reg query "$key" /v DisplayVersion 2>/dev/null | tr -d '\r' | awk '/DisplayVersion/ {print $3}'; }
still_works() { test "$(wine "$dir/tarvo.exe" invoke app_version 2>/dev/null | tr -d '\r')" = "\"$version\"" &&
  test "$(installed_version)" = "$version"; }

# The installed program, and a newer installer (the same programs, a higher version) signed with
# a test key; a second key stands for anyone else.
wine "$setup" /S
check installed still_works
mkdir -p "$tmp/www"
makensis -V1 -DVERSION="$next" -DTARVO_EXE="$build/host/tarvo.exe" -DTARVO_SERVER_EXE="$build/server/tarvo-server.exe" \
  -DTARVO_SHELL_DLL="$build/host/tarvo-shell.dll" -DWEBVIEW2_LOADER_DLL="$build/host/WebView2Loader.dll" \
  -DOUTFILE="$tmp/www/setup-next.exe" "$root/installer/windows/tarvo.nsi"
for k in test other; do minisign -G -W -f -p "$tmp/$k.pub" -s "$tmp/$k.sec" >/dev/null 2>&1; done
signature() { # KEY FILE
  minisign -S -s "$tmp/$1.sec" -x "$tmp/sig" -t "tarvo $next" -m "$2" >/dev/null 2>&1 && base64 -w0 "$tmp/sig"
}
good=$(signature test "$tmp/www/setup-next.exe")
foreign=$(signature other "$tmp/www/setup-next.exe")
cp "$tmp/www/setup-next.exe" "$tmp/www/setup-tampered.exe"
printf 'TAMPERED' | dd of="$tmp/www/setup-tampered.exe" bs=1 seek=70000 conv=notrunc status=none
differs() { ! cmp -s "$1" "$2"; }
check tampered-differs differs "$tmp/www/setup-next.exe" "$tmp/www/setup-tampered.exe"
node "$root/host/tests/fake_update_server.mjs" "$tmp/www" >"$tmp/port" &
server=$!
for _ in $(seq 1 100); do [ -s "$tmp/port" ] && break; sleep 0.1; done
base="http://127.0.0.1:$(cat "$tmp/port")"
manifest() { # NAME PLATFORM URL SIGNATURE
  printf '{"version":"%s","platforms":{"%s":{"url":"%s","signature":"%s"}}}' "$next" "$2" "$3" "$4" >"$tmp/www/$1.json"
}
manifest good windows-x86_64-nsis "$base/setup-next.exe" "$good"
manifest foreign windows-x86_64-nsis "$base/setup-next.exe" "$foreign"
manifest tampered windows-x86_64-nsis "$base/setup-tampered.exe" "$good"
manifest linux linux-x86_64-deb "$base/setup-next.exe" "$good"
manifest stalled windows-x86_64-nsis "$base/stall/setup-next.exe" "$good"
pub=$(base64 -w0 "$tmp/test.pub")

run() { wine "$probe" "$base/$1.json" "$pub" 10 "${@:2}" 2>/dev/null | tr -d '\r'; }
# Each refusal carries the reason the page shows and the technical detail.
for c in "foreign|assinatura inválida | .*made with another key" \
  "tampered|arquivo alterado: .* | .*does not match" \
  "linux|no entry for the platform windows-x86_64-nsis" \
  "stalled|o download demorou demais e foi interrompido | .*timed out"; do
  name=${c%%|*}
  out=$(run "$name")
  check "$name-refused" grep -q "^refused: .*${c#*|}" <<<"$out" || echo "     $out"
  check "$name-keeps-installed" still_works
done

marker="$tmp/updated.txt"
out=$(run good invoke write_file "{\"filePath\":\"$(winepath -w "$marker" | sed 's/\\/\\\\/g')\",\"content\":\"nova\"}")
check good-started grep -qx 'installer started' <<<"$out"
for _ in $(seq 1 120); do [ -f "$marker" ] && break; sleep 0.5; done
check good-new-version-runs test "$(cat "$marker" 2>/dev/null)" = nova
check good-installed-version test "$(installed_version)" = "$next"
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
