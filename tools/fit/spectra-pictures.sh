#!/usr/bin/env bash
# The README's picture of recordings beside their fitted sounds: renders one
# note each of three sound-font instruments with fluidsynth, fits them with
# vorlin-fit, plays the fitted presets with vorlin-render and draws both
# spectra (tools/fit/spectra.py).
#   tools/fit/spectra-pictures.sh [BUILD_DIR] [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
out=${2:-docs/fit-spectra.png}
sf2=/usr/share/sounds/sf2/TimGM6mb.sf2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"

# name, General MIDI program (from 0), note
instruments=("marimba 12 60" "tubular-bells 14 72" "kalimba 108 60")
args=()
for entry in "${instruments[@]}"; do
    read -r name program note <<<"$entry"
    python3 - "$work/$name.mid" "$program" "$note" <<'PY'
import struct, sys
path, program, note = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
def vlq(n):
    b = [n & 0x7f]; n >>= 7
    while n: b.append((n & 0x7f) | 0x80); n >>= 7
    return bytes(reversed(b))
ev = vlq(0) + bytes([0xC0, program]) + vlq(0) + bytes([0x90, note, 100])
ev += vlq(1920) + bytes([0x80, note, 0]) + vlq(0) + b'\xff\x2f\x00'  # two seconds at 120 bpm
open(path, 'wb').write(b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + b'MTrk' + struct.pack('>I', len(ev)) + ev)
PY
    fluidsynth -ni -F "$work/$name.wav" -r 48000 "$sf2" "$work/$name.mid" >/dev/null 2>&1
    "$build/bin/vorlin-fit" "$work/$name.wav" -o "$work/$name.xml" --note "$note" >/dev/null
    "$build/bin/vorlin-render" "$work/$name.mid" -o "$work/$name-fitted.wav" --preset "$work/$name.xml" --quiet
    args+=("${name//-/ }" "$work/$name.wav" "$work/$name-fitted.wav")
done
python3 tools/fit/spectra.py "$out" "${args[@]}"
echo "$out"
