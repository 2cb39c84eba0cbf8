#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."

# Nothing in the suite asks the maker's server for updates.
export VORLIN_NO_UPDATE_CHECK=1

bash tools/setup.sh
bash tools/build.sh
ctest --test-dir build --output-on-failure --timeout 600
