#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan) into
# ./build-fuzz and runs each for a while.
#
#   tools/fuzz.sh [state|preset|midi|clap-state|state-xml|midi-file|scala|skin|all] [seconds per target, default 60]
#
# state-xml, midi-file, scala and skin drive the readers alone (no processor per
# input) and run millions of inputs where the others run thousands.
#
# Each run starts from the kept inputs (tests/fuzz/corpus/<target> and
# tests/fuzz/regressions/<target>); what it adds goes to build-fuzz/corpus/<target>,
# crashing inputs to build-fuzz/findings/<target>/. Keep a crash as a test by
# copying it to tests/fuzz/regressions/<target>/ once the fault is fixed.
# Exits non-zero when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

all=(state preset midi clap-state state-xml midi-file scala skin)
which=${1:-all}
seconds=${2:-60}
case "$which" in
    all) targets=("${all[@]}") ;;
    state|preset|midi|clap-state|state-xml|midi-file|scala|skin) targets=("$which") ;;
    *) echo "usage: $0 [${all[*]// /|}|all] [seconds]" >&2; exit 2 ;;
esac

bash tools/setup.sh
start=$SECONDS
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORLIN_BUILD_FUZZERS=ON -DVORLIN_BUILD_TESTS=OFF -DVORLIN_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz --target "${targets[@]/#/fuzz-}" -- -j "$(nproc)"
echo "configure and build: $((SECONDS - start)) s"

status=0
summary=()
for t in "${targets[@]}"; do
    corpus=build-fuzz/corpus/$t
    findings=build-fuzz/findings/$t
    log=build-fuzz/fuzz-$t.log
    mkdir -p "$corpus" "$findings" "tests/fuzz/regressions/$t"
    extra=() # the target's own options
    case "$t" in
        midi|midi-file|scala) ;;
        skin) extra=(-dict=tests/fuzz/json.dict) ;;
        *) extra=(-dict=tests/fuzz/xml.dict) ;;
    esac
    # Short text: the kept deep-nesting inputs (60 KB) would otherwise set
    # the length and slow every run down (cut to 4 KB they are still far
    # too deep); the grammar needs no more.
    if [ "$t" = state-xml ]; then extra+=(-max_len=4096); fi
    # Temporary files and the scratch home stay in the build folder (a run
    # ended by a finding or a timeout leaves its scratch home behind), one
    # folder per target so that two targets can run side by side.
    export TMPDIR=$PWD/build-fuzz/tmp/$t
    rm -rf "$TMPDIR"
    mkdir -p "$TMPDIR"
    marker=build-fuzz/.fuzz-$t-started
    touch "$marker"
    echo "== fuzz-$t for ${seconds}s"
    # The first folder takes the new inputs; the kept ones are only read.
    # Leaks are checked once, at the end: JUCE's realloc-to-zero makes every
    # input look like a leak candidate, and checking each costs most of
    # the run.
    set +e
    "build-fuzz/bin/fuzz-$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$findings/" "${extra[@]}" \
        "$corpus" "tests/fuzz/corpus/$t" "tests/fuzz/regressions/$t" > "$log" 2>&1
    rc=$?
    set -e
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
    found=$(find "$findings" -type f -newer "$marker" | wc -l)
    if [ "$rc" -ne 0 ] || [ "$found" -gt 0 ]; then
        status=1
        grep -E '==vorlin-fuzz==|ERROR: |SUMMARY: |runtime error:' "$log" | head -n 5 || true
    fi
    summary+=("fuzz-$t: ${runs:-?} executions (${rate:-?}/s), corpus $(find "$corpus" -type f | wc -l) files, findings $found, exit $rc (log $log)")
done

printf '%s\n' "${summary[@]}"
exit "$status"
