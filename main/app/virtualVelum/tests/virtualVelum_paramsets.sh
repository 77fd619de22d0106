#!/usr/bin/env bash
# Damaged and hostile parameter-set and snapshot files in a fresh working folder: the program
# starts and stops cleanly, leaves the good files as they were, writes nothing outside the folder
# and reports the set whose snapshot list leads out of it and the damaged snapshot.
# Usage: virtualVelum_paramsets.sh <path of virtualVelum> <path of prmset_seed>
set -u
prog=$(readlink -f "$1")
seed=$(readlink -f "$2")
tmp=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failed=0
fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && tail -n 30 "$log"
  failed=$((failed + 1))
}

# The working folder sits two levels down, so that "../../escape.krvs" from its snapshot folder
# would still land inside the test's own folder.
dir=$tmp/a/work
mkdir -p "$dir"
log=$dir/out.log
printf '[ProductInfo]\nApplicationType=\n' >"$dir/SystemSetting.ini"
seeded=$("$seed" "$dir") || { echo "FAIL: seeding"; exit 1; }
mapfile -t good < <(printf '%s\n' "$seeded" | awk '$1 == "good" {print $2}')
badset=$(printf '%s\n' "$seeded" | awk '$1 == "badset" {print $2}')
badsnapshot=$(printf '%s\n' "$seeded" | awk '$1 == "badsnapshot" {print $2}')
[ "${#good[@]}" = 2 ] && [ -n "$badset" ] || { echo "FAIL: seed output: $seeded"; exit 1; }
before=$(md5sum "${good[@]}")

(cd "$dir" && exec "$prog" uid=1 hosc_port=0 >"$log" 2>&1) &
pid=$!
ready='[i] VDir::startWatching - start to watch changes of "UserData/Snapshot".'
ok=1
for ((i = 0; i < 6000; i++)); do
  grep -qF -- "$ready" "$log" && break
  kill -0 "$pid" 2>/dev/null || { ok=0; break; }
  sleep 0.01
done
grep -qF -- "$ready" "$log" || { ok=0; fail "the facade never watched the snapshot folder"; }

kill -s TERM "$pid" 2>/dev/null
(sleep 60; kill -9 "$pid" 2>/dev/null) &
watchdog=$!
wait "$pid"
status=$?
pid=
kill "$watchdog" 2>/dev/null
wait "$watchdog" 2>/dev/null
[ "$status" = 0 ] || fail "exit status $status"

[ "$(md5sum "${good[@]}")" = "$before" ] || fail "a good file changed"
escaped=$(find "$tmp" -name escape.krvs)
[ -z "$escaped" ] || fail "a file was written outside the snapshot folder: $escaped"
grep -F '[W]' "$log" | grep -qF -- "$badset" || fail "no warning names $badset"
grep -F '[W]' "$log" | grep -qF -- "$badsnapshot" || fail "no warning names $badsnapshot"

if [ "$failed" = 0 ] && [ "$ok" = 1 ]; then
  echo "PASS"
  exit 0
fi
exit 1
