#!/usr/bin/env bash
# The JACK-using tests, run four times in a row, leave JACK's machine-wide
# server registry as they found it. Also: a slot that a killed server of ours
# left behind is reclaimed by the next start, another program's is left
# alone, and a server stuck in its shutdown is killed and its slot reclaimed.
# Usage: jack_repeat_check.sh path/to/vorlin-standalone
set -u
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib/session.sh"

app="$1"
need jackd jack_lsp python3
registry() { python3 "$here/lib/jack_registry.py" "$@"; }
slots() { registry | wc -l; }
# Slots a run could have leaked: dead servers, and servers of the rounds
# still registered. Live servers of other programs (another suite on the
# machine) are not ours to count.
leaks() { registry | awk '$2 == "dead" || $3 ~ /^vorlin-(smoke|keys)-/' | wc -l; }
has_slot() { registry | grep -q " $1\$"; }
# Files in /dev/shm of our servers that no longer run (a server of another
# run on the machine may be alive and keep its own).
our_files() {
    local live f name
    live=" $(registry | awk '$2 == "alive" { printf "%s ", $3 }')"
    find /dev/shm -maxdepth 1 -name "jack*_vorlin-*" | sort | while read -r f; do
        name=${f#/dev/shm/jack_}
        name=${name#sem.*_}
        name=${name%%_*}
        case "$live" in *" $name "*) ;; *) echo "$f" ;; esac
    done
}

# plant_dead NAME: a server killed as a crashed run would leave it.
plant_dead() {
    jackd -n "$1" -d dummy -r 48000 -p 1024 >"$work/plant.log" 2>&1 &
    local pid=$! until=$((SECONDS + 20))
    while ((SECONDS < until)); do has_slot "$1" && break; sleep 0.1; done
    kill -9 "$pid"
    wait "$pid" 2>/dev/null
    registry --dead | grep -q " $1\$" || fail "could not plant a dead server $1"
}

jack_sweep >/dev/null
files_before=$(our_files)
ours="vorlin-leftover-$$"
theirs="someone-else-$$"
# Files a killed server and its client leave: ours go, another's stay.
our_sem="/dev/shm/jack_sem.$(id -u)_vorlin-gone-$$_Vorlin V2"
their_sem="/dev/shm/jack_sem.$(id -u)_${theirs}_client"
touch "$our_sem" "$their_sem"
# The planted slot and file of "another program" are ours to give back,
# pass or fail.
trap 'rm -f "$our_sem" "$their_sem"; jack_reclaim "$theirs" >/dev/null 2>&1; session_cleanup' EXIT
plant_dead "$theirs"
before=$(leaks)
plant_dead "$ours"

# A server that ignores SIGTERM is killed after the wait, and its slot freed.
start_jack "vorlin-stuck-$$" 1024
has_slot "$ours" && fail "starting a server did not reclaim the slot left by $ours"
has_slot "$theirs" || fail "another program's slot was touched"
[ -e "$our_sem" ] && fail "starting a server left the file of a gone server of ours: $our_sem"
[ -e "$their_sem" ] || fail "another program's file was removed"
kill -STOP "$jack_pid"
saved=$jack_stop_seconds
jack_stop_seconds=2
stop_jack >"$work/stuck.log"
jack_stop_seconds=$saved
grep -q "killed, slot reclaimed" "$work/stuck.log" || fail "the stuck server was not killed"
has_slot "vorlin-stuck-$$" && fail "the stuck server's slot is still taken"

for round in 1 2 3 4; do
    for check in standalone_smoke editor_keys_check; do
        "$here/$check.sh" "$app" >"$work/$check-$round.log" 2>&1 \
            || fail "round $round: $check.sh: $(grep -m1 '^FAIL' "$work/$check-$round.log")"
    done
    now=$(leaks)
    [ "$now" -eq "$before" ] || { registry; fail "round $round: $now registry slots dead or left by the rounds, $before before"; }
    echo "round $round: both passed, $now registry slots dead or left as before"
done

[ "$(our_files)" = "$files_before" ] || fail "files of our servers left in /dev/shm: $(our_files)"

jack_reclaim "$theirs"
has_slot "$theirs" && fail "could not give back the planted slot"
echo "JACK registry: $(slots) slots taken at the end"
