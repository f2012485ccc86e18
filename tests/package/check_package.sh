#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it as an installer would meet it: its
# contents (the program and what the desktop needs, nothing of the tests or the demo), its
# control data, that every library the installed program needs resolves, the desktop entry and
# the file types, and that the installed program comes up with a journal file on its command
# line and stays up until it is ended.
set -uo pipefail
build=${1:?usage: check_package.sh <build folder>}
root=$(cd "$(dirname "$0")/../.." && pwd)
passed=0
failed=0
check() {  # check <what> <command...>
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); else echo "FAILED: $what" >&2; failed=$((failed + 1)); fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/resbok-package-XXXXXX")
trap 'rm -rf "$work"' EXIT

deb=$(RESBOK_SKIP_BUILD=1 RESBOK_BUILD_DIR="$build" "$root/scripts/package.sh") || { echo "FAILED: cpack"; exit 1; }
echo "package: $deb ($(stat -c %s "$deb") bytes)"
dpkg-deb -c "$deb" | awk '{print $6}' > "$work/contents"
cat "$work/contents"

for f in ./usr/bin/resbok ./usr/share/applications/resbok.desktop ./usr/share/mime/packages/resbok.xml \
         ./usr/share/icons/hicolor/scalable/apps/resbok.svg ./usr/lib/udev/rules.d/70-resbok-recorders.rules; do
  check "package holds $f" grep -qxF "$f" "$work/contents"
done
check "nothing of the tests, the stand-in or the demo" \
  bash -c "! grep -Ei 'demo|test|bench|stand_in|recorder-sim|gtest|\.py\$|\.a\$|include/' '$work/contents'"

dpkg-deb -f "$deb" Depends > "$work/depends"
echo "Depends: $(cat "$work/depends")"
check "run-time libraries computed" grep -q 'libqt6widgets6' "$work/depends"
check "zone data required" grep -q 'tzdata' "$work/depends"
check "Qt's Swedish texts required" grep -q 'qt6-translations-l10n' "$work/depends"
dpkg-deb -e "$deb" "$work/control"
check "postinst reloads the udev rules" grep -q 'udevadm control --reload-rules' "$work/control/postinst"

dpkg -x "$deb" "$work/root"
program="$work/root/usr/bin/resbok"
check "every library resolves" bash -c "ldd '$program' | tee '$work/ldd' >/dev/null && ! grep -q 'not found' '$work/ldd'"
check "desktop entry valid" desktop-file-validate "$work/root/usr/share/applications/resbok.desktop"
mkdir -p "$work/mime/packages"
cp "$work/root/usr/share/mime/packages/resbok.xml" "$work/mime/packages/"
check "file types parse" bash -c "update-mime-database '$work/mime' 2>&1 | tee '$work/mime.log' >/dev/null; ! grep -qi 'error\|warning' '$work/mime.log'"
check "journals by name" grep -q 'application/x-resbok-journal:Log_\*.bin' "$work/mime/globs2"
check "places exports by content" grep -q 'application/x-resbok-places' "$work/mime/types"
check "map views are KML, not plain XML" grep -q '^80:application/vnd.google-earth.kml+xml:\*.kml' "$work/mime/globs2"

# The installed program with its own home, a journal file as its one argument, offscreen. Only
# one copy runs per user: a copy of the program that this user runs already (a developer's demo)
# would take the file over and this start would end, so the check runs the program in a network
# namespace of its own, where the running copy's name is not seen, when one can be made.
isolate=()
if unshare -n true 2>/dev/null; then isolate=(unshare -n)
elif unshare -rn true 2>/dev/null; then isolate=(unshare -rn)
fi
home="$work/home"
mkdir -p "$home/config" "$home/data" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
: > "$home/Log_4711.bin"
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_CACHE_HOME="$home/cache" \
XDG_RUNTIME_DIR="$home/runtime" TMPDIR="$home" QT_QPA_PLATFORM=offscreen \
  "${isolate[@]}" "$program" "$home/Log_4711.bin" > "$work/program.log" 2>&1 &
pid=$!
up=0
for _ in $(seq 50); do
  sleep 0.1
  kill -0 "$pid" 2>/dev/null && up=$((up + 1)) || break
done
check "installed program stays up until it is ended" test "$up" -eq 50
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [ "$up" -ne 50 ]; then cat "$work/program.log" >&2; fi

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
