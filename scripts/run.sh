#!/usr/bin/env bash
# Installs what is needed, builds, and starts the demo build of the program against the stand-in
# for the maker's server on this machine (pinned HTTPS on 127.0.0.1). Without RESBOK_DATA_HOME it
# runs in a fresh temporary data and settings folder. The stand-in stops when the program ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${RESBOK_BUILD_DIR:-$root/build}
program="$build/src/app/resbok-demo"
if [ ! -x "$program" ]; then
  echo "run: $program was not built" >&2
  exit 1
fi

if [ -z "${RESBOK_DATA_HOME:-}" ]; then
  RESBOK_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/resbok-demo-XXXXXX")
  echo "run: fresh data folder in $RESBOK_DATA_HOME"
fi
mkdir -p "$RESBOK_DATA_HOME/config" "$RESBOK_DATA_HOME/data"
export XDG_CONFIG_HOME="$RESBOK_DATA_HOME/config" XDG_DATA_HOME="$RESBOK_DATA_HOME/data"

# The stand-in makes its certificates in its own folder, prints "READY <port>" once it listens
# and ends when its standard input closes.
standin_dir=$(mktemp -d "${TMPDIR:-/tmp}/resbok-stand-in-XXXXXX")
coproc STANDIN { exec python3 "$root/tests/support/stand_in_server/stand_in_server.py" --dir "$standin_dir" --demo \
                   2>"$standin_dir/stand_in.log"; }
standin_pid=$STANDIN_PID
standin_in=${STANDIN[1]}
stop_stand_in() {
  exec {standin_in}>&- 2>/dev/null || true
  for _ in $(seq 50); do
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$standin_pid" 2>/dev/null || true
  rm -rf "$standin_dir"
}
trap stop_stand_in EXIT

ready=""
port=""
if ! read -r -t 60 ready port <&"${STANDIN[0]}" || [ "$ready" != READY ]; then
  echo "run: the stand-in server did not start:" >&2
  cat "$standin_dir/stand_in.log" >&2 || true
  exit 1
fi
echo "run: stand-in server on 127.0.0.1:$port"
export RESBOK_DEMO_CA_FILE="$standin_dir/certs/ca.pem" RESBOK_DEMO_SERVER_PORT="$port"

# A simulated recorder of the second family with a month of trips, plugged in through a sysfs
# and /dev look-alike that only the demo build reads. RESBOK_DEMO_RECORDER=0 leaves it out.
sim_pid=""
if [ "${RESBOK_DEMO_RECORDER:-1}" != 0 ]; then
  sim_tree="$RESBOK_DATA_HOME/recorder"
  rm -rf "$sim_tree"
  "$build/tools/resbok-recorder-sim" --family kavlon --tree "$sim_tree" --demo-journal >"$standin_dir/recorder.log" 2>&1 &
  sim_pid=$!
  for _ in $(seq 50); do
    [ -e "$sim_tree/dev/ttyACM0" ] && break
    sleep 0.1
  done
  export RESBOK_DEMO_SYSFS_ROOT="$sim_tree/sys" RESBOK_DEMO_DEV_ROOT="$sim_tree/dev"
  echo "run: simulated recorder on $(head -n1 "$standin_dir/recorder.log")"
fi
stop_all() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  stop_stand_in
}
trap stop_all EXIT

# Run in the background and wait, so an interrupt reaches this script at once; it then ends
# the program and the stand-in.
program_pid=""
end_program() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  exit 130
}
trap end_program INT TERM
"$program" "$@" &
program_pid=$!
status=0
wait "$program_pid" || status=$?
program_pid=""
exit $status
