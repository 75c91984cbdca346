#!/usr/bin/env bash
# The window's local server on Windows, under Wine (WINEPREFIX set by the caller), through the
# host's own start code (local-server-probe.exe): tarvo-server.exe beside it is started and
# answers on 127.0.0.1:8787; it ends with its starter when that returns normally and when it is
# terminated (no destructor runs: the job object ends the server); a server already answering is
# left alone. 127.0.0.1:8787 must be free (run under `flock /tmp/tarvo-8787.lock`).
#   local_server_windows.sh <local-server-probe.exe> <folder of tarvo-server.exe>
set -u
probe=$1
server_dir=$(winepath -w "$2" 2>/dev/null)
pass=0
fail=0
check() { # name, condition...
  local name=$1
  shift
  if "$@"; then echo "ok   $name"; pass=$((pass + 1)); else echo "FAIL $name"; fail=$((fail + 1)); fi
}
answers() { curl -s -o /dev/null --max-time 5 http://127.0.0.1:8787/api/auth/me; }
# The server's end is a matter of the system's bookkeeping: wait for it generously.
gone() {
  for _ in $(seq 1 120); do
    answers || return 0
    sleep 0.5
  done
  return 1
}

check port-free gone
for mode in return terminate; do
  out=$(wine "$probe" "$server_dir" $mode 2>/dev/null | tr -d '\r')
  check "$mode-started" grep -qx started <<<"$out"
  check "$mode-answered" grep -q '^answer: HTTP/1.1 401' <<<"$out"
  check "$mode-server-ends-with-starter" gone
done

# One that already answers is left alone, and survives the starter.
wine "$2/tarvo-server.exe" --listen 127.0.0.1:8787 --database "sqlite:$(winepath -w "$(mktemp -d)")\\t.db" \
  >/dev/null 2>&1 &
other=$!
for _ in $(seq 1 120); do answers && break; sleep 0.5; done
out=$(wine "$probe" "$server_dir" return 2>/dev/null | tr -d '\r')
check running-not-started grep -qx 'not started' <<<"$out"
check running-answered grep -q '^answer: HTTP/1.1 401' <<<"$out"
check running-left-alone answers
kill $other 2>/dev/null
wait $other 2>/dev/null
echo "$pass passed, $fail failed"
[ "$fail" = 0 ]
