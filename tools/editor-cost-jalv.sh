#!/usr/bin/env bash
# What the LV2 editor costs while idle in jalv.gtk3, beside other plug-ins'
# editors in the same run. Starts a JACK server with a dummy backend (48 kHz,
# 256-frame periods unless --period), a virtual display, then one jalv.gtk3
# with our LV2 plug-in and one with each peer (Calf Organ unless --peer),
# and measures every thread of every jalv from /proc, all processes over the
# same intervals: CPU time (schedstat, ns) and wake-ups (voluntary plus
# involuntary context switches, which unlike CPU time hardly depend on the
# machine's load). The intervals come in ROUNDS rounds of SECONDS s; within a
# round the processes are read back to back, in turn first and last, so no
# process is favoured by the order. Each thread is printed with its name, the
# whole-run figure and the lowest and highest round; the jalv GUI thread (the
# process's main thread) is where both editors run.
#
# Nothing is played, no window is touched: this is the idle cost. Our editor
# also writes its paints per second (VORLIN_REPAINT_STATS). Each jalv's "UI:"
# line says which editor it shows: "None" is jalv's own list of controls
# (Calf's GTK 2 editors cannot be embedded in jalv.gtk3). An X11 editor of
# another maker, e.g. --peer http://synthv1.sourceforge.net/lv2, shows what
# jalv and GTK cost any embedded editor.
#
# Usage: tools/editor-cost-jalv.sh [--period FRAMES] [--peer URI]... [--rate HZ]
#                                  [BUNDLE] [ROUNDS] [SECONDS]
#   BUNDLE    our LV2 bundle (default: the Release build's, in ./build)
#   ROUNDS    default 6; SECONDS per round, default 5
#   --peer    a peer plug-in's URI, instead of Calf Organ (repeatable)
#   --rate    jalv's UI update frequency (-r), by default jalv's own choice
# Needs jalv, Xvfb, jackd2, xdotool and the peers (tools/setup.sh installs
# jalv and calf-plugins).
set -u
cd "$(dirname "$0")/.."

period=256
peers=()
rate=""
while [ $# -gt 0 ]; do
    case "$1" in
        --period) period="$2"; shift 2 ;;
        --peer) peers+=("$2"); shift 2 ;;
        --rate) rate="$2"; shift 2 ;;
        *) break ;;
    esac
