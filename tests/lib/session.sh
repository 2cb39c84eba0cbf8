# Shared by the scripts that start programs on a virtual display: a scratch
# folder ($work), child processes ($pids) ended on exit, failure with the
# logs, Xvfb on a display it picks itself, a JACK server on a dummy clock
# (start_jack, stop_jack: tests/lib/jack.sh).
# Source it after `set -u`. The editor would ask the maker's server for a
# newer version: these runs stay off the network.
export VORLIN_NO_UPDATE_CHECK=1
work=$(mktemp -d)
pids=()

# Programs end before the servers they use, one at a time in the reverse
# order of starting, so a program still closing keeps its display and its
# JACK server; whatever has not ended after a few seconds is killed. The JACK
# server goes last, and is never killed while it can still end by itself
# (tests/lib/jack.sh).
session_cleanup() {
    local i p
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        p=${pids[i]}
        kill "$p" 2>/dev/null || continue
        for _ in $(seq 50); do kill -0 "$p" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$p" 2>/dev/null
    done
    stop_jack
    wait 2>/dev/null
    rm -rf "$work"
}
trap session_cleanup EXIT

fail() {
    echo "FAIL: $*"
    for f in "$work"/*.log; do [ -e "$f" ] && { echo "--- $f"; tail -n 30 "$f"; }; done
    exit 1
}

need() {
    for tool in "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed (tools/setup.sh installs it)"
    done
}

# Large enough for the editor at its full canvas (1544 by 944). Extra
# arguments go to Xvfb. Exports DISPLAY.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp "$@" 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
}

# start_standalone APP: the standalone program with HOME in $work, on the
# display and JACK server started before; sets app_pid and window once its
# window shows and its outputs are connected.
start_standalone() {
    mkdir -p "$work/home/.config"
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$1" >"$work/app.log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
    window=""
    for _ in $(seq 100); do
        kill -0 "$app_pid" 2>/dev/null || fail "the program exited early"
        window=$(xdotool search --name '^Vorlin V2$' 2>/dev/null | head -1)
        [ -n "$window" ] && jack_lsp -c 2>/dev/null | grep -q 'system:playback_1' && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window"
}

. "$(dirname "${BASH_SOURCE[0]}")/jack.sh"
