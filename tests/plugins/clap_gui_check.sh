#!/usr/bin/env bash
# Runs the CLAP editor check on a virtual X display.
# Usage: clap_gui_check.sh path/to/vorlin-clap-gui-check path/to/plugin.clap
set -u
# The editor would ask the maker's server for a newer version; tests stay off the network.
export VORLIN_NO_UPDATE_CHECK=1

check="$1"
plugin="$2"
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (tools/setup.sh installs it)"; exit 1; }

display=""
for n in $(seq 141 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "FAIL: no free X display"; exit 1; }

log=$(mktemp)
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

DISPLAY="$display" "$check" "$plugin"
