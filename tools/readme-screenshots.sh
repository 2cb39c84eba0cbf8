#!/usr/bin/env bash
# Makes every screenshot the README shows, from the built standalone, into
# docs/: the three themes, the preset menu, the smallest window (the editor
# walkthrough's real X events) and 24 notes sounding in each theme (the
# editor cost script's playing phase). Half size, as the README shows them;
# the smallest window at its own size.
#
# Usage: tools/readme-screenshots.sh [BUILD_DIR]
# Needs what tools/editor-walkthrough.py and tools/editor-cost.sh need
# (tools/setup.sh installs it all).
set -eu
cd "$(dirname "$0")/.."
build="${1:-build}"
app="$build/bin/vorlin-standalone"
[ -x "$app" ] || { echo "no $app: bash tools/build.sh VorlinV2_Standalone"; exit 1; }
command -v pamscale >/dev/null || { echo "netpbm is not installed (tools/setup.sh installs it)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 tools/editor-walkthrough.py "$app" --out "$work/walk" --screens
bash tools/editor-cost.sh --shots "$work/playing" "$build" 3

half() { pngtopnm "$1" | pamscale -width 776 | pnmtopng >"$2"; }
half "$work/walk/01-start.png" docs/editor-dark-neon.png
half "$work/walk/13-1-studio-light.png" docs/editor-studio-light.png
half "$work/walk/14-2-slate-contrast-menu-window.png" docs/editor-slate-contrast-menu.png
cp "$work/walk/19-minimum-size.png" docs/editor-minimum-size.png
for theme in dark-neon studio-light slate-contrast; do
    half "$work/playing/editor-$theme.png" "docs/editor-playing-$theme.png"
done
ls -l docs/*.png
