#!/usr/bin/env bash
# Runs the AddressSanitizer build's whole test suite several times over on the given cores while
# stress-ng keeps every other core busy, to find tests whose outcome hangs on the machine's load:
#   scripts/soak.sh --cores 0,1 --runs 5 [--thread] [--busy LIST] [--build-dir DIR] [ctest arguments]
# Builds (or brings up to date) the build of scripts/sanitize.sh address (build-asan/, or
# $RESBOK_ASAN_DIR, or DIR) on the given cores first; installs stress-ng when it is missing.
# --thread soaks the ThreadSanitizer build instead (build-tsan/ or $RESBOK_TSAN_DIR): a report
# fails its test group like any other failure.
# --busy names the cores stress-ng keeps busy (every other online core when left out); it runs at
# the lowest priority, so it fills their idle time without taking time from other work pinned there.
# Unlike scripts/sanitize.sh every run goes to its end. Prints each run's failed test groups and
# the tests that failed in them, and a last line with the totals; each run's output is kept in
# <build>/soak/run-<n>.log. The exit status is 1 when any run failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/sanitizer-build.sh"

usage() {
  echo "usage: $0 --cores LIST --runs N [--thread] [--busy LIST] [--build-dir DIR] [ctest arguments]" >&2
  exit 2
}
cores=
runs=
build_dir=
busy=
kind=address
while [ $# -gt 0 ]; do
  case "$1" in
    --cores) [ $# -ge 2 ] || usage; cores=$2; shift 2 ;;
    --runs) [ $# -ge 2 ] || usage; runs=$2; shift 2 ;;
    --build-dir) [ $# -ge 2 ] || usage; build_dir=$2; shift 2 ;;
    --busy) [ $# -ge 2 ] || usage; busy=$2; shift 2 ;;
    --thread) kind=thread; shift ;;
    --help|-h) usage ;;
    *) break ;;
  esac
done
[ -n "$cores" ] && [[ "$runs" =~ ^[1-9][0-9]*$ ]] || usage

sanitizer_setup "$kind"
[ -z "$build_dir" ] || sanitizer_build=$(realpath -m "$build_dir")

# A taskset list ("0,1", "2-7") as the cores it names, one per word.
core_words() {
  python3 - "$1" <<'PY'
import sys
cpus = set()
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cpus.update(range(int(a), int(b or a) + 1))
print(" ".join(map(str, sorted(cpus))))
PY
}
given=$(core_words "$cores")
online=$(python3 -c 'import os; print(" ".join(map(str, sorted(os.sched_getaffinity(0)))))')
others=()
if [ -n "$busy" ]; then
  read -r -a others <<<"$(core_words "$busy")"
else
  for c in $online; do
    [[ " $given " == *" $c "* ]] || others+=("$c")
  done
fi
for c in $given "${others[@]}"; do
  [[ " $online " == *" $c "* ]] || { echo "soak: core $c is not available" >&2; exit 2; }
done

if ! command -v stress-ng >/dev/null; then
  echo "soak: installing stress-ng"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends stress-ng
fi

sanitizer_configure
taskset -c "$cores" cmake --build "$sanitizer_build" --parallel "$(taskset -c "$cores" nproc)"

stress_pid=
stop_stress() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=
  fi
}
trap stop_stress EXIT
trap 'exit 130' INT TERM
if [ ${#others[@]} -gt 0 ]; then
  other_list=$(IFS=,; echo "${others[*]}")
  taskset -c "$other_list" nice -n 19 stress-ng --cpu "${#others[@]}" --quiet &
  stress_pid=$!
  echo "soak: stress-ng --cpu ${#others[@]} on cores $other_list"
fi

jobs=$(taskset -c "$cores" bash -c "$(declare -f sanitizer_test_jobs); sanitizer_test_jobs")
logs=$sanitizer_build/soak
mkdir -p "$logs"
failed_runs=0
failures=0
cd "$sanitizer_build"
for run in $(seq 1 "$runs"); do
  log=$logs/run-$run.log
  start=$(date +%s)
  status=0
  QT_QPA_PLATFORM=offscreen TZ=Europe/Stockholm taskset -c "$cores" \
    ctest --output-on-failure --parallel "$jobs" --timeout 900 "$@" >"$log" 2>&1 || status=$?
  # CTest's list of failed tests, each a group of a suite's tests: "  123 - Suite#2 (Failed)" after
  # "The following tests FAILED:"; and the tests that failed in them: "[  FAILED  ] Suite.Name".
  mapfile -t failed < <(sed -n '/^The following tests FAILED:/,$p' "$log" | sed -n 's/^[[:space:]]*[0-9]\+ - //p')
  mapfile -t failed_tests < <(grep -o '^\[  FAILED  \] [^ ]*\.[^ ,]*' "$log" | cut -c14- | sort -u)
  if [ "$status" -ne 0 ] && [ ${#failed[@]} -eq 0 ]; then
    failed=("ctest ended with status $status (see $log)")
  fi
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  echo "soak: run $run of $runs: ${#failed[@]} failed, $(( $(date +%s) - start )) s, load $load"
  for f in "${failed[@]}"; do
    echo "  $f"
  done
  for f in "${failed_tests[@]}"; do
    echo "    $f"
  done
  if [ ${#failed[@]} -gt 0 ]; then
    failed_runs=$((failed_runs + 1))
    failures=$((failures + ${#failed[@]}))
  fi
done
echo "soak: $runs runs, $failed_runs failed runs, $failures test failures"
[ "$failed_runs" -eq 0 ]
