#!/usr/bin/env bash
# Builds the program and packs it as a Debian package: build/resbok_<version>_amd64.deb
# (or into $RESBOK_BUILD_DIR). Install it with: sudo apt install ./build/resbok_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${RESBOK_BUILD_DIR:-$root/build}
if [ "${RESBOK_SKIP_BUILD:-}" != 1 ]; then
  "$root/scripts/install-deps.sh"
  "$root/scripts/build.sh"
fi
cd "$build"
cpack -G DEB -B "$build/package" >/dev/null
deb=$(ls -t "$build"/package/resbok_*_amd64.deb | head -n 1)
cp -f "$deb" "$build/"
echo "$build/$(basename "$deb")"
