#!/usr/bin/env bash
# Folder commands against floors on the same trees, through `tarvo invoke` (so each product figure
# includes the executable's start). Product and floor runs alternate, after a warm-up round that is
# not counted, so both see the same moment's machine load:
#  (a) scan_os_folders over 20,000 service-order folders vs find -mindepth 3 -maxdepth 3 -type d
#  (b) merge_move_os_folder of 100,000 small files into a partly overlapping destination (600 of
#      the files already there under the same name, see gen_tree.py) vs
#      - a rename loop: a small C program, compiled here, making the same calls (each folder made,
#        each file renamed without replacing, the emptied source folders removed): the floor;
#      - rsync -a --ignore-existing --remove-source-files, which copies each file's contents and
#        then deletes the source, so it does far more than renaming: a reference, not a floor.
#      Each run gets fresh trees, copied from templates and flushed with `sync` before the clock
#      starts.
# Usage: bench/host/folders.sh [path/to/tarvo] [scan-folders] [merge-files]  (SCAN_RUNS=15
# MERGE_RUNS=3)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tarvo=${1:-$root/build/host/tarvo}
scan_count=${2:-20000}
merge_files=${3:-100000}
scan_runs=${SCAN_RUNS:-15}
merge_runs=${MERGE_RUNS:-3}
command -v rsync >/dev/null || apt-get install -y -qq rsync >/dev/null
work=$(mktemp -d /var/tmp/tarvo-bench.XXXX)
trap 'rm -rf "$work"' EXIT
gen="python3 $root/bench/host/gen_tree.py"

cat >"$work/rename_loop.c" <<'C'
/* The merge-move's floor: walks SRC, makes each folder under DST, renames each file into it
   without replacing (an existing name is a conflict, left in place), then removes the emptied
   source folders. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static long moved, conflicts;

static void merge(const char *src, const char *dst) {
  if (mkdir(dst, 0777) != 0 && errno != EEXIST) { perror(dst); return; }
  DIR *d = opendir(src);
  if (!d) { perror(src); return; }
  struct dirent *e;
  char from[4096], to[4096];
  while ((e = readdir(d))) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    snprintf(from, sizeof from, "%s/%s", src, e->d_name);
    snprintf(to, sizeof to, "%s/%s", dst, e->d_name);
    if (e->d_type == DT_DIR) {
      merge(from, to);
    } else if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
      moved++;
    } else if (errno == EEXIST) {
      conflicts++;
    } else {
      perror(from);
    }
  }
  closedir(d);
  rmdir(src); /* fails, as it should, where a conflict left a file */
}

int main(int argc, char **argv) {
  if (argc != 3) { fprintf(stderr, "usage: rename_loop SRC DST\n"); return 2; }
  merge(argv[1], argv[2]);
  printf("%ld moved, %ld conflicts\n", moved, conflicts);
  return 0;
}
C
cc -O2 -o "$work/rename_loop" "$work/rename_loop.c"

now() { date +%s%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
# Median of the ratios of two space-separated lists of times, paired by run.
paired() { paste -d' ' <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") | awk '{printf "%.4f\n", $1 / $2}' | median; }
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# (a) scan
$gen scan "$work/scan" Ana "$scan_count"
found=$("$tarvo" invoke scan_os_folders "{\"basePath\":\"$work/scan\",\"userName\":\"Ana\"}" 2>/dev/null | grep -o '"identifier"' | wc -l)
echo "scan finds $found of $scan_count folders"
scan_args="{\"basePath\":\"$work/scan\",\"userName\":\"Ana\"}"
scan_t=() find_t=()
for run in $(seq 0 "$scan_runs"); do  # run 0 warms the caches and is not counted
  t0=$(now); "$tarvo" invoke scan_os_folders "$scan_args" >/dev/null 2>&1; t1=$(now)
  find "$work/scan/Ana" -mindepth 3 -maxdepth 3 -type d >/dev/null; t2=$(now)
  [ "$run" = 0 ] && continue
  scan_t+=($(((t1 - t0) / 1000))); find_t+=($(((t2 - t1) / 1000)))
done
s=$(printf '%s\n' "${scan_t[@]}" | median); f=$(printf '%s\n' "${find_t[@]}" | median)
awk -v s="$s" -v f="$f" -v p="$(paired "${scan_t[*]}" "${find_t[*]}")" -v n="$scan_runs" \
  'BEGIN {printf "(a) scan, %d interleaved runs: scan_os_folders %.1f ms, find %.1f ms (medians), ratio %.2fx (median of paired runs %.2fx)\n", n, s / 1000, f / 1000, s / f, p}'
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"

# (b) merge-move
$gen merge "$work/tpl-src" "$work/tpl-dst" "$merge_files"
prepare() {
  rm -rf "$work/src" "$work/dst"
  cp -a "$work/tpl-src" "$work/src"
  cp -a "$work/tpl-dst" "$work/dst"
  sync
}
timed() { local t0; prepare; t0=$(now); "$@" >/dev/null 2>&1; echo $((($(now) - t0) / 1000000)); }
merge_t=() loop_t=() rsync_t=()
for run in $(seq 0 "$merge_runs"); do  # run 0 is the warm-up
  m=$(timed "$tarvo" invoke merge_move_os_folder "{\"fromPath\":\"$work/src\",\"toPath\":\"$work/dst\"}")
  l=$(timed "$work/rename_loop" "$work/src" "$work/dst")
  r=$(timed rsync -a --ignore-existing --remove-source-files "$work/src/" "$work/dst/")
  [ "$run" = 0 ] && continue
  merge_t+=("$m"); loop_t+=("$l"); rsync_t+=("$r")
done
prepare; conflicts=$("$work/rename_loop" "$work/src" "$work/dst")
m=$(printf '%s\n' "${merge_t[@]}" | median); l=$(printf '%s\n' "${loop_t[@]}" | median)
r=$(printf '%s\n' "${rsync_t[@]}" | median)
echo "(b) merge-move of $merge_files files ($conflicts by the rename loop), $merge_runs interleaved runs, medians:"
awk -v m="$m" -v l="$l" -v r="$r" -v pl="$(paired "${merge_t[*]}" "${loop_t[*]}")" \
  -v pr="$(paired "${rsync_t[*]}" "${merge_t[*]}")" 'BEGIN {
    printf "    merge_move_os_folder %.2f s, rename loop %.2f s, rsync %.2f s\n", m / 1000, l / 1000, r / 1000
    printf "    merge-move / rename loop %.2fx (median of paired runs %.2fx); rsync / merge-move %.1fx (paired %.1fx)\n", m / l, pl, r / m, pr
  }'
echo "    runs (ms): merge ${merge_t[*]}; rename loop ${loop_t[*]}; rsync ${rsync_t[*]}"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
