#!/usr/bin/env bash
# The command-line entry through the real executable: exit codes, stdout and stderr.
set -u
tarvo=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0
pass=0
check() { # name, expected exit, expected stdout, expected stderr, command...
  local name=$1 want_rc=$2 want_out=$3 want_err=$4; shift 4
  local out err rc
  out=$("$@" 2>"$tmp/err"); rc=$?; err=$(cat "$tmp/err")
  if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] || { [ -n "$want_err" ] && [[ "$err" != *"$want_err"* ]]; }; then
    echo "FAIL $name: rc=$rc out=[$out] err=[$err]"; fail=$((fail+1))
  else
    echo "ok   $name"; pass=$((pass+1))
  fi
}
unset DISPLAY WAYLAND_DISPLAY
check exists-true 0 true "" "$tarvo" invoke check_path_exists '{"path":"/tmp"}'
check exists-false 0 false "" "$tarvo" invoke check_path_exists "{\"path\":\"$tmp/none\"}"
check open-missing 1 "" "Path does not exist: /nope" "$tarvo" invoke open_folder '{"path":"/nope"}'
check write 0 null "" "$tarvo" invoke write_file "{\"filePath\":\"$tmp/x/y/z.txt\",\"content\":\"olá\"}"
if [ "$(od -An -tx1 "$tmp/x/y/z.txt" | tr -d ' \n')" != "6f6cc3a1" ]; then echo "FAIL write content"; fail=$((fail+1)); else pass=$((pass+1)); fi
mkdir -p "$tmp/keep"
check delete-refused 1 "" "missing required key osPath" "$tarvo" invoke delete_os_folder '{}'
if [ -d "$tmp/keep" ]; then pass=$((pass+1)); else echo "FAIL delete-refused removed something"; fail=$((fail+1)); fi
check delete-ok 0 true "" "$tarvo" invoke delete_os_folder "{\"osPath\":\"$tmp/keep\"}"
check unknown 1 "" "command not allowed: launch_missiles" "$tarvo" invoke launch_missiles '{}'
check bad-json 1 "" "not valid JSON" "$tarvo" invoke check_path_exists '{path'
check scan-missing 0 '[]' "" "$tarvo" invoke scan_os_folders "{\"basePath\":\"$tmp/base\",\"userName\":\"Ana\"}"
check create 0 "{\"base_path\":\"$tmp/base\",\"os_path\":\"$tmp/base/Ana-B/2025/MARCO/812 - B - Contagem - Centro - Rua A\",\"documentos_siopi_path\":\"$tmp/base/Ana-B/2025/MARCO/812 - B - Contagem - Centro - Rua A/DOCUMENTOS SIOPI\",\"fotos_vistoria_path\":\"$tmp/base/Ana-B/2025/MARCO/812 - B - Contagem - Centro - Rua A/FOTOS VISTORIA\",\"laudo_path\":\"$tmp/base/Ana-B/2025/MARCO/812 - B - Contagem - Centro - Rua A/LAUDO\"}" "" \
  "$tarvo" invoke create_os_folder_structure "{\"basePath\":\"$tmp/base\",\"userName\":\"Ana/B\",\"identifierNumber\":\"812\",\"year\":\"2025\",\"month\":\"03\",\"folderData\":{\"typology_code\":\"B\",\"city\":\"Contagem\",\"neighborhood\":\"Centro\",\"street\":\"Rua A\"}}"
check scan-found 0 "[{\"identifier\":\"812\",\"os_path\":\"$tmp/base/Ana-B/2025/MARCO/812 - B - Contagem - Centro - Rua A\"}]" "" \
  "$tarvo" invoke scan_os_folders "{\"basePath\":\"$tmp/base\",\"userName\":\"Ana/B\"}"
check merge-inside 1 "" "is the same as or inside the source" "$tarvo" invoke merge_move_os_folder "{\"fromPath\":\"$tmp/base\",\"toPath\":\"$tmp/base/Ana-B/new\"}"
check merge 0 '{"moved":0,"conflicts":[],"errors":[]}' "" "$tarvo" invoke merge_move_os_folder "{\"fromPath\":\"$tmp/base\",\"toPath\":\"$tmp/moved\"}"
[ -d "$tmp/moved/Ana-B/2025/MARCO" ] && [ ! -e "$tmp/base" ] && pass=$((pass+1)) || { echo "FAIL merge result on disk"; fail=$((fail+1)); }
check month-file 0 "\"$tmp/month/Ana/2025/MARCO/faturamento-2025-03.csv\"" "" \
  "$tarvo" invoke write_month_file "{\"basePath\":\"$tmp/month\",\"userName\":\"Ana\",\"year\":\"2025\",\"month\":\"03\",\"fileName\":\"faturamento-2025-03.csv\",\"content\":\"\\ufeffC\u00f3digo;Valor\\r\\n\"}"
if [ "$(od -An -tx1 "$tmp/month/Ana/2025/MARCO/faturamento-2025-03.csv" | tr -d ' \n')" != "efbbbf43c3b36469676f3b56616c6f720d0a" ]; then echo "FAIL month-file content"; fail=$((fail+1)); else pass=$((pass+1)); fi
check month-file-escape 1 "" "invalid file name" "$tarvo" invoke write_month_file "{\"basePath\":\"$tmp/month\",\"userName\":\"Ana\",\"year\":\"2025\",\"month\":\"03\",\"fileName\":\"../../x.csv\",\"content\":\"x\"}"
check version 0 '"0.1.28"' "" "$tarvo" invoke app_version
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
