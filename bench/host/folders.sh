#!/usr/bin/env bash
# Folder commands against the usual tools on the same trees, through `tarvo invoke`:
#  (a) scan_os_folders over 20,000 service-order folders vs find -mindepth 3 -maxdepth 3 -type d
#  (b) merge_move_os_folder of 100,000 small files into a partly overlapping destination vs
#      rsync -a --ignore-existing --remove-source-files
# Usage: bench/host/folders.sh [path/to/tarvo] [scan-folders] [merge-files]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tarvo=${1:-$root/build/host/tarvo}
scan_count=${2:-20000}
merge_files=${3:-100000}
for tool in hyperfine rsync; do
  command -v $tool >/dev/null || apt-get install -y -qq $tool >/dev/null
done
work=$(mktemp -d /var/tmp/tarvo-bench.XXXX)
trap 'rm -rf "$work"' EXIT
gen="python3 $root/bench/host/gen_tree.py"

$gen scan "$work/scan" Ana "$scan_count"
found=$("$tarvo" invoke scan_os_folders "{\"basePath\":\"$work/scan\",\"userName\":\"Ana\"}" 2>/dev/null | grep -o '"identifier"' | wc -l)
echo "scan finds $found of $scan_count folders"
hyperfine -N --warmup 2 --runs 15 --export-json "$work/scan.json" \
  -n scan_os_folders "$tarvo invoke scan_os_folders '{\"basePath\":\"$work/scan\",\"userName\":\"Ana\"}'" \
  -n find "find $work/scan/Ana -mindepth 3 -maxdepth 3 -type d" >/dev/null
python3 - "$work/scan.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
s, f = r["scan_os_folders"]["median"], r["find"]["median"]
print(f"(a) scan: scan_os_folders {s*1000:.1f} ms, find {f*1000:.1f} ms (medians), ratio {s/f:.2f}x")
PY

$gen merge "$work/tpl-src" "$work/tpl-dst" "$merge_files"
prep="rm -rf $work/src $work/dst && cp -a $work/tpl-src $work/src && cp -a $work/tpl-dst $work/dst"
hyperfine --warmup 0 --runs 3 --export-json "$work/merge.json" --prepare "$prep" \
  -n merge_move_os_folder "$tarvo invoke merge_move_os_folder '{\"fromPath\":\"$work/src\",\"toPath\":\"$work/dst\"}' >/dev/null 2>&1" \
  -n rsync "rsync -a --ignore-existing --remove-source-files $work/src/ $work/dst/" >/dev/null
python3 - "$work/merge.json" <<'PY'
import json, sys
r = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
m, s = r["merge_move_os_folder"]["median"], r["rsync"]["median"]
print(f"(b) merge-move: merge_move_os_folder {m:.2f} s, rsync {s:.2f} s (medians), rsync/merge-move {s/m:.1f}x")
PY
