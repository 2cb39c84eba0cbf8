#!/usr/bin/env bash
# Vorlin's LV2 beside Debian's peer instruments in one offline run: 48 kHz,
# 256-frame blocks, a 24-note chord held, the instruments in turns within
# each pass. Prints each pass's CPU time of run() and Vorlin's ratio to each
# peer per pass, then the medians. A measurement, not a test: it needs the
# peers installed (tools/setup.sh) and the LV2 built (VorlinV2_LV2).
#
#   tools/peer-ratio.sh [passes (3)] [seconds held (5)] [build folder (build)]
set -euo pipefail
cd "$(dirname "$0")/.."

passes="${1:-3}"
seconds="${2:-5}"
build="${3:-build}"
bundle="$(cd "$build" && pwd)/hosting/VorlinV2_artefacts/Release/LV2"
[ -d "$bundle/Vorlin V2.lv2" ] || { echo "no LV2 in $bundle: bash tools/build.sh VorlinV2_LV2" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
host="$build/tools/lv2-peer-bench"
mkdir -p "$build/tools"
if [ ! -x "$host" ] || [ tools/peers/lv2-peer-bench.cpp -nt "$host" ]; then
    # shellcheck disable=SC2046
    g++ -O2 -std=c++17 -o "$host" tools/peers/lv2-peer-bench.cpp $(pkg-config --cflags --libs lilv-0)
fi

vorlin=https://halvoric.audio/plugins/vorlin-v2
# The FM route at work: chain mode, both amounts at half.
instruments=(
    "vorlin=$vorlin"
    "vorlin-fm=$vorlin,modRouteMode=2,modRouteAmountA=0.5,modRouteAmountB=0.5"
    "calf-organ=http://calf.sourceforge.net/plugins/Organ"
    "zynaddsubfx=http://zynaddsubfx.sourceforge.net"
    "padthv1=http://padthv1.sourceforge.net/lv2"
    "synthv1=http://synthv1.sourceforge.net/lv2"
)

# Instruments that keep files or open windows find a scratch home and no
# display: JUCE tries :0.0 when DISPLAY is empty, so it names one nobody runs
# (a test's Xvfb on :0 going away would end the run).
HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=offscreen DISPLAY=:4242 \
    LV2_PATH="$bundle:/usr/lib/lv2" "$host" "$passes" "$seconds" "${instruments[@]}" >"$work/out" 2>"$work/log" \
    || { cat "$work/log" >&2; exit 1; }

python3 - "$work/out" <<'EOF'
import statistics, sys

rows = [line.split() for line in open(sys.argv[1]) if line.strip()]
cpu = {}      # (pass, name) -> ns
frames = {}
names = []
for p, name, ns, n, rms in rows:
    cpu[(int(p), name)] = float(ns)
    frames[name] = int(n)
    if name not in names:
        names.append(name)
    if rms in ("nan", "-nan", "0"):
        sys.exit(f"{name} played silence or NaN in pass {p}: nothing to compare")
passes = sorted({p for p, _ in cpu})
voices = 24
peers = [n for n in names if not n.startswith("vorlin")]

print(f"{len(passes)} passes, 48 kHz, block 256, 24 notes held {frames[names[0]] / 48000:.1f} s; thread CPU time of run()")
print()
print(f"{'':12}" + "".join(f"{'pass ' + str(p):>10}" for p in passes) + f"{'median':>10}   (ns per voice-sample; % of a core)")
for n in names:
    per = [cpu[(p, n)] / (frames[n] * voices) for p in passes]
    share = statistics.median(cpu[(p, n)] for p in passes) / (frames[n] / 48000 * 1e9) * 100
    print(f"{n:12}" + "".join(f"{x:10.2f}" for x in per) + f"{statistics.median(per):10.2f}   {share:.1f} %")
print()
for v in (n for n in names if n.startswith("vorlin")):
    for other in peers + ([n for n in names if n.startswith("vorlin") and n != v] if v != "vorlin" else []):
        ratios = [cpu[(p, v)] / cpu[(p, other)] for p in passes]
        print(f"{v + ' / ' + other:28}" + "".join(f"{r:8.3f}" for r in ratios) + f"   median {statistics.median(ratios):.3f}")
EOF
