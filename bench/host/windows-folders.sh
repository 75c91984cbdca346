#!/usr/bin/env bash
# The Windows build's folder commands under Wine beside the Linux build on the same trees, for
# information only (Wine is not Windows: its file calls go through a translation layer).
#  (a) scan_os_folders over N service-order folders   (b) merge_move_os_folder of M small files
# Usage: bench/host/windows-folders.sh [linux tarvo] [tarvo.exe] [scan-folders] [merge-files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
linux=${1:-$root/build/host/tarvo}
exe=${2:-$root/build/windows/host/tarvo.exe}
scan_count=${3:-5000}
merge_files=${4:-10000}
command -v hyperfine >/dev/null || apt-get install -y -qq hyperfine >/dev/null
work=$(mktemp -d /var/tmp/tarvo-winbench.XXXX)
export WINEPREFIX=$work/wine WINEDEBUG=-all
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
wineboot -i >/dev/null 2>&1 || true
wineserver -p 60 || true  # keep the Wine server up between runs, as a Windows session would be
win() { printf 'Z:%s' "${1//\//\\\\}"; }
gen="python3 $root/bench/host/gen_tree.py"

$gen scan "$work/scan" Ana "$scan_count"
hyperfine -N --warmup 1 --runs 7 --export-json "$work/scan.json" \
  -n linux "$linux invoke scan_os_folders '{\"basePath\":\"$work/scan\",\"userName\":\"Ana\"}'" \
  -n wine "wine $exe invoke scan_os_folders '{\"basePath\":\"$(win "$work/scan")\",\"userName\":\"Ana\"}'" >/dev/null

$gen merge "$work/tpl-src" "$work/tpl-dst" "$merge_files"
prep="rm -rf $work/src $work/dst && cp -a $work/tpl-src $work/src && cp -a $work/tpl-dst $work/dst"
hyperfine --warmup 0 --runs 3 --export-json "$work/merge.json" --prepare "$prep" \
  -n linux "$linux invoke merge_move_os_folder '{\"fromPath\":\"$work/src\",\"toPath\":\"$work/dst\"}' >/dev/null 2>&1" \
  -n wine "wine $exe invoke merge_move_os_folder '{\"fromPath\":\"$(win "$work/src")\",\"toPath\":\"$(win "$work/dst")\"}' >/dev/null 2>&1" >/dev/null

python3 - "$work/scan.json" "$work/merge.json" "$scan_count" "$merge_files" <<'PY'
import json, sys
for path, what in ((sys.argv[1], f"scan of {sys.argv[3]} folders"), (sys.argv[2], f"merge-move of {sys.argv[4]} files")):
    r = {x["command"]: x["median"] for x in json.load(open(path))["results"]}
    print(f"{what}: Linux {r['linux']*1000:.0f} ms, Windows build under Wine {r['wine']*1000:.0f} ms ({r['wine']/r['linux']:.1f}x)")
PY
