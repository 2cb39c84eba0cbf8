#!/usr/bin/env bash
# Runs a command with DISPLAY on a fresh virtual X display of its own, large
# enough for the editor at its full canvas (1544 by 944), for tests of
# windows (dialogs, menus, plug-in editors). Xvfb picks a free display
# number itself, so parallel runs do not collide. The exit status is the
# command's.
# Usage: run_on_xvfb.sh command [arguments...]
set -u
# The editor would ask the maker's server for a newer version; tests stay off the network.
export VORLIN_NO_UPDATE_CHECK=1
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (tools/setup.sh installs it)"; exit 1; }

work=$(mktemp -d)
# -noreset: the atoms made below outlive their client.
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"

# A desktop session has these atoms; a bare Xvfb does not, and JUCE's
# hosting code asks for some of them without creating them (Xlib's default
# error handler then ends the program on the zero atom).
python3 - <<'PY'
import ctypes, ctypes.util
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
for name in ('WM_PROTOCOLS WM_DELETE_WINDOW WM_STATE WM_CHANGE_STATE WM_TAKE_FOCUS _MOTIF_WM_HINTS _NET_FRAME_EXTENTS '
             '_NET_WM_ALLOWED_ACTIONS _NET_WM_PING _NET_WM_STATE _NET_WM_STATE_FULLSCREEN _NET_WM_STATE_HIDDEN '
             '_NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_COMBO _NET_WM_WINDOW_TYPE_NORMAL _NET_WORKAREA _WIN_HINTS '
             'KWM_WIN_DECORATION _KDE_NET_WM_WINDOW_TYPE_OVERRIDE').split():
    x11.XInternAtom(display, name.encode(), 0)
x11.XCloseDisplay(display)
PY

"$@"
