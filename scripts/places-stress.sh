#!/usr/bin/env bash
# Eight program instances editing one places register at once, for longer than the CI run.
#   scripts/places-stress.sh [seconds [tick-ms [workers]]]
# seconds: how long each instance edits (default 60); tick-ms: how often each runs the places
# process (default 3 to 30 ms at random; 1000 is the window's own timer); workers: "on" runs only
# the instances whose reads and writes are on workers (as in the window), "off" only those that
# read and write in the run itself, "both" (default) each in turn.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RESBOK_BUILD_DIR:-$root/build}
case "${3:-both}" in
    on) filter='PlacesStress.*OnWorkers*' ;;
    off) filter='PlacesStress.*:-PlacesStress.*OnWorkers*' ;;
    both) filter='PlacesStress.*' ;;
    *) echo "workers: on, off or both" >&2; exit 2 ;;
esac
cmake --build "$build" --target resbok_tests_journal resbok-places-stress
cd "$build"
RESBOK_PLACES_STRESS_SECONDS=${1:-60} RESBOK_PLACES_STRESS_TICK_MS=${2:-0} TZ=Europe/Stockholm \
    ./tests/resbok_tests_journal --gtest_filter="$filter"
