#!/usr/bin/env bash
# The standalone program quits cleanly with its editor open: the window is
# closed as a window manager closes it (WM_DELETE_WINDOW), the program ends
# with status 0 within a few seconds, reports no leak, and leaves JUCE's
# settings file with the sound and the window position written.
# Usage: standalone_quit_check.sh path/to/vorlin-standalone
set -u
. "$(dirname "$0")/../lib/session.sh"
unset XDG_CONFIG_HOME

app="$1"
need Xvfb xdotool python3
start_xvfb -noreset

# A desktop session has the window-manager atoms; JUCE recognises a close
# request only by them (it looks them up, it does not create them).
python3 - <<'PY' || fail "could not create the window-manager atoms"
import ctypes, ctypes.util
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
d = x11.XOpenDisplay(None)
for name in (b'WM_PROTOCOLS', b'WM_DELETE_WINDOW', b'WM_TAKE_FOCUS', b'_NET_WM_PING', b'WM_STATE', b'WM_CHANGE_STATE'):
    x11.XInternAtom(d, name, 0)
x11.XCloseDisplay(d)
PY

home="$work/home"
mkdir -p "$home"
settings="$home/.config/Vorlin V2.settings"
HOME="$home" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

window=""
for _ in $(seq 150); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
    window=$(xdotool search --onlyvisible --name '^Vorlin V2$' 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "the program's window never appeared"
# Let the editor run a while (displays, timer) before closing.
sleep 2
kill -0 "$app_pid" 2>/dev/null || fail "the program exited while its editor was open"
if [ -e "$settings" ] && grep -q 'filterState' "$settings"; then
    fail "the sound was in the settings file before quitting: the check would prove nothing"
fi

# What a window manager sends when the user closes the window.
WINDOW="$window" python3 - <<'PY' || fail "could not send the close request"
import ctypes, ctypes.util, os
x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library('X11'))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
x11.XFlush.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 12)]

x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(ClientMessage)]
d = x11.XOpenDisplay(None)
window = int(os.environ['WINDOW'])
event = ClientMessage()
event.type = 33  # ClientMessage
event.window = window
event.message_type = x11.XInternAtom(d, b'WM_PROTOCOLS', 1)
event.format = 32
event.data[0] = x11.XInternAtom(d, b'WM_DELETE_WINDOW', 1)
event.data[1] = 0  # CurrentTime
assert event.message_type != 0 and event.data[0] != 0
x11.XSendEvent(d, window, 0, 0, ctypes.byref(event))
x11.XFlush(d)
x11.XCloseDisplay(d)
PY

status=""
for _ in $(seq 100); do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        status=$?
        break
    fi
    sleep 0.2
done
[ -n "$status" ] || fail "the program did not quit within 20 s of the close request"
[ "$status" -eq 0 ] || fail "the program quit with status $status"
if grep -Eq 'Leaked objects|LeakSanitizer|AddressSanitizer' "$work/app.log"; then
    fail "a leak or memory error was reported"
fi
[ -e "$settings" ] || fail "no settings file was written"
grep -q 'filterState' "$settings" || fail "the sound was not written to the settings file"
grep -q 'windowX' "$settings" || fail "the window position was not written to the settings file"
echo "standalone quit cleanly with its editor open; settings written"
