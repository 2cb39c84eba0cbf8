#!/usr/bin/env bash
# What the open editor costs. Starts the standalone program on a virtual
# display large enough for the full 1544 x 944 canvas, playing through a
# JACK server with a dummy backend (48 kHz, 1024-sample periods), and measures
# from /proc (CPU time in ns from schedstat):
#   idle       no note: the whole process (every thread, audio included);
#   24 voices  the computer keyboard's 24 keys held: the message thread;
# each over SECONDS (default 20) s, with the load average beside it (other
# work on the machine disturbs the figures: repeat when it is quieter), and
# the paints per second of each component in each phase
# (VORLIN_REPAINT_STATS). The budget: idle at most 0.8 % of one core,
# 24 voices at most 6 % of one core on the message thread.
#
# Each phase also splits the process by thread, with its wake-ups per
# second (context switches, which unlike CPU time hardly depend on the
# machine's load): the message thread (the editor), JUCE's timer thread
# (it wakes the message thread for every timer, the window's vertical-blank
# clock included), the real-time audio thread (one wake-up per JACK period)
# and the rest.
#
# Usage: tools/editor-cost.sh [--shots DIR] [--period FRAMES] [BUILD_DIR] [SECONDS]
#   --shots DIR      also saves the window with the notes sounding, in each
#                    of the three themes, as DIR/editor-<theme>.png
#   --period FRAMES  the JACK period (default 1024 at 48 kHz, the dummy
#                    server's own default); the audio thread's idle cost is
#                    mostly its wake-ups, four times as many at 256
#   --floor          first measures an empty JUCE window of the same size
#                    (build/bench/vorlin-empty-window): the framework's own
#                    idle cost on this display, beside which to read ours
# Needs Xvfb, jackd, xdotool, xwd and netpbm (tools/setup.sh installs them).
set -u
cd "$(dirname "$0")/.."

shots=""
period=1024
floor=""
while [ $# -gt 0 ]; do
    case "$1" in
        --shots) shots="$2"; shift 2 ;;
        --period) period="$2"; shift 2 ;;
        --floor) floor=1; shift ;;
        *) break ;;
    esac
done
build="${1:-build}"
seconds="${2:-20}"
app="$build/bin/vorlin-standalone"
[ -x "$app" ] || { echo "no $app: bash tools/build.sh vorlin-standalone"; exit 1; }
for tool in Xvfb jackd jack_lsp xdotool xwd xwdtopnm pnmtopng; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/setup.sh installs it)"; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
    [ -n "${display:-}" ] && [ -n "${held:-}" ] && DISPLAY="$display" xdotool keyup $held 2>/dev/null
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do jack_wait_gone "$p" 10 || kill -9 "$p" 2>/dev/null; done
    stop_jack
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -20 "$f"; done; exit 1; }
. "$(dirname "$0")/../tests/lib/jack.sh"

display=""
for n in $(seq 160 220); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
# -r: no key auto-repeat, so 24 held keys send 24 presses and nothing more.
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -r >"$work/xvfb.log" 2>&1 &
pids+=($!)
start_jack "vorlin-cost-$$" "$period"

loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
snapshot() { cp "$stats" "$1"; threads >"$1.threads"; }
snapshot_threads() { threads >"$1.threads"; }
# The time (s), then one line a thread: tid, CPU ns, context switches,
# scheduling policy (1: real-time FIFO), name. Shell built-ins only, so
# that taking it costs next to nothing.
threads() {
    local t ns sw key value line name
    echo "$EPOCHREALTIME"
    for t in /proc/"$pid"/task/*; do
        read -r ns _ 2>/dev/null <"$t/schedstat" || continue
        sw=0
        while read -r key value; do
            case "$key" in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) sw=$((sw + value)) ;; esac
        done <"$t/status"
        read -r line <"$t/stat"
        line=${line##*) }
        read -r name <"$t/comm"
        # shellcheck disable=SC2086
        set -- $line
        echo "${t##*/} $ns $sw ${39} ${name// /_}"
    done
}
# CPU (% of one core) between two snapshots: "all" for the whole process,
# "message" for the message thread; "split" prints each kind of thread with
# its wake-ups per second.
cpu() {
    awk -v pid="$pid" -v what="$3" '
        FNR == 1 { t[FILENAME] = $1; next }
        FILENAME == ARGV[1] { ns[$1] = $2; sw[$1] = $3; next }
        ($1 in ns) {
            kind = $1 == pid ? "message thread" : $5 == "JUCE_Timer" ? "JUCE timer thread" : $4 == 1 ? "audio thread" : "other threads"
            c[kind] += $2 - ns[$1]; w[kind] += $3 - sw[$1]; all += $2 - ns[$1]
        }
        END { dt = t[ARGV[2]] - t[ARGV[1]]; if (dt <= 0) dt = 1
              if (what == "all") printf "%.2f", all / 1e9 / dt * 100
              else if (what == "message") printf "%.2f", c["message thread"] / 1e9 / dt * 100
              else { n = split("message thread,JUCE timer thread,audio thread,other threads", k, ",")
                     for (i = 1; i <= n; ++i) printf "    %-22s %6.2f %%  %6.0f wake-ups/s\n", k[i], c[k[i]] / 1e9 / dt * 100, w[k[i]] / dt } }' \
        "$1.threads" "$2.threads"
}
# The framework alone: an empty window, measured like the instrument.
measure_floor() {
    local empty="$build/bench/vorlin-empty-window" l
    [ -x "$empty" ] || fail "no $empty: bash tools/build.sh vorlin-empty-window"
    HOME="$work/home" XDG_CONFIG_HOME="$work/config" DISPLAY="$display" "$empty" >"$work/empty.log" 2>&1 &
    pid=$!
    pids+=($pid)
    for _ in $(seq 100); do DISPLAY="$display" xdotool search --onlyvisible --name "Empty JUCE window" >/dev/null 2>&1 && break; sleep 0.2; done
    sleep 3
    l=$(loadavg)
    snapshot_threads "$work/f0"
    sleep "$seconds"
    snapshot_threads "$work/f1"
    echo "empty JUCE window, whole process: $(cpu "$work/f0" "$work/f1" all) % of one core over $seconds s  (no audio; load average $l)"
    cpu "$work/f0" "$work/f1" split
    kill "$pid"; wait "$pid" 2>/dev/null
}

