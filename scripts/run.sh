#!/usr/bin/env bash
# Installs what is needed, builds, and starts the demo build of the program. Without
# RESBOK_DATA_HOME it runs in a fresh temporary data and settings folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
build=${RESBOK_BUILD_DIR:-$root/build}
if [ -z "${RESBOK_DATA_HOME:-}" ]; then
  RESBOK_DATA_HOME=$(mktemp -d "${TMPDIR:-/tmp}/resbok-demo-XXXXXX")
  echo "run: fresh data folder in $RESBOK_DATA_HOME"
fi
mkdir -p "$RESBOK_DATA_HOME/config" "$RESBOK_DATA_HOME/data"
export XDG_CONFIG_HOME="$RESBOK_DATA_HOME/config" XDG_DATA_HOME="$RESBOK_DATA_HOME/data"
if [ -x "$build/src/app/resbok-demo" ]; then
  exec "$build/src/app/resbok-demo" "$@"
fi
echo "run: the program itself is not built yet; the libraries and tests are." >&2
exit 1
