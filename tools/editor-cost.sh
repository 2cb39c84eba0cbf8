#!/usr/bin/env bash
# What the open editor costs. Starts the standalone program on a virtual
# display large enough for the full 1544 x 944 canvas, playing through a
# JACK server with a dummy backend (48 kHz, 256-sample blocks), and measures
# from /proc (CPU time in ns from schedstat):
#   idle       no note: the whole process (every thread, audio included);
#   24 voices  the computer keyboard's 24 keys held: the message thread;
# each over SECONDS (default 20) s, with the load average beside it (other
# work on the machine disturbs the figures: repeat when it is quieter), and
# the paints per second of each component in each phase
# (VORLIN_REPAINT_STATS). The budget: idle at most 0.8 % of one core,
# 24 voices at most 6 % of one core on the message thread.
#
# Usage: tools/editor-cost.sh [--shots DIR] [BUILD_DIR] [SECONDS]
#   --shots DIR  also saves the window with the notes sounding, in each of
#                the three themes, as DIR/editor-<theme>.png
# Needs Xvfb, jackd, xdotool, xwd and netpbm (tools/setup.sh installs them).
set -u
cd "$(dirname "$0")/.."

shots=""
if [ "${1:-}" = "--shots" ]; then shots="$2"; shift 2; fi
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
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -20 "$f"; done; exit 1; }

display=""
for n in $(seq 160 220); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || fail "no free X display"
# -r: no key auto-repeat, so 24 held keys send 24 presses and nothing more.
Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp -r >"$work/xvfb.log" 2>&1 &
pids+=($!)
server="vorlin-cost-$$"
JACK_NO_AUDIO_RESERVATION=1 jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
pids+=($!)
export JACK_DEFAULT_SERVER="$server"
for _ in $(seq 50); do jack_lsp >/dev/null 2>&1 && break; sleep 0.2; done
jack_lsp >/dev/null 2>&1 || fail "the JACK server did not start"

mkdir -p "$work/home" "$work/config"
stats="$work/repaints.txt"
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

# CPU time in ns: the whole process (its threads now), or one thread.
process_ns() { cat /proc/"$pid"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'; }
thread_ns() { awk '{ print $1 }' /proc/"$pid"/task/"$1"/schedstat; }
loadavg() { cut -d' ' -f1-3 /proc/loadavg; }
percent() { awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { printf "%.2f", (b - a) / 1e9 / t * 100 }'; }
snapshot() { cp "$stats" "$1"; }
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
    snapshot "$work/s0"
    local a b l; a=$(process_ns); l=$(loadavg)
    sleep "$seconds"
    b=$(process_ns); snapshot "$work/s1"
    echo "idle, no note, whole process:     $(percent "$a" "$b" "$seconds") % of one core over $seconds s  (budget 0.8 %; load average $l)"
    rates "$work/s0" "$work/s1"
}

measure_voices() {
    hold
    snapshot "$work/s2"
    local a b pa pb l; a=$(thread_ns "$pid"); pa=$(process_ns); l=$(loadavg)
    sleep "$seconds"
    b=$(thread_ns "$pid"); pb=$(process_ns); snapshot "$work/s3"
    echo "24 voices, message thread:        $(percent "$a" "$b" "$seconds") % of one core over $seconds s  (budget 6 %; load average $l)"
    echo "24 voices, whole process:         $(percent "$pa" "$pb" "$seconds") % (audio included)"
    rates "$work/s2" "$work/s3"
    release
}

measure_idle
measure_voices

if [ -n "$shots" ]; then
    mkdir -p "$shots"
    # The theme selector sits at canvas (W - 318, 8, 132, 24); its popup takes
    # the arrow keys. Dark Neon first, then Studio Light, then Slate Contrast.
    for theme in dark-neon studio-light slate-contrast; do
        if [ "$theme" != dark-neon ]; then
            xdotool mousemove --window "$window" $((1544 - 318 + 66)) 20 click 1; sleep 0.6
            xdotool key Down Return; sleep 0.8
        fi
        hold
        sleep 1
        xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng >"$shots/editor-$theme.png"
        release
    done
    echo "screenshots in $shots"
fi
