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
# Qt's test library defines each consumer's source and build folder on every compile (for
# QFINDTESTDATA, which no test uses): left out of the hash, so that the test programs' files hit
# the cache from a clone in another folder as well.
CCACHE_IGNOREOPTIONS="-DQT_TESTCASE_SOURCEDIR=* -DQT_TESTCASE_BUILDDIR=*" exec "$RESBOK_CCACHE" "$@"
