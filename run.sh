#!/usr/bin/env bash
# Installs what is missing, builds the program (Release) and runs it in the foreground in run/.
# VELUM_UID (default 1), VELUM_WORK (default run/work of this clone) and VELUM_HOSC_PORT (default
# 9000) change the start-up options; further arguments (key=value) are passed on. Ctrl-C stops it.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
source tools/packages.sh
velum_install_packages

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELUM_LTO=ON -DVELUM_TESTS=OFF -DVELUM_BENCH=OFF >/dev/null
cmake --build "$build" --target virtualVelum

uid=${VELUM_UID:-1}
work=${VELUM_WORK:-$root/run/work}
case "$work" in /*) ;; *) work="$root/$work" ;; esac
port=${VELUM_HOSC_PORT:-9000}

mkdir -p run "$work"
# The shipped settings are a starting point: an existing file is never replaced.
[ -e run/SystemSetting.ini ] || cp config/SystemSetting.ini run/SystemSetting.ini

echo "virtualVelum: work folder $work, device uid $uid"
if [ "$port" = 0 ]; then
  echo "virtualVelum: OSC control port chosen by the system (see the line \"OscServer::updateInterfase - listening on 0.0.0.0 port ...\"), component PROC:Component/$uid"
else
  echo "virtualVelum: OSC control port UDP $port on all IPv4 addresses, component PROC:Component/$uid"
fi
echo "virtualVelum: ADM-OSC UDP 4002 on all IPv4 addresses"
cd run
exec "$root/$build/bin/virtualVelum" "uid=$uid" "work=$work" "hosc_port=$port" "$@"
