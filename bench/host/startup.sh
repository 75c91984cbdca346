#!/usr/bin/env bash
# Start-up figures of the desktop host under Xvfb: executable size, time from process start to the
# first screen painted (the page's mark after the frame that showed the sign-in form, passed on by
# the host) and to the page's load-finished event, and memory (PSS summed over the host and its
# WebKit processes), medians of repeated runs, with accelerated compositing off (the default) and
# on. Each run starts the host twice, interleaved: with the UI, and with a one-line page (the
# floor: the same host and web engine with one painted line, marked the same way), so both see the
# same machine load.
# Usage: bench/host/startup.sh [path/to/tarvo] [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
tarvo=${1:-$root/build/host/tarvo}
runs=${2:-10}
work=$(mktemp -d)
Xvfb :77 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 & xvfb=$!
sleep 1
DISPLAY=:77 openbox >/dev/null 2>&1 & wm=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1

pss_tree() { # PSS in kB of a process and all its descendants
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" || true) $(for c in $(pgrep -P "$1" || true); do pgrep -P "$c" || true; done); do
    [ -r /proc/$pid/smaps_rollup ] || continue
    total=$((total + $(awk '/^Pss:/ {print $2}' /proc/$pid/smaps_rollup)))
  done
  echo $total
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

start_once() { # compositing flag, floor (1: the one-line page); prints "painted_ms load_ms pss_mb"
  rm -rf "$work/home" 2>/dev/null || true; mkdir -p "$work/home"
  local floor_env=() start end painted pid
  [ "$2" = 1 ] && floor_env=(TARVO_BENCH_FLOOR_PAGE=1)
  start=$(date +%s%N)
  # No local API server: it is not part of the window's start, and it would outlive a killed run.
  env TARVO_LOCAL_SERVER=0 ${EXTRA_ENV:-} "${floor_env[@]}" DISPLAY=:77 TARVO_COMPOSITING=$1 TARVO_REPORT_LOAD=1 \
    XDG_DATA_HOME=$work/home/data XDG_CACHE_HOME=$work/home/cache "$tarvo" 2>"$work/err" & pid=$!
  for _ in $(seq 600); do grep -q 'first-screen-painted' "$work/err" 2>/dev/null && break; sleep 0.05; done
  painted=$(awk '/first-screen-painted/ {print $3}' "$work/err")
  end=$(awk '/load-finished/ {print $3}' "$work/err")
  if [ -z "$painted" ] || [ -z "$end" ]; then  # not within 30 s: say so rather than report a made-up figure
    kill $pid; wait $pid 2>/dev/null || true
    echo "start $([ "$2" = 1 ] && echo "of the floor page ")did not paint its first screen within 30 s" >&2
    exit 1
  fi
  sleep 1.5  # let the page settle before reading memory
  echo "$(( (painted - start) / 1000000 )) $(( (end - start) / 1000000 )) $(( $(pss_tree $pid) / 1024 ))"
  kill $pid; wait $pid 2>/dev/null || true
  sleep 0.3  # the web processes end after the host
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# The median of the paired ratios: each UI run and the floor run after it saw the same moment's
# machine load, so it is steadier than the ratio of the two medians.
paired_ratio() { # name of the UI array, name of the floor array
  local -n ui=$1 fl=$2
  local i
  for i in "${!ui[@]}"; do awk -v a="${ui[$i]}" -v b="${fl[$i]}" 'BEGIN {printf "%.4f\n", a / b}'; done | median |
    awk '{printf "%.2f", $1}'
}

measure() { # compositing flag
  local paints=() times=() mems=() fpaints=() ftimes=() fmems=() p t m
  for i in $(seq "$runs"); do
    read -r p t m < <(start_once "$1" 0); paints+=("$p"); times+=("$t"); mems+=("$m")
    read -r p t m < <(start_once "$1" 1); fpaints+=("$p"); ftimes+=("$t"); fmems+=("$m")
  done
  local pm lm mm fpm flm fmm
  pm=$(printf '%s\n' "${paints[@]}" | median); lm=$(printf '%s\n' "${times[@]}" | median)
  mm=$(printf '%s\n' "${mems[@]}" | median)
  fpm=$(printf '%s\n' "${fpaints[@]}" | median); flm=$(printf '%s\n' "${ftimes[@]}" | median)
  fmm=$(printf '%s\n' "${fmems[@]}" | median)
  echo "compositing=$1 runs=$runs (each a UI start and a floor start, interleaved)"
  echo "  UI    painted_ms_median=$pm load_ms_median=$lm pss_mb_median=$mm"
  echo "        painted_ms: ${paints[*]}"
  echo "        load_ms:    ${times[*]}"
  echo "        pss_mb:     ${mems[*]}"
  echo "  floor painted_ms_median=$fpm load_ms_median=$flm pss_mb_median=$fmm"
  echo "        painted_ms: ${fpaints[*]}"
  echo "        load_ms:    ${ftimes[*]}"
  echo "        pss_mb:     ${fmems[*]}"
  echo "compositing=$1 UI/floor, first screen painted: x$(paired_ratio paints fpaints) (median of paired runs)," \
       "x$(ratio "$pm" "$fpm") (ratio of medians)"
  echo "compositing=$1 UI/floor, load-finished: x$(paired_ratio times ftimes) (median of paired runs)," \
       "x$(ratio "$lm" "$flm") (ratio of medians)"
  echo "compositing=$1 memory: +$(awk -v a="$mm" -v b="$fmm" 'BEGIN {printf "%d", a - b}') MB over the floor"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "executable: $(stat -c %s "$tarvo") bytes ($tarvo); shell library: $(stat -c %s "$(dirname "$tarvo")/libtarvo-shell.so") bytes"
for c in ${COMPOSITING:-0 1}; do measure "$c"; done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
