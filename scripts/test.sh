#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test; then every test again under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for 20 seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${RESBOK_BUILD_DIR:-$root/build}
(cd "$build" && QT_QPA_PLATFORM=offscreen TZ=Europe/Stockholm ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
"$root/scripts/sanitize.sh" address
"$root/scripts/fuzz.sh" 20
