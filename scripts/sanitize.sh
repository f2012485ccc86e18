#!/usr/bin/env bash
# Builds the program and its tests with a sanitizer into a folder of its own and runs every
# test, halting on the first report:
#   scripts/sanitize.sh address   AddressSanitizer and UndefinedBehaviorSanitizer, build-asan/
#   scripts/sanitize.sh thread    ThreadSanitizer, build-tsan/
# Further arguments go to ctest (e.g. -R Places). The thread run reads scripts/tsan.supp.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-}
shift || true
case "$kind" in
  address)
    build=${RESBOK_ASAN_DIR:-$root/build-asan}
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    # Use-after-return detection is left off: it multiplied the tests' time several times over.
    export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    ;;
  thread)
    build=${RESBOK_TSAN_DIR:-$root/build-tsan}
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    # die_after_fork=0: some code under test starts a helper program from a process that
    # already runs threads; the child only executes that program.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp"
    ;;
  *)
    echo "usage: $0 address|thread [ctest arguments]" >&2
    exit 2
    ;;
esac

# The program at -O1 with line tables only: the sanitizers' usual level, and a much quicker build
# and link than -O2 with full debug information; reports still name files and lines. The tests'
# own code, instrumented as well, at -O0: it builds in two thirds of the time.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRESBOK_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DRESBOK_TEST_COMPILE_OPTIONS=-O0 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
cd "$build"
# Most tests wait on timers, the simulated recorder or the stand-in server, not on the processor:
# run more of them at once than there are cores.
jobs=$(( $(nproc) * 3 ))
[ "$jobs" -le 16 ] || jobs=16
QT_QPA_PLATFORM=offscreen TZ=Europe/Stockholm \
  ctest --output-on-failure --parallel "$jobs" --timeout 900 --stop-on-failure "$@"
