# JACK dummy servers that leave the machine as they found it. Sourced by
# tests/lib/session.sh and tools/editor-cost.sh; needs $work (a scratch
# folder) and a fail function.
#
# JACK 2 keeps eight server slots for the whole machine in
# /dev/shm/jack-shm-registry. A server that ends on SIGTERM frees its slot;
# a killed one keeps it until a server of the same name starts again. So a
# server is stopped with SIGTERM and given time to end, and a slot that a
# killed server of ours left is reclaimed the way JACK does it: by starting a
# server of that name and stopping it properly.

# Servers our scripts start are named "vorlin-<purpose>-<pid>"; only slots
# with this prefix are ever reclaimed.
jack_prefix=vorlin-
jack_registry="$(dirname "${BASH_SOURCE[0]}")/jack_registry.py"
# Client timeout of our servers, ms. A generous one: on a busy machine a late
# block must not get a program thrown out of the graph.
jack_client_timeout=10000
# A client that hangs on to the server can hold its shutdown for one client
# timeout per client; beyond that it is stuck.
jack_stop_seconds=$((3 * jack_client_timeout / 1000))

# No libjack client of ours may start a server behind our back (from
# ~/.jackdrc, under a name nobody stops).
export JACK_NO_START_SERVER=1
export JACK_NO_AUDIO_RESERVATION=1

# jack_wait_gone PID SECONDS: 0 once the process has ended (reaped if it is
# our child), 1 if it is still there after SECONDS.
jack_wait_gone() {
    local pid=$1 tenths=$(($2 * 10)) i
    for ((i = 0; i < tenths; i++)); do
        kill -0 "$pid" 2>/dev/null || { wait "$pid" 2>/dev/null; return 0; }
        sleep 0.1
    done
    return 1
}

# jack_reclaim NAME: frees the slot a dead server named NAME left.
jack_reclaim() {
    local name=$1 pid until=$((SECONDS + 20))
    jackd -n "$name" -t "$jack_client_timeout" -d dummy -r 48000 -p 1024 >"$work/jackd-reclaim.log" 2>&1 &
    pid=$!
    while ((SECONDS < until)); do
        python3 "$jack_registry" --prefix "$name" | grep -q "^$pid alive $name\$" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null
    jack_wait_gone "$pid" "$jack_stop_seconds" || { kill -9 "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; return 1; }
}

# jack_remove_files NAME: the semaphores and segments a killed server named
# NAME and its clients left in /dev/shm ("jack_sem.<uid>_NAME_<client>",
# "jack_NAME_<n>_<n>"). Our names hold no "_", so the match is exact.
jack_remove_files() {
    local f
    for f in /dev/shm/jack_sem.*_"$1"_* /dev/shm/jack_"$1"_*; do
        [ -O "$f" ] && rm -f -- "$f"
    done
    return 0
}

# jack_sweep: reclaims every slot of ours whose server no longer runs, left
# by a run that was killed, and removes the files such servers left. Other
# programs' slots and files are never touched.
jack_sweep() {
    local pid state name f live
    python3 "$jack_registry" --dead --prefix "$jack_prefix" | while read -r pid state name; do
        [ "$state" = dead ] || continue
        echo "reclaiming the JACK registry slot of dead server $name (pid $pid)"
        jack_reclaim "$name" || echo "could not reclaim $name"
    done
    live=" $(python3 "$jack_registry" --prefix "$jack_prefix" | awk '$2 == "alive" { printf "%s ", $3 }')"
    for f in /dev/shm/jack_sem.*_"$jack_prefix"* /dev/shm/jack_"$jack_prefix"*; do
        [ -O "$f" ] || continue
        name=${f#/dev/shm/jack_}
        name=${name#sem.*_}
        name=${name%%_*}
        case "$live" in *" $name "*) continue ;; esac
        echo "removing $f, left by JACK server $name that no longer runs"
        rm -f -- "$f"
    done
}

# start_jack NAME PERIOD: a dummy-clock server; exports JACK_DEFAULT_SERVER
# and sets jack_pid and jack_name. A server that cannot start fails the
# caller with JACK's own words.
start_jack() {
    jack_sweep
    jack_name=$1
    jackd -n "$jack_name" -t "$jack_client_timeout" -d dummy -r 48000 -p "$2" >"$work/jackd.log" 2>&1 &
    jack_pid=$!
    export JACK_DEFAULT_SERVER="$jack_name"
    local until=$((SECONDS + 20))
    while ((SECONDS < until)); do
        kill -0 "$jack_pid" 2>/dev/null || break
        jack_lsp >/dev/null 2>&1 && return 0
        sleep 0.2
    done
    local why
    why=$(grep -v '^\(jackdmp\|Copyright\|JACK server starting\|This is free\|under certain\|jackdmp comes\)' "$work/jackd.log" | tail -n 5)
    stop_jack
    fail "the JACK server $jack_name did not start: ${why:-no message}"
}

# stop_jack: SIGTERM, then time to finish; a server stuck past that is killed
# and its slot reclaimed.
stop_jack() {
    [ -n "${jack_pid:-}" ] || return 0
    local pid=$jack_pid
    jack_pid=""
    kill -TERM "$pid" 2>/dev/null
    jack_wait_gone "$pid" "$jack_stop_seconds" && return 0
    echo "JACK server $jack_name still running ${jack_stop_seconds} s after SIGTERM: killed, slot reclaimed"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    jack_reclaim "$jack_name"
    jack_remove_files "$jack_name"
}