mkdir -p "$work/home" "$work/config"
stats="$work/repaints.txt"
[ -n "$floor" ] && measure_floor
HOME="$work/home" XDG_CONFIG_HOME="$work/config" VORLIN_NO_UPDATE_CHECK=1 VORLIN_REPAINT_STATS="$stats" \
    DISPLAY="$display" "$app" >"$work/app.log" 2>&1 &
pid=$!
pids+=($pid)
export DISPLAY="$display"

window=""
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || fail "the program exited early"
    window=$(xdotool search --onlyvisible --name "Vorlin V2" 2>/dev/null | head -1)
    [ -n "$window" ] && [ -s "$stats" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no window"
sleep 3   # settle: first paints, JACK connections

# Paints per second of each component between two stats snapshots.
rates() {
    awk 'FNR == 1 { t[FILENAME] = $2; next }
         { name = substr($0, index($0, $3)) }
         FILENAME == ARGV[1] { p0[name] = $1; next }
         { order[++n] = name; p1[name] = $1 }
         END { dt = (t[ARGV[2]] - t[ARGV[1]]) / 1000; if (dt <= 0) dt = 1; none = ""
               for (i = 1; i <= n; ++i) { r = (p1[order[i]] - p0[order[i]]) / dt
                   if (r >= 0.05) printf "    %-22s %6.1f paints/s\n", order[i], r; else none = none " " order[i] }
               if (none != "") printf "    no paints:%s\n", none }' "$1" "$2"
}

keys="z s x d c v g b h n j m q 2 w 3 e r 5 t 6 y 7 u"
focus() { xdotool mousemove --window "$window" 760 30 click 1 2>/dev/null; xdotool windowfocus --sync "$window" 2>/dev/null; sleep 0.3; }
hold() { focus; xdotool keydown $keys; held="$keys"; sleep 1.5; }
release() { xdotool keyup $keys; held=""; sleep 1; }

measure_idle() {
    local l; l=$(loadavg)
    snapshot "$work/s0"
    sleep "$seconds"
    snapshot "$work/s1"
    echo "idle, no note, whole process:     $(cpu "$work/s0" "$work/s1" all) % of one core over $seconds s  (budget 0.8 %; load average $l; JACK period $period)"
    cpu "$work/s0" "$work/s1" split
    rates "$work/s0" "$work/s1"
}

measure_voices() {
    hold
    local l; l=$(loadavg)
    snapshot "$work/s2"
    sleep "$seconds"
    snapshot "$work/s3"
    echo "24 voices, message thread:        $(cpu "$work/s2" "$work/s3" message) % of one core over $seconds s  (budget 6 %; load average $l)"
    echo "24 voices, whole process:         $(cpu "$work/s2" "$work/s3" all) % (audio included)"
    cpu "$work/s2" "$work/s3" split
    rates "$work/s2" "$work/s3"
    release
}

measure_idle
measure_voices

if [ -n "$shots" ]; then
    mkdir -p "$shots"
    # The theme selector sits at canvas (W - 318, 8, 132, 24), below the
    # standalone window's 30-px options bar; its popup takes the arrow keys.
    # Dark Neon first, then Studio Light, then Slate Contrast.
    for theme in dark-neon studio-light slate-contrast; do
        if [ "$theme" != dark-neon ]; then
            xdotool mousemove --window "$window" $((1544 - 318 + 66)) $((30 + 20)) click 1; sleep 0.6
            xdotool key Down Return; sleep 0.8
        fi
        hold
        sleep 1
        xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$shots/editor-$theme.png"
        release
    done
    echo "screenshots in $shots"
fi
