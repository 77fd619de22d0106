#!/usr/bin/env bash
# The object component in the running program: the component library is found, the component
# collection set up, component uid added, and everything released on a termination signal.
# Usage: virtualVelum_component.sh <path of virtualVelum>
set -u
prog=$(readlink -f "$1")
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
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 30 "$log"
  failed=$((failed + 1))
}

# Starts the program in a new working folder holding the given settings text.
start() {
  local settings=$1
  shift
  dir=$(mktemp -d "$tmp/run.XXXXXX")
  log=$dir/out.log
  printf '%s\n' "$settings" >"$dir/SystemSetting.ini"
  (cd "$dir" && exec "$prog" "$@" >"$log" 2>&1) &
  pid=$!
}

# True once the log holds the text; false when the program ended or 60 s passed.
wait_for_log() {
  local i
  for ((i = 0; i < 6000; i++)); do
    grep -qF -- "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# SIGTERM; status receives the exit status (137 when it did not end within 60 s).
stop() {
  kill -s TERM "$pid"
  (sleep 60; kill -9 "$pid" 2>/dev/null) &
  local watchdog=$!
  wait "$pid"
  status=$?
  pid=
  kill "$watchdog" 2>/dev/null
  wait "$watchdog" 2>/dev/null
}

found='[i] AudioComponentDLLRepository::initialize - KESTREL Component[Velum ver:1] found.'
initialized='AudioComponentCollection::initialize - AUDIOCOMPO_DB() initialized.'
finalized='AudioComponentCollection::finalize - AUDIOCOMPO_DB() finalized.'

# The shipped component folder beside the program: the component is built for the uid.
with_component() {
  local type=$1 uid=$2
  start "$(printf '[ProductInfo]\nApplicationType=%s' "$type")" "uid=$uid" "work=$tmp/work" hosc_port=0
  local request="requested to add AudioComponent[uid:$uid]."
  for line in "$found" "$initialized" "$request"; do
    wait_for_log "$line" || { fail "type '$type': no line '$line'"; return; }
  done
  if grep -qF 'AudioComponentCollection::initialize - AUDIOCOMPO_DLLREPO' "$log"; then
    fail "type '$type': the loader failed"
    return
  fi
  stop
  [ "$status" = 0 ] || { fail "type '$type': exit status $status"; return; }
  grep -qF "$finalized" "$log" || { fail "type '$type': no line '$finalized'"; return; }
  passed=$((passed + 1))
}

with_component EDITOR 1
with_component "" 7

# A system-data folder without a "Component" folder: no component, and still a clean stop.
mkdir -p "$tmp/empty"
start "$(printf '[ProductInfo]\nApplicationType=EDITOR\n[Setting]\nSystemDataPath=%s' "$tmp/empty")" \
  uid=3 "work=$tmp/work" hosc_port=0
if wait_for_log 'AUDIOCOMPO_DLLREPO()->initialize(' && wait_for_log 'Velum 1 with id 3 is not added'; then
  stop
  if [ "$status" != 0 ]; then
    fail "no component folder: exit status $status"
  elif grep -qF "$found" "$log"; then
    fail "no component folder: a component was found"
  else
    passed=$((passed + 1))
  fi
else
  fail "no component folder: no loader failure and failed add"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
