# Sourced by scripts/sanitize.sh and scripts/soak.sh: the sanitizer build's folder, flags,
# configure step and test environment, one copy for both.
#   sanitizer_setup address|thread   sets sanitizer_build (build-asan/ or build-tsan/, or
#                                    $RESBOK_ASAN_DIR / $RESBOK_TSAN_DIR) and exports the
#                                    sanitizers' run-time options; returns 2 for another kind
#   sanitizer_configure              configures $sanitizer_build
#   sanitizer_test_jobs              how many tests CTest runs at once on the cores this process
#                                    may use
# Needs $root, the source tree.

sanitizer_setup() {
  case "$1" in
    address)
      sanitizer_build=${RESBOK_ASAN_DIR:-$root/build-asan}
      sanitizer_flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
      # Programs linked as fixed-address executables: the tests run as some 200 processes, and a
      # position-independent program spent a third of a second of its start-up applying the
      # 750,000 address fix-ups of the sanitizers' metadata.
      sanitizer_link="-no-pie"
      # Use-after-return detection is left off: it multiplied the tests' time several times over.
      # intercept_tls_get_addr=0: this compiler's sanitizer runtime takes a thread-local block of a
      # loaded library (Qt's plugins have them) that happens to start 16 bytes into a page for one
      # with an old glibc's header, and the leak check at exit then reads a wild address and dies
      # ("Tracer caught signal 11"), now and then, after every test of the process had passed.
      export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:intercept_tls_get_addr=0
      export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
      ;;
    thread)
      sanitizer_build=${RESBOK_TSAN_DIR:-$root/build-tsan}
      sanitizer_flags="-fsanitize=thread -fno-omit-frame-pointer"
      sanitizer_link=""
      # die_after_fork=0: some code under test starts a helper program from a process that
      # already runs threads; the child only executes that program.
      export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$root/scripts/tsan.supp"
      ;;
    *)
      return 2
      ;;
  esac
}

# The program at -O1 with line tables only: the sanitizers' usual level, and a much quicker build
# and link than -O2 with full debug information; reports still name files and lines. The tests'
# own code, instrumented as well, at -O0: it builds in two thirds of the time; and its files
# eight to a batch, most of their time being the headers they share.
sanitizer_configure() {
  cmake -S "$root" -B "$sanitizer_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRESBOK_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
    -DRESBOK_TEST_COMPILE_OPTIONS=-O0 -DRESBOK_UNITY_TESTS=8 \
    -DCMAKE_C_FLAGS="$sanitizer_flags" -DCMAKE_CXX_FLAGS="$sanitizer_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitizer_flags $sanitizer_link" -DCMAKE_SHARED_LINKER_FLAGS="$sanitizer_flags" >/dev/null
}

# Most tests wait on timers, the simulated recorder or the stand-in server, not on the processor:
# more of them at once than there are cores.
sanitizer_test_jobs() {
  local jobs=$(( $(nproc) * 3 ))
  [ "$jobs" -le 16 ] || jobs=16
  echo "$jobs"
}
