#!/bin/sh
# Compiler launcher: runs the compile through ccache (the path in RESBOK_CCACHE).
#
# A precompiled header that is being made again is removed first. Left in place, the compiler's
# preprocessor would read the old one in place of the header text whenever ccache hashes the
# preprocessed input, so a header changed since then would hash as unchanged and ccache would
# hand back the old precompiled header.
prev=
for arg in "$@"; do
  if [ "$prev" = "-o" ]; then
    case $arg in
      *.gch|*.pch) rm -f "$arg" ;;
    esac
  fi
  prev=$arg
done
exec "$RESBOK_CCACHE" "$@"
