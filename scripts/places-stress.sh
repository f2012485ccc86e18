#!/usr/bin/env bash
# Eight program instances editing one places register at once, for longer than the CI run.
#   scripts/places-stress.sh [seconds [tick-ms]]
# seconds: how long each instance edits (default 60); tick-ms: how often each runs the places
# process (default 3 to 30 ms at random; 1000 is the window's own timer).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RESBOK_BUILD_DIR:-$root/build}
cmake --build "$build" --target resbok_tests_journal resbok-places-stress
cd "$build"
RESBOK_PLACES_STRESS_SECONDS=${1:-60} RESBOK_PLACES_STRESS_TICK_MS=${2:-0} TZ=Europe/Stockholm \
    ./tests/resbok_tests_journal --gtest_filter='PlacesStress.*'
