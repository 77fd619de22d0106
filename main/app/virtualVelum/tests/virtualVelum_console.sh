#!/usr/bin/env bash
# The debug console from outside: opened by "UseDebugConsole", reached on 127.0.0.1:50002 only,
# ended by its shutdown command. The client is bash's /dev/tcp.
# Usage: virtualVelum_console.sh <path of virtualVelum>
set -u
prog=$(readlink -f "$1")
tmp=$(mktemp -d)
pid=
reader=
cleanup() {
  [ -n "$reader" ] && kill "$reader" 2>/dev/null
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  exec 3>&- 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
passed=0
failed=0
fail() {
  echo "FAIL: $*"
  [ -n "${log:-}" ] && [ -f "$log" ] && tail -n 20 "$log"
  [ -n "${out:-}" ] && [ -f "$out" ] && { echo "--- console:"; cat -v "$out"; }
  failed=$((failed + 1))
}

port=50002

# True when something accepts on the address and port.
answers() { (exec 4<>"/dev/tcp/$1/$port") 2>/dev/null; }

# Another program on this machine may hold the port for a while; wait up to 60 s for it.
wait_port_free() {
  local i
  for ((i = 0; i < 600; i++)); do
    answers 127.0.0.1 || return 0
    sleep 0.1
  done
  return 1
}

# Starts the program in a fresh folder whose settings file holds the given text.
start() {
  dir=$(mktemp -d "$tmp/run.XXXXXX")
  log=$dir/out.log
  printf '%b' "$1" >"$dir/SystemSetting.ini"
  (cd "$dir" && exec "$prog" uid=3 "work=$tmp/work" hosc_port=0 >"$log" 2>&1) &
  pid=$!
}

# True once the pattern is in the log; false when the program ended or 60 s passed.
wait_for_log() {
  local i
  for ((i = 0; i < 6000; i++)); do
    grep -q -- "$1" "$log" && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

# True once what the console sent holds the text (fixed string); false after 20 s.
wait_for_console() {
  local i
  for ((i = 0; i < 2000; i++)); do
    grep -qF -- "$1" "$out" && return 0
    sleep 0.01
  done
  return 1
}

# Ends the program if it still runs; status becomes its exit status (137 when it had to be killed).
finish() {
  if [ -n "$pid" ]; then
    (sleep 30; kill -9 "$pid" 2>/dev/null) &
    local watchdog=$!
    kill -0 "$pid" 2>/dev/null && kill -TERM "$pid" 2>/dev/null
    wait "$pid"
    status=$?
    pid=
    kill "$watchdog" 2>/dev/null
    wait "$watchdog" 2>/dev/null
  fi
}

# With the key: banner, prompt, versions, a module, loopback only, and shutdown ends the program.
if ! wait_port_free; then
  fail "port $port stays taken by another program"
else
  start '[ProductInfo]\nApplicationType=EDITOR\n[Setting]\nUseDebugConsole=1\n'
  opened=0
  for ((i = 0; i < 600; i++)); do
    if answers 127.0.0.1; then opened=1; break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ "$opened" != 1 ]; then
    fail "nothing answers on 127.0.0.1:$port"
  else
    out=$dir/console.txt
    # The probe above took the one session for a moment; a client retries until it has the banner.
    ok=0
    for ((try = 0; try < 20 && ok == 0; try++)); do
      [ -n "$reader" ] && { kill "$reader" 2>/dev/null; wait "$reader" 2>/dev/null; reader=; }
      exec 3>&- 2>/dev/null
      : >"$out"
      exec 3<>"/dev/tcp/127.0.0.1/$port" || continue
      cat <&3 >"$out" &
      reader=$!
      for ((i = 0; i < 200; i++)); do
        grep -qF 'Top>' "$out" && { ok=1; break; }
        kill -0 "$reader" 2>/dev/null || break
        sleep 0.01
      done
    done
    if [ "$ok" = 1 ] && grep -qF '== ORVELL KRVa Debug Monitor' "$out"; then
      passed=$((passed + 1))
    else
      fail "no banner and prompt"
    fi
    printf 'version\r\n' >&3
    # Start-up's log lines share the session and may cut in after a line's head: the twelve are
    # counted wherever they begin.
    kinds='Main    |Player  |DSP     |Sub [1-4]   |FPGA    |BIOS    |Dante [1-3] '
    if wait_for_console 'Dante 3 : ' && [ "$(grep -oE "($kinds): " "$out" | wc -l)" = 12 ]; then
      passed=$((passed + 1))
    else
      fail "version does not give twelve lines"
    fi
    printf 'pdb\r\n' >&3
    if wait_for_console 'PDB>'; then passed=$((passed + 1)); else fail "pdb gives no PDB> prompt"; fi
    if answers 127.0.0.2; then fail "127.0.0.2:$port answers"; else passed=$((passed + 1)); fi
    printf '..\r\nshutdown\r\n' >&3
    ended=0
    for ((i = 0; i < 1000; i++)); do
      kill -0 "$pid" 2>/dev/null || { ended=1; break; }
      sleep 0.01
    done
    if [ "$ended" = 1 ]; then
      wait "$pid"
      status=$?
      pid=
      if [ "$status" = 0 ]; then passed=$((passed + 1)); else fail "shutdown: exit status $status"; fi
    else
      fail "shutdown did not end the program within 10 s"
    fi
    exec 3>&-
    kill "$reader" 2>/dev/null
    wait "$reader" 2>/dev/null
    reader=
  fi
  finish
fi

# With the shipped settings (no key) nothing listens while the program runs.
out=
if wait_port_free; then
  start '[ProductInfo]\nApplicationType=EDITOR\n'
  if wait_for_log 'AbstractThread\[AdmOscServer\] - onChangeStatus(RUN)'; then
    if answers 127.0.0.1; then fail "without the key 127.0.0.1:$port answers"; else passed=$((passed + 1)); fi
  else
    fail "without the key: AdmOscServer never started"
  fi
  finish
  [ "$status" = 0 ] || fail "without the key: exit status $status"
else
  fail "port $port stays taken by another program"
fi

echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
