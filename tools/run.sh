#!/usr/bin/env bash
# Installs what is missing, builds, and starts the instrument: the standalone
# program when a display is available.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup.sh
bash tools/build.sh vorlin-standalone

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec ./build/bin/vorlin-standalone "$@"
fi

echo "No display found (DISPLAY is not set): the standalone program needs one."
echo "Headless rendering is not available yet; start this again from a desktop session."
exit 1
