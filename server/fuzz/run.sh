#!/usr/bin/env bash
# Builds the import parser's fuzzer with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs it on one core.
#   server/fuzz/run.sh [SECONDS]          default 1200
# Environment: WORK_DIR (default /tmp/tarvo-import-fuzz: the binary, the growing corpus, the log
# and any crashing input), MAX_LEN (default 4096 bytes per input).
# A crashing input is left in WORK_DIR/crashes/; copy it to server/fuzz/regressions/ once fixed,
# where the server's unit tests replay it.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
server=$(cd "$here/.." && pwd)
seconds=${1:-1200}
work=${WORK_DIR:-/tmp/tarvo-import-fuzz}
max_len=${MAX_LEN:-4096}

command -v clang++ >/dev/null || { echo "clang++ is not installed (apt-get install clang)" >&2; exit 1; }
mkdir -p "$work/corpus" "$work/crashes"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$server" "$here/import_parser_fuzz.cpp" "$server"/domain/import/*.cpp "$server/domain/calendar.cpp" \
  "$server/domain/search.cpp" "$server/domain/validation.cpp" -o "$work/import_parser_fuzz" || {
  echo "the build failed: libFuzzer comes with clang's runtime (apt-get install clang libclang-rt-dev)" >&2
  exit 1
}

# The seeds and the saved regressions start the corpus; what the run adds stays in WORK_DIR.
cd "$work"
started=$(date +%s)
status=0
./import_parser_fuzz -max_total_time="$seconds" -jobs=1 -workers=1 -max_len="$max_len" -timeout=10 \
  -rss_limit_mb=2048 -print_final_stats=1 -dict="$here/import.dict" -artifact_prefix="$work/crashes/" \
  "$work/corpus" "$here/corpus" "$here/regressions" >"$work/run.out" 2>&1 || status=$?
log="$work/fuzz-0.log"
echo "--- $(( $(date +%s) - started )) s, log $log"
grep -E '^#[0-9]+.*DONE|^stat::' "$log" || tail -n 20 "$log"
ls "$work/crashes" | sed 's/^/crash: /'
exit "$status"
