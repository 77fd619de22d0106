#!/bin/bash
# Usage: Velum_1_boundary.sh <libVelum_1.so> [<program>]
set -u
module=$1
program=${2:-}
fail=0

defined=$(nm -D --defined-only "$module" | awk '$2 ~ /^[A-Za-z]$/ {print $3}' | sort)
expected=$(printf '%s\n' createLogicControlFunction createParamInfoFunction createSignalFlowFunction)
if [ "$defined" != "$expected" ]; then
  echo "module defines other dynamic symbols than the three create functions:"
  diff <(echo "$expected") <(echo "$defined")
  fail=1
fi

if [ -n "$program" ]; then
  leaked=$(nm -D --defined-only "$program" | awk '{print $3}' |
    grep -E '^(hlib_|oswrap_|fsw_|ossup_|dbg)|^_ZN[0-9]+(hlib|oswrap|fsw|ossup|PDB|TMS|KESTREL|PARRAY|FILECACHE|FSW|HOSC|VComPlus|hsdp|vsock)' || true)
  if [ -n "$leaked" ]; then
    echo "program exports project symbols:"
    echo "$leaked"
    fail=1
  fi
fi

[ $fail -eq 0 ] && echo "boundary holds"
exit $fail