done
[ ${#peers[@]} -gt 0 ] || peers=(http://calf.sourceforge.net/plugins/Organ)
bundle="${1:-build/hosting/VorlinV2_artefacts/Release/LV2/Vorlin V2.lv2}"
rounds="${2:-6}"
seconds="${3:-5}"

[ -f "$bundle/manifest.ttl" ] || { echo "no LV2 bundle at $bundle: bash tools/build.sh VorlinV2_LV2"; exit 1; }
bundle=$(cd "$bundle" && pwd)
uri=$(grep -B1 '^[[:space:]]*a lv2:Plugin' "$bundle/manifest.ttl" | sed -n 's/^<\([^>]*\)>[[:space:]]*$/\1/p' | head -n1)
[ -n "$uri" ] || { echo "no plug-in URI in $bundle/manifest.ttl"; exit 1; }

. tests/lib/session.sh
need jalv.gtk3 Xvfb jackd jack_lsp xdotool
start_xvfb
start_jack "vorlin-jcost-$$" "$period"

mkdir -p "$work/lv2" "$work/home" "$work/config"
ln -s "$bundle" "$work/lv2/"
stats="$work/repaints.txt"
ratearg=()
[ -n "$rate" ] && ratearg=(-r "$rate")

# start_jalv LABEL URI [ENV...]: one jalv.gtk3, its pid appended to jalvs.
labels=()
jalvs=()
start_jalv() {
    local label=$1 plugin=$2 n=${#jalvs[@]}
    shift 2
    env HOME="$work/home" XDG_CONFIG_HOME="$work/config" "$@" \
        jalv.gtk3 "${ratearg[@]}" --jack-name "cost$n" "$plugin" >"$work/jalv$n.log" 2>&1 &
    pids+=($!)
    jalvs+=($!)
    labels+=("$label")
}
# Only our bundle on our jalv's LV2 path; the peers see the system's.
start_jalv "Vorlin V2" "$uri" LV2_PATH="$work/lv2" VORLIN_REPAINT_STATS="$stats"
for p in "${peers[@]}"; do start_jalv "${p##*/}" "$p"; done

# Every jalv shows a window; without a window manager they would all sit at
# the origin, one covering the others, so each goes beside the last.
x=0
for i in "${!jalvs[@]}"; do
    window=""
    for _ in $(seq 150); do
        kill -0 "${jalvs[i]}" 2>/dev/null || fail "jalv for ${labels[i]} exited early"
        window=$(xdotool search --onlyvisible --pid "${jalvs[i]}" 2>/dev/null | head -n1)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window from jalv for ${labels[i]}"
    sleep 1   # its final size: an embedded editor grows the window
    read -r width height < <(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
    xdotool windowmove "$window" "$x" 0
    # jalv titles its window with the plug-in's name.
    name=$(xdotool getwindowname "$window" 2>/dev/null)
    [ -n "$name" ] && labels[i]=$name
    echo "${labels[i]}: jalv pid ${jalvs[i]}, window ${width}x${height} at $x,0; $(grep -m1 -i 'UI:\|ui type\|selected ui' "$work/jalv$i.log" || true)"
    x=$((x + ${width:-0}))
done
sleep 5   # settle: first paints, JACK connections, the editor's pace slows

# threads PID: the time (s), then one line a thread: tid, CPU ns, context
# switches, scheduling policy (1, 2: real time), name. Shell built-ins only,
# so taking it costs next to nothing.
threads() {
    local t ns sw key value name line
    echo "$EPOCHREALTIME"
    for t in /proc/"$1"/task/*; do
        read -r ns _ 2>/dev/null <"$t/schedstat" || continue
        sw=0
        while read -r key value; do
            case "$key" in voluntary_ctxt_switches: | nonvoluntary_ctxt_switches:) sw=$((sw + value)) ;; esac
        done <"$t/status"
        read -r line <"$t/stat"
        line=${line##*) }
        # shellcheck disable=SC2086
        set -- $line
        read -r name <"$t/comm"
        echo "${t##*/} $ns $sw ${39} ${name// /_}"
    done
}
snapshot() {
    local r=$1 i n=${#jalvs[@]} k
    for ((k = 0; k < n; k++)); do
        # Round r reads the processes in turn from another one first.
        i=$(((k + r) % n))
        threads "${jalvs[i]}" >"$work/t$i.$r"
    done
}

load=$(cut -d' ' -f1-3 /proc/loadavg)
cp "$stats" "$work/paints.0" 2>/dev/null
snapshot 0
for r in $(seq "$rounds"); do
    sleep "$seconds"
    snapshot "$r"
done
cp "$stats" "$work/paints.1" 2>/dev/null

echo
echo "idle in jalv.gtk3, JACK dummy at 48 kHz, period $period; $rounds rounds of $seconds s; load average at the start $load"
for i in "${!jalvs[@]}"; do
    echo
    echo "${labels[i]} (pid ${jalvs[i]})"
    files=()
    for r in $(seq 0 "$rounds"); do files+=("$work/t$i.$r"); done
    awk -v pid="${jalvs[i]}" -v rounds="$rounds" '
        FNR == 1 { r = nfiles++; time[r] = $1; next }
        { ns[r, $1] = $2; sw[r, $1] = $3
          if (!($1 in name)) { order[++n] = $1; name[$1] = $5 ($1 == pid ? " (GUI)" : $4 == 1 || $4 == 2 ? " (audio)" : "") } }
        function pct(a, b, t) { return (ns[b, t] - ns[a, t]) / 1e9 / (time[b] - time[a]) * 100 }
        function wps(a, b, t) { return (sw[b, t] - sw[a, t]) / (time[b] - time[a]) }
        END {
            printf "  %-7s %-18s %8s %15s %11s %15s\n", "tid", "thread", "CPU %", "rounds", "wake-ups/s", "rounds"
            for (k = 1; k <= n; ++k) {
                t = order[k]
                # A thread that came or went during the run: whole rounds only.
                first = -1; last = -1
                for (r = 0; r <= rounds; ++r) if ((r, t) in ns) { if (first < 0) first = r; last = r }
                if (last - first < 1) continue
                lo = 1e9; hi = -1; wlo = 1e9; whi = -1
                for (r = first + 1; r <= last; ++r) {
                    c = pct(r - 1, r, t); w = wps(r - 1, r, t)
                    if (c < lo) lo = c; if (c > hi) hi = c; if (w < wlo) wlo = w; if (w > whi) whi = w
                }
                c = pct(first, last, t); w = wps(first, last, t)
                all += c; wall += w
                label = name[t]
                printf "  %-7s %-18s %8.2f %7.2f-%-7.2f %11.1f %7.1f-%-7.1f\n", t, label, c, lo, hi, w, wlo, whi
            }
            printf "  %-26s %8.2f %15s %11.1f\n", "whole process", all, "", wall
        }' "${files[@]}"
    if [ "$i" -eq 0 ] && [ -s "$work/paints.0" ] && [ -s "$work/paints.1" ]; then
        awk 'FNR == 1 { t[FILENAME] = $2; next }
             { name = substr($0, index($0, $3)) }
             FILENAME == ARGV[1] { p0[name] = $1; next }
             { order[++n] = name; p1[name] = $1 }
             END { dt = (t[ARGV[2]] - t[ARGV[1]]) / 1000; if (dt <= 0) dt = 1; none = ""
                   for (i = 1; i <= n; ++i) { r = (p1[order[i]] - p0[order[i]]) / dt
                       if (r >= 0.05) printf "    %-22s %6.1f paints/s\n", order[i], r; else none = none " " order[i] }
                   if (none != "") printf "  paints: none in%s\n", none }' "$work/paints.0" "$work/paints.1"
    fi
done
