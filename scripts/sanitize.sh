#!/usr/bin/env bash
# Builds the program and its tests with a sanitizer into a folder of its own and runs every
# test, halting on the first report:
#   scripts/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, build-tsan/
# Further arguments go to ctest (e.g. -R Places). The thread run reads scripts/tsan.supp.
# The build's flags and the tests' environment are in scripts/sanitizer-build.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/sanitizer-build.sh"
kind=${1:-}
shift || true
if ! sanitizer_setup "$kind"; then
  echo "usage: $0 address|thread [ctest arguments]" >&2
  exit 2
fi

sanitizer_configure
cmake --build "$sanitizer_build" --parallel "$(nproc)"
cd "$sanitizer_build"
QT_QPA_PLATFORM=offscreen TZ=Europe/Stockholm \
  ctest --output-on-failure --parallel "$(sanitizer_test_jobs)" --timeout 900 --stop-on-failure "$@"
