#!/usr/bin/env bash
# Starts the built program in fresh working folders and stops it with termination signals.
# Usage: virtualVelum_blackbox.sh <path of virtualVelum>
set -u
prog=$1
prog_real=$(readlink -f "$prog")
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0
failed=0
fail() {
  echo "FAIL: $*"
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 20 "$log"
  failed=$((failed + 1))
}

# Starts the program with the given arguments in a new working folder (dir), output in log.
start() {
  dir=$(mktemp -d "$tmp/run.XXXXXX")
  log=$dir/out.log
  (cd "$dir" && exec "$prog" "$@" >"$log" 2>&1) &
  pid=$!
}

# True once the log holds the pattern; false when the program ended or 60 s passed.
wait_for_log() {
  local i
  for ((i = 0; i < 6000; i++)); do
    grep -q -- "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# True once the program blocks the termination signals, i.e. main is running. The launching
# subshell can hold the same mask for a moment around its fork, so the process must also have
# become the program.
wait_for_mask() {
  local i mask
  for ((i = 0; i < 20000; i++)); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$prog_real" ] || { kill -0 "$pid" 2>/dev/null || return 1; sleep 0.001; continue; }
    mask=$(awk '/^SigBlk:/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    [ -n "$mask" ] && (( (16#$mask & 0x4002) == 0x4002 )) && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.001
  done
  return 1
}

# Sends the signal and sets status to the exit status; 137 when the program did not end within 30 s
# (a stop takes well under a second; the margin is for a heavily loaded machine, where start-up
# steps such as the settings file's fsync can take seconds before the stop is served).
stop_with() {
  kill -s "$1" "$pid"
  (sleep 30; kill -9 "$pid" 2>/dev/null) &
  local watchdog=$!
  wait "$pid"
  status=$?
  pid=
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
}

released_order() {
  grep -o 'releaseChildThreads - [A-Za-z]*$' "$log" | sed 's/releaseChildThreads - //' | tr '\n' ' '
}

# A full start, then the signal: status 0, children released by stage, settings file present.
full_cycle() {
  local signal=$1
  start uid=7 "work=$tmp/work" hosc_port=0
  if ! wait_for_log 'AbstractThread\[AdmOscServer\] - onChangeStatus(RUN)'; then
    fail "$signal: AdmOscServer never started"
    return
  fi
  stop_with "$signal"
  [ "$status" = 0 ] || { fail "$signal: exit status $status"; return; }
  local order
  order=$(released_order)
  [ "$order" = "AdmOscServer Sync VelumOscServer DeviceControl DebugConsole " ] ||
    { fail "$signal: release order '$order'"; return; }
  [ -f "$dir/SystemSetting.ini" ] || { fail "$signal: no SystemSetting.ini"; return; }
  passed=$((passed + 1))
}

full_cycle TERM
full_cycle INT

# SIGTERM at 20 moments over the first 300 ms after main has begun.
for ((k = 0; k < 20; k++)); do
  start uid=1 "work=$tmp/work" hosc_port=0
  if ! wait_for_mask; then
    fail "early TERM $k: the program never blocked the signals"
    continue
  fi
  sleep "$(printf '0.%03d' $((k * 15)))"
  stop_with TERM
  if [ "$status" = 0 ]; then passed=$((passed + 1)); else fail "early TERM after $((k * 15)) ms: exit status $status"; fi
done

# A malformed argument ends the reading of options, not the start.
start uid=5 junk hosc_port=0
if wait_for_log 'AbstractThread\[AdmOscServer\] - onChangeStatus(RUN)'; then
  stop_with TERM
  if [ "$status" = 0 ]; then passed=$((passed + 1)); else fail "malformed argument: exit status $status"; fi
else
  fail "malformed argument: AdmOscServer never started"
fi

# A uid that would lead out of the work folder is refused before anything starts.
start uid=../x "work=$tmp/refused" hosc_port=0
wait "$pid"
status=$?
pid=
if [ "$status" = 1 ] && [ ! -e "$tmp/refused" ] && grep -q 'option uid="../x" refused' "$log"; then
  passed=$((passed + 1))
else
  fail "refused uid: status $status"
fi

# The uid is the component id of every OSC address: anything but a whole decimal number in
# 1..65535 is refused with one error line and status 1, before anything starts.
for uid in 70000 0 abc 12abc; do
  start "uid=$uid" "work=$tmp/refused-$uid" hosc_port=0
  wait "$pid"
  status=$?
  pid=
  if [ "$status" = 1 ] && [ ! -e "$tmp/refused-$uid" ] && [ "$(grep -c '\[E\]' "$log")" = 1 ] &&
     grep -q "option uid=\"$uid\" refused" "$log"; then
    passed=$((passed + 1))
  else
    fail "uid $uid: status $status"
  fi
done
for uid in 65535 1; do
  start "uid=$uid" "work=$tmp/accepted" hosc_port=0
  if wait_for_log 'AbstractThread\[AdmOscServer\] - onChangeStatus(RUN)'; then
    stop_with TERM
    if [ "$status" = 0 ] && [ -d "$tmp/accepted/$uid" ]; then passed=$((passed + 1)); else fail "uid $uid: exit status $status"; fi
  else
    fail "uid $uid: AdmOscServer never started"
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
