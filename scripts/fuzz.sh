#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ (or $RESBOK_FUZZ_DIR), writes their seeds and runs each target for
# [seconds] (default 20), as many at a time as there are cores, printing each target's executions.
# Every target runs even when one fails; the exit status is 1 when any target found a fault.
# A finding's input is left as build-fuzz/findings/<target>/crash-* (or leak-, oom-, timeout-);
# replay it with build-fuzz/fuzz/<target> <file>.
# The corpora grow in build-fuzz/corpus/<target> and are reused by the next run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${RESBOK_FUZZ_DIR:-$root/build-fuzz}

# No precompiled headers: clang's records the build folder's path, so a clone in another folder
# missed the compiler cache for every file that used one (two and a half minutes of a warm CI
# run on two cores, against half a minute without; the cold build takes two minutes longer).
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DRESBOK_FUZZ=ON -DRESBOK_BUILD_TESTS=OFF -DRESBOK_BUILD_BENCH=OFF -DRESBOK_PCH=OFF >/dev/null
cmake --build "$build" --target resbok_fuzz --parallel "$(nproc)"

seeds=$build/seeds
rm -rf "$seeds"
"$build/fuzz/resbok_fuzz_seeds" "$seeds"

export TZ=Europe/Stockholm QT_QPA_PLATFORM=offscreen
# run_target <target>: one target's run; its result goes to logs/<name>.result.
run_target() {
  local target=$1 name corpus findings log result execs
  name=$(basename "$target")
  corpus=$build/corpus/$name
  findings=$build/findings/$name
  log=$build/logs/$name.log
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  if "$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/" "$corpus" "$seeds/$name" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-22s %-7s %s executions\n' "$name" "$result" "${execs:-0}" > "$build/logs/$name.result"
}

# The targets run side by side, as many at a time as there are cores.
targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
done
rm -f "$build"/logs/*.result
running=0
for target in "${targets[@]}"; do
  echo "== $(basename "$target"): $seconds s"
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait || true

status=0
summary=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  line=$(cat "$build/logs/$name.result" 2>/dev/null || printf '%-22s %-7s 0 executions' "$name" FAILED)
  summary+=("$line")
  if [[ "$line" == *" FAILED "* ]]; then
    status=1
    # The sanitizer's report, for the log of the run.
    grep -E -A25 "^==[0-9]+==ERROR|runtime error|^==[0-9]+== ERROR|out-of-memory|deadly signal|validation is not stable" \
      "$build/logs/$name.log" | head -40 || true
  fi
done
echo "== fuzz targets, $seconds s each"
printf '%s\n' "${summary[@]}"
failed=$(printf '%s\n' "${summary[@]}" | grep -c ' FAILED ' || true)
echo "fuzz: $(( ${#summary[@]} - failed )) passed, $failed failed"
exit $status
