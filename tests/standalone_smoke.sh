#!/usr/bin/env bash
# Starts the standalone program on a virtual display against a JACK server
# with a dummy backend, and checks that it stays up with its stereo output
# connected to the server's playback ports.
# Usage: standalone_smoke.sh path/to/vorlin-standalone
set -u
# The editor would ask the maker's server for a newer version; tests stay off the network.
export VORLIN_NO_UPDATE_CHECK=1

app="$1"
work=$(mktemp -d)
server="vorlin-smoke-$$"
pids=()

cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log; do echo "--- $f"; cat "$f"; done
    exit 1
}

for tool in Xvfb jackd jack_lsp; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (tools/setup.sh installs it)"
done

# A free display number.
display=""
for n in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"

Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)

export JACK_DEFAULT_SERVER="$server"
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start"

mkdir -p "$work/home"
HOME="$work/home" DISPLAY="$display" "$app" >"$work/app.log" 2>&1 &
app_pid=$!
pids+=($app_pid)

connected=""
for _ in $(seq 100); do
    kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
    ports=$(jack_lsp -c 2>/dev/null)
    if echo "$ports" | grep -A1 '^Vorlin V2:out_1$' | grep -q 'system:playback_1' \
        && echo "$ports" | grep -A1 '^Vorlin V2:out_2$' | grep -q 'system:playback_2'; then
        connected=yes
        break
    fi
    sleep 0.2
done
[ -n "$connected" ] || fail "the program's outputs never reached the JACK playback ports"

# Let it run a while against the server's clock.
sleep 3
kill -0 "$app_pid" 2>/dev/null || fail "the program exited while playing"
echo "standalone program up; outputs connected to JACK playback"
