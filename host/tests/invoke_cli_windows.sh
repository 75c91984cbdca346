#!/usr/bin/env bash
# tarvo.exe's command line under Wine: names with accents created and listed back byte-exact,
# JSON arguments with accents read from the wide command line, a merge-move that never
# overwrites, the names Windows refuses, and separators normalised in returned paths.
set -u
exe=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp" "$tmp.out" "$tmp.err"' EXIT
# The same folder as Windows sees it (Wine maps Z: to /).
win="Z:${tmp//\//\\}"
jwin=${win//\\/\\\\}   # as a JSON string body
fail=0
pass=0
check() { # name, expected exit, expected stdout, expected stderr, command...
  local name=$1 want_rc=$2 want_out=$3 want_err=$4; shift 4
  local out err rc
  wine "$exe" "$@" >"$tmp.out" 2>"$tmp.err"; rc=$?
  out=$(tr -d '\r' <"$tmp.out"); err=$(tr -d '\r' <"$tmp.err")
  if [ "$rc" != "$want_rc" ] || [ "$out" != "$want_out" ] || { [ -n "$want_err" ] && [[ "$err" != *"$want_err"* ]]; }; then
    echo "FAIL $name: rc=$rc out=[$out] err=[$err]"; fail=$((fail+1))
  else
    echo "ok   $name"; pass=$((pass+1))
  fi
}
disk() { # name, condition...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; pass=$((pass+1)); else echo "FAIL $name"; fail=$((fail+1)); fi
}
os="$jwin\\\\base\\\\São José\\\\2025\\\\MARCO\\\\812 - B - Avaliação - Centro - Rua Á"
check create 0 "{\"base_path\":\"$jwin\\\\base\",\"os_path\":\"$os\",\"documentos_siopi_path\":\"$os\\\\DOCUMENTOS SIOPI\",\"fotos_vistoria_path\":\"$os\\\\FOTOS VISTORIA\",\"laudo_path\":\"$os\\\\LAUDO\"}" "" \
  invoke create_os_folder_structure "{\"basePath\":\"$jwin/base\",\"userName\":\"São José\",\"identifierNumber\":\"812\",\"year\":\"2025\",\"month\":\"03\",\"folderData\":{\"typology_code\":\"B\",\"city\":\"Avaliação\",\"neighborhood\":\"Centro\",\"street\":\"Rua Á\"}}"
# Byte-exact on disk: the UTF-8 names as the Linux side reads them.
disk on-disk-utf8 test -d "$tmp/base/São José/2025/MARCO/812 - B - Avaliação - Centro - Rua Á/LAUDO/MODELO DE REGRESSÃO"
check scan 0 "[{\"identifier\":\"812\",\"os_path\":\"$os\"}]" "" \
  invoke scan_os_folders "{\"basePath\":\"$jwin\\\\base\",\"userName\":\"São José\"}"
check exists 0 true "" invoke check_path_exists "{\"path\":\"$jwin/base/São José\"}"
check refused-device 1 "" "is a device name on Windows" \
  invoke create_os_folder_structure "{\"basePath\":\"$jwin/base\",\"userName\":\"NUL\",\"identifierNumber\":\"1\",\"year\":\"2025\",\"month\":\"03\"}"
check refused-trailing-dot 1 "" "ends with a dot or a space" \
  invoke create_os_folder_structure "{\"basePath\":\"$jwin/base\",\"userName\":\"Ana\",\"identifierNumber\":\"812.\",\"year\":\"2025\",\"month\":\"03\"}"
disk refused-left-nothing test ! -e "$tmp/base/Ana"
mkdir -p "$tmp/src/FOTOS" "$tmp/dst/FOTOS"
printf 'nova' >"$tmp/src/FOTOS/casa.jpg"; printf 'antiga' >"$tmp/dst/FOTOS/casa.jpg"; printf 'só' >"$tmp/src/FOTOS/sala.jpg"
check merge 0 "{\"moved\":1,\"conflicts\":[\"$jwin\\\\dst\\\\FOTOS\\\\casa.jpg\"],\"errors\":[]}" "" \
  invoke merge_move_os_folder "{\"fromPath\":\"$jwin/src\",\"toPath\":\"$jwin/dst\"}"
kept_both() {
  [ "$(cat "$tmp/dst/FOTOS/casa.jpg")" = antiga ] && [ "$(cat "$tmp/src/FOTOS/casa.jpg")" = nova ] &&
    [ "$(cat "$tmp/dst/FOTOS/sala.jpg")" = só ] && [ ! -e "$tmp/src/FOTOS/sala.jpg" ]
}
disk merge-kept-both kept_both
check write 0 null "" invoke write_file "{\"filePath\":\"$jwin/notas/olá.txt\",\"content\":\"ação\"}"
disk write-utf8 [ "$(cat "$tmp/notas/olá.txt")" = ação ]
check bad-json 1 "" "not valid JSON" invoke check_path_exists '{path'
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
