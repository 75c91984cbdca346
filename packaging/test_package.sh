#!/usr/bin/env bash
# Makes the Debian package from this build, unpacks it into a scratch root and checks what a user
# gets: the files, the dependencies, the menu entry, and that the installed programs run.
set -u
build=$1
version=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
pass=0
ok() { echo "ok   $1"; pass=$((pass+1)); }
bad() { echo "FAIL $1"; fail=$((fail+1)); }
check() { local name=$1; shift; if "$@" >"$scratch/out" 2>&1; then ok "$name"; else bad "$name: $(head -c 2000 "$scratch/out")"; fi; }

(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb="$scratch/pkg/tarvo_${version}_amd64.deb"
check "package file name" test -f "$deb"
[ -f "$deb" ] || { ls "$scratch/pkg"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = tarvo
check "package version" test "$(field Version)" = "$version"
check "architecture" test "$(field Architecture)" = amd64
depends=$(field Depends)
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libcurl4 libsodium23 libsqlite3-0 libbrotli1 pkexec xdg-utils; do
  check "depends on $dep" grep -q "$dep" <<<"$depends"
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root"
for f in usr/lib/tarvo/tarvo usr/lib/tarvo/libtarvo-shell.so usr/lib/tarvo/tarvo-server \
         usr/share/applications/tarvo.desktop usr/share/icons/hicolor/scalable/apps/tarvo.svg \
         usr/share/icons/hicolor/192x192/apps/tarvo.png; do
  check "has /$f" test -s "$root/$f"
done
check "tarvo on the PATH links to the program" test "$(readlink "$root/usr/bin/tarvo")" = ../lib/tarvo/tarvo
check "tarvo-server on the PATH links to the program" test "$(readlink "$root/usr/bin/tarvo-server")" = ../lib/tarvo/tarvo-server
check "nothing outside /usr" test "$(ls "$root")" = usr
check "desktop entry is valid" desktop-file-validate "$root/usr/share/applications/tarvo.desktop"
check "menu entry is named Tarvo" grep -qx 'Name=Tarvo' "$root/usr/share/applications/tarvo.desktop"
check "menu entry starts tarvo" grep -qx 'Exec=tarvo' "$root/usr/share/applications/tarvo.desktop"
check "shell library finds its libraries" bash -c "! ldd '$root/usr/lib/tarvo/libtarvo-shell.so' | grep -q 'not found'"

unset DISPLAY WAYLAND_DISPLAY
out=$("$root/usr/bin/tarvo" invoke check_path_exists '{"path":"/"}' 2>"$scratch/err"); rc=$?
if [ $rc = 0 ] && [ "$out" = true ]; then ok "installed tarvo invoke check_path_exists"; else bad "installed tarvo invoke: rc=$rc out=[$out] err=[$(cat "$scratch/err")]"; fi
check "installed tarvo reports its version" test "$("$root/usr/bin/tarvo" --version)" = "Tarvo $version"
check "installed tarvo-server runs" "$root/usr/bin/tarvo-server" --help

echo "$pass passed, $fail failed"
[ $fail = 0 ]
