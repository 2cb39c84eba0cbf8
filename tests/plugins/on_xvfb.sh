#!/usr/bin/env bash
# Runs a command on a fresh virtual X display large enough for the editor
# at its full canvas; its exit status is the command's.
# Usage: on_xvfb.sh command [arguments...]
set -u
# The editor would ask the maker's server for a newer version; tests stay off the network.
export VORLIN_NO_UPDATE_CHECK=1
command -v Xvfb >/dev/null || { echo "FAIL: Xvfb is not installed (tools/setup.sh installs it)"; exit 1; }

display=""
for n in $(seq 241 290); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "FAIL: no free X display"; exit 1; }

log=$(mktemp)
# -noreset: the atoms made below outlive their client.
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -noreset >"$log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait 2>/dev/null; rm -f "$log"' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

# A desktop session has these atoms; a bare Xvfb does not, and JUCE's
# hosting code in the test program asks for them without creating them
# (Xlib's default error handler then ends the program on the zero atom).
DISPLAY="$display" python3 - <<'PY'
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

DISPLAY="$display" "$@"
