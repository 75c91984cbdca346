#!/usr/bin/env bash
# The signature tests' files, made with Debian's minisign for host_tests.exe, which runs under
# Wine where there is no minisign (updater_test.cpp makes the same files itself on Linux):
#   host/tests/minisign_fixtures.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
for k in main other; do minisign -G -W -f -p "$dir/$k.pub" -s "$dir/$k.sec" >/dev/null 2>&1; done
{ printf '!<arch>\ndebian-binary   '; head -c 3000 /dev/zero | tr '\0' x; } >"$dir/pkg.deb"
printf 'legacy package bytes' >"$dir/legacy.deb"
sign() { # KEY FILE SIGNATURE [FLAGS]
  minisign -S ${4:-} -s "$dir/$1.sec" -x "$dir/$3" -t "timestamp:1 file:$2" -m "$dir/$2" >/dev/null 2>&1
}
sign main pkg.deb pkg.minisig
sign other pkg.deb other.minisig
sign main legacy.deb legacy.minisig -l
