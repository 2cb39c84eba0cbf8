#!/usr/bin/env bash
# Starts the standalone program on a virtual display against a JACK server
# with a dummy backend, and checks that it stays up with its stereo output
# connected to the server's playback ports.
# Usage: standalone_smoke.sh path/to/vorlin-standalone
set -u
. "$(dirname "$0")/lib/session.sh"

app="$1"
need Xvfb jackd jack_lsp
start_xvfb
start_jack "vorlin-smoke-$$" 256

mkdir -p "$work/home"
HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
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
