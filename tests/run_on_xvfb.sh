#!/usr/bin/env bash
# Runs a command with DISPLAY on a virtual display of its own, for tests of
# windows (dialogs, menus) that JUCE lays out against a screen. Xvfb picks a
# free display number itself, so parallel runs do not collide.
# Usage: run_on_xvfb.sh command [arguments...]
set -u
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (tools/setup.sh installs it)"; exit 1; }

work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

DISPLAY=":$(head -n1 "$work/display")" "$@"
