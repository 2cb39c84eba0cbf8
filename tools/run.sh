#!/usr/bin/env bash
# Installs what is missing, builds, and starts the instrument: the standalone
# program when a display is available, otherwise a headless demo render to
# vorlin-demo.wav.
set -euo pipefail
cd "$(dirname "$0")/.."

# No update check from a development run (VORLIN_NO_UPDATE_CHECK=0 allows it).
export VORLIN_NO_UPDATE_CHECK="${VORLIN_NO_UPDATE_CHECK:-1}"

bash tools/setup.sh

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    bash tools/build.sh vorlin-standalone
    exec ./build/bin/vorlin-standalone "$@"
fi

bash tools/build.sh vorlin-render
echo "No display found: rendering the demo phrase instead."
exec ./build/bin/vorlin-render -o vorlin-demo.wav "$@"
