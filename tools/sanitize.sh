#!/usr/bin/env bash
# Sanitizer runs. JUCE, the engine, the tools and the tests are all built
# with the sanitizer, each kind in a build folder of its own:
#
#   tools/sanitize.sh asan [ctest arguments]
#       AddressSanitizer with leak checks and UndefinedBehaviorSanitizer
#       (float-to-int overflow included), in build-asan; runs the CTest suite.
#   tools/sanitize.sh tsan [test program arguments]
#       ThreadSanitizer, in build-tsan; runs the concurrency test (another
#       --gtest_filter runs other tests).
#
# Any finding ends the program under test with an error, so the test fails.
# JOBS sets the build's parallelism (default 2). Suppressions, each with its
# reason, are in tools/sanitizers/.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
supp="$repo/tools/sanitizers"
jobs="${JOBS:-2}"
# Nothing in the suite asks the maker's server for updates.
export VORLIN_NO_UPDATE_CHECK=1

mode="${1:-}"
[ $# -gt 0 ] && shift

case "$mode" in
    asan)
        dir=build-asan
        flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
        # Left out: the VST3/LV2 hosting test, which compiles a second,
        # hosting-enabled copy of JUCE's plug-in modules (the CLAP tests load
        # the same engine); the LV2 description test, which needs the LV2
        # bundle and so JUCE's LV2 wrapper built once more (it reads text the
        # ordinary build checks); and the factory-set measurement, which
        # renders 102 presets and takes over ten minutes under the sanitizers
        # (the soak plays random presets through the same code).
        targets=(vorlin-tests vorlin-render vorlin-clap vorlin-clap-host-test vorlin-clap-gui-check VorlinV2_Standalone)
        skipped='^PluginFormats\.|^PluginFormatsEditorsOpen$|^vorlin-plugin-formats-test_NOT_BUILT$|^Lv2\.|^vorlin-lv2-description-test_NOT_BUILT$|^FactoryPresetsMeasure$'
        ;;
    tsan)
        dir=build-tsan
        flags="-fsanitize=thread"
        targets=(vorlin-tests)
        ;;
    *)
        echo "usage: tools/sanitize.sh asan|tsan [arguments for the test run]" >&2
        exit 2
        ;;
esac

# intercept_tls_get_addr=0: GCC 12's leak checker keeps following the dynamic
# thread-local block of a library that was unloaded again (the CLAP tests
# dlclose the plug-in) and crashes at exit; static thread-locals are still
# scanned.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:strict_string_checks=1:detect_odr_violation=2:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$supp/tsan.supp"

start=$SECONDS
# -g1 (line tables) keeps JUCE's objects small; the engine's own sources add
# full -g themselves.
cmake -S . -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags" "-DCMAKE_SHARED_LINKER_FLAGS=$flags" "-DCMAKE_MODULE_LINKER_FLAGS=$flags" \
    -DVORLIN_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$dir" -- -j"$jobs" "${targets[@]}"
built=$((SECONDS - start))

start=$SECONDS
status=0
if [ "$mode" = asan ]; then
    # A test program this run does not build must be left out by name, not
    # end the run as "Not Run".
    unbuilt=$(ctest --test-dir "$dir" -N | sed -n 's/^ *Test *#[0-9]*: \(.*_NOT_BUILT\)$/\1/p' | grep -Ev "$skipped" || true)
    if [ -n "$unbuilt" ]; then
        echo "tools/sanitize.sh: not built and not in the skip list: $unbuilt" >&2
        exit 2
    fi
    ctest --test-dir "$dir" --output-on-failure --timeout 1800 -E "$skipped" "$@" || status=$?
else
    # The suite's tests run with HOME in the build folder, as under CTest.
    mkdir -p "$dir/tests/home"
    HOME="$repo/$dir/tests/home" "$dir/tests/vorlin-tests" --gtest_filter='Concurrency*' "$@" || status=$?
fi
ran=$((SECONDS - start))

echo "$mode: configure and build ${built} s, tests ${ran} s, exit status $status"
exit $status
