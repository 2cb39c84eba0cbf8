#!/usr/bin/env bash
# The soak test for a given time: random presets, parameter sets, notes, bends
# and the mod wheel at 22.05-192 kHz and blocks of 1-4096 samples, round after
# round, each checked for finite output below full scale with the limiter on,
# no allocation while rendering, and every voice free after the release.
# Prints the figures (rounds, presets, parameter sets, notes, samples, peak).
#
#   tools/soak.sh [minutes]              default 10, in ./build (tools/build.sh)
#   SOAK_BUILD=build-asan tools/soak.sh  in another, already configured build
#                                        folder, e.g. the sanitizer build
#   VORLIN_SOAK_SEED=n tools/soak.sh     another random stream
#
# A failure names its seed and round; VORLIN_SOAK_SEED=seed
# VORLIN_SOAK_ROUNDS=round+1 tools/soak.sh 0 repeats it.
set -euo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-10}"
build="${SOAK_BUILD:-build}"

# JOBS, when set, limits the build's parallelism.
if [ "$build" = build ]; then
    bash tools/build.sh ${JOBS:+-j"$JOBS"} vorlin-tests
else
    cmake --build "$build" -- ${JOBS:+-j"$JOBS"} vorlin-tests
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" VORLIN_SOAK_MINUTES="$minutes" "$build/tests/vorlin-tests" --gtest_filter='Soak.*'
