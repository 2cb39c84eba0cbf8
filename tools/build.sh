#!/usr/bin/env bash
# Configures and builds everything (engine, standalone, tests, benchmarks)
# into ./build. Extra arguments go to ninja, e.g. a target name.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -- "$@"
