#!/usr/bin/env bash
# Configures and builds everything (engine, standalone, tests, benchmarks)
# into ./build. Extra arguments go to ninja, e.g. a target name.
set -euo pipefail
cd "$(dirname "$0")/.."

# ccache, where installed, serves JUCE's modules and unchanged sources to
# every clone and worktree: paths below the checkout are hashed relative to it.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build build -- "$@"
