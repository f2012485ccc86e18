#!/usr/bin/env bash
# Installs what is needed, builds the program and its tests with AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/) and runs every test there, the Debian package check
# included; then builds the fuzz targets and runs each for 20 seconds (build-fuzz/).
# One build serves every test: the plain build (scripts/build.sh, build/) adds only the
# benchmarks, whose figures mean something only outside the sanitizers.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/sanitize.sh" address
"$root/scripts/fuzz.sh" 20
