#!/usr/bin/env bash
# Instructions per engine block of the whole-engine benchmarks, counted by
# callgrind: unlike timings, the count does not depend on what else the
# machine is running.
#
#   tools/count-instructions.sh [benchmark filter] [vorlin-bench path]
#
# The default filter is '^(heldNotes/24|fullPolyphonyRing|fullPolyphonyFm)/'.
# Only the benchmark loop's blocks are counted (Engine::block), not the
# set-up; each benchmark runs 100 blocks (0.53 s of sound) from its note
# start, so two builds compare block for block.
set -euo pipefail
cd "$(dirname "$0")/.."

filter="${1:-^(heldNotes/24|fullPolyphonyRing|fullPolyphonyFm)/}"
bench="${2:-build/bench/vorlin-bench}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export VORLIN_BENCH_BLOCKS=100 # names then end in "/iterations:100"
names=$("$bench" --benchmark_list_tests=true --benchmark_filter="$filter")
for name in $names; do
    out="$work/callgrind.out"
    valgrind --tool=callgrind --callgrind-out-file="$out" --collect-atstart=no \
        --toggle-collect='(anonymous namespace)::Engine::block()' \
        "$bench" --benchmark_filter="^${name}\$" >/dev/null 2>&1
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    # The caller lines of processBlock: "< ...Engine::block() (100x) [...]".
    calls=$(callgrind_annotate --inclusive=yes --tree=caller "$out" 2>/dev/null \
        | sed -n 's/.*< .*Engine::block() (\([0-9,]*\)x).*/\1/p' | tr -d , | awk '{ c += $1 } END { print c + 0 }')
    if [ "$calls" -gt 0 ]; then
        echo "$name: $((total / calls)) instructions per block ($calls blocks)"
    else
        echo "$name: no blocks counted" >&2
    fi
done
