#!/usr/bin/env bash
# The instrument in a real DAW: Ardour 7 (Debian's `ardour`, installed here
# when missing), driven headless through ardour7-lua on Ardour's "None
# (Dummy)" audio backend (no JACK, no sound card), for the LV2 and the VST3
# plug-in in turn:
#   - scan: found, an instrument with no audio input and two outputs
#     (VST3 indexed first with ardour-vst3-scanner, as a user's Ardour does);
#   - the first values: every control at its default and inside its range,
#     switches drawn as switches, the safety limiter on;
#   - a MIDI track playing three notes (C2, C4, A4) at fixed places (from 1 s:
#     the first cycles of an export may run before the transport's position
#     is exact), exported
#     and compared with vorlin-render of the same notes: onset, level, pitch;
#   - the preset list: how many; a factory preset loaded from it; a preset of
#     our user folder loaded from it (VST3); a preset saved in Ardour, a
#     change, the preset loaded back (this once never returned in 7.3);
#   - automation: Master Level automated to its lowest, followed in the export;
#   - the session saved, reopened, and every control's value read back.
# Every Ardour run has a time limit; the engine is stopped at the end of each.
# Levels: with a render seed (vorlin-render --seed) the noise is the same in
# both and levels must agree within 0.5 dB; without, within 1.5 dB.
# Usage: tools/ardour-check.sh [build-folder]        (default: build)
set -u
cd "$(dirname "$0")/.."
repo=$PWD

build="${1:-build}"
artefacts="$build/hosting/VorlinV2_artefacts/Release"
render="$build/bin/vorlin-render"
for f in "$artefacts/LV2/Vorlin V2.lv2/manifest.ttl" "$artefacts/VST3/Vorlin V2.vst3" "$render"; do
    [ -e "$f" ] || { echo "FAIL: $f is missing (bash tools/build.sh VorlinV2_LV2 VorlinV2_VST3 vorlin-render)"; exit 1; }
done

if ! command -v ardour7-lua >/dev/null; then
    echo "Installing Ardour from Debian..."
    sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get install -y ardour >/dev/null || { echo "FAIL: could not install ardour"; exit 1; }
fi
scanner=$(dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$' | head -n1)
ardour_lib=$(dirname "${scanner:-/usr/lib/ardour7/x}")

work=$(mktemp -d)
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" VORLIN_NO_UPDATE_CHECK=1
mkdir -p "$HOME/.lv2" "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7/scripts"
cp -r "$artefacts/LV2/Vorlin V2.lv2" "$HOME/.lv2/"
cp -r "$artefacts/VST3/Vorlin V2.vst3" "$HOME/.vst3/"
cp tools/ardour/vorlin_check_notes.lua "$XDG_CONFIG_HOME/ardour7/scripts/"
export LV2_PATH="$HOME/.lv2"

failures=0
result() {  # reads CHECK lines, counts failures
    while IFS= read -r line; do
        case "$line" in
            CHECK*FAIL*) echo "$line"; failures=$((failures + 1)) ;;
            CHECK*|INFO*|note*) echo "$line" ;;
        esac
    done
}

# A user preset in our own folder: the VST3 program list offers it.
factory_file=$(ls resources/presets/*.xml | head -n1)
mkdir -p "$HOME/.local/share/Vorlin V2/Presets/Check"
cp "$factory_file" "$HOME/.local/share/Vorlin V2/Presets/Check/Bright.xml"
factory_count=$(ls resources/presets/*.xml | wc -l)
# The program list's label of "Factory/Keys & Mallets/43 Glass Piano".
factory_label="Keys & Mallets/Glass Piano"
switches=$(grep -c 'rdfs:range atom:Bool' "$artefacts/LV2/Vorlin V2.lv2/dsp.ttl")

# The notes for vorlin-render: the same as tools/ardour/vorlin_check_notes.lua.
python3 - "$work/notes.mid" <<'EOF'
import struct, sys
ppq, tempo = 480, 500000          # 120 bpm: one beat is 0.5 s, 480 ticks
events = []                       # (tick, bytes)
for start, end, note in ((1.0, 2.0, 36), (2.5, 3.5, 60), (4.0, 5.0, 69)):
    events.append((round(start * 960), bytes([0x90, note, 100])))
    events.append((round(end * 960), bytes([0x80, note, 0])))
events.sort(key=lambda e: e[0])
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, (n & 0x7F) | 0x80)
        n >>= 7
    return bytes(out)
track, last = b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big"), 0
for tick, data in events:
    track += vlq(tick - last) + data
    last = tick
track += b"\x00\xff\x2f\x00"
with open(sys.argv[1], "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ppq) + b"MTrk" + struct.pack(">I", len(track)) + track)
EOF

seed=()
tolerance=1.5
if "$render" --help 2>&1 | grep -q -- '--seed'; then
    seed=(--seed 1)
    tolerance=0.5
fi
timeout 300 "$render" "$work/notes.mid" -o "$work/render.wav" --rate 48000 --format 24 "${seed[@]}" >"$work/render.log" 2>&1 \
    || { echo "FAIL: vorlin-render"; cat "$work/render.log"; exit 1; }
echo "INFO reference: vorlin-render ${seed[*]:-(no seed: noise differs between runs)}; levels within $tolerance dB"

if [ -n "$scanner" ]; then
    LD_LIBRARY_PATH="$ardour_lib" timeout 120 "$scanner" -f "$HOME/.vst3/Vorlin V2.vst3" >"$work/vst3-scan.log" 2>&1
    result <<<"CHECK VST3-indexed $([ $? -eq 0 ] && echo ok || echo FAIL) ardour-vst3-scanner"
fi

for format in LV2 VST3; do
    for phase in create reopen; do
        started=$(date +%s)
        VORLIN_FORMAT=$format VORLIN_PHASE=$phase VORLIN_WORK="$work" VORLIN_FACTORY_COUNT=$factory_count \
        VORLIN_FACTORY_LABEL="$factory_label" VORLIN_USER_LABEL="User/Check/Bright" VORLIN_SWITCH_COUNT=$switches \
            timeout -k 10 300 ardour7-lua tools/ardour/check.lua >"$work/$format-$phase.log" 2>&1
        status=$?
        result <"$work/$format-$phase.log"
        if [ $status -ne 0 ] && grep -q '^DONE' "$work/$format-$phase.log"; then
            echo "CHECK $format-$phase-exit FAIL every check ran; ardour7-lua then ended with status $status on closing the session ($(grep -v '^CHECK\|^INFO\|^DONE' "$work/$format-$phase.log" | tail -n1))"
            failures=$((failures + 1))
        elif [ $status -ne 0 ]; then
            echo "CHECK $format-$phase-run FAIL ardour7-lua ended with status $status$([ $status -eq 124 ] || [ $status -eq 137 ] && echo ' (time limit: a hang)')"
            failures=$((failures + 1))
            tail -n 20 "$work/$format-$phase.log"
        else
            echo "CHECK $format-$phase-run ok $(( $(date +%s) - started )) s"
        fi
    done

    plain="$work/plain.wav"; automated="$work/automated.wav"
    # SimpleExport names the file after the export's name.
    for f in "$work"/plain*.wav; do [ -e "$f" ] && mv "$f" "$work/$format-plain.wav"; done
    for f in "$work"/automated*.wav; do [ -e "$f" ] && mv "$f" "$work/$format-automated.wav"; done
    if [ -e "$work/$format-plain.wav" ] && [ -e "$work/$format-automated.wav" ]; then
        result < <(python3 tools/ardour/analyse.py "$work/render.wav" "$work/$format-plain.wav" "$tolerance" "$work/$format-automated.wav" \
            | sed "s/^CHECK /CHECK $format-/")
    else
        echo "CHECK $format-exported-files FAIL"; failures=$((failures + 1))
    fi

    # The presets loaded from the host's list are named in the saved state.
    for snapshot in factory userfolder; do
        file="$work/session-$format/$snapshot.ardour"
        [ -e "$file" ] || continue
        want="Factory/Keys &amp; Mallets/43 Glass Piano"; [ $snapshot = userfolder ] && want="Check/Bright"
        result < <(python3 - "$work/session-$format" "$snapshot" "$want" <<'EOF' | sed "s/^CHECK /CHECK $format-/"
import base64, glob, html, os, re, sys
folder, snapshot, want = sys.argv[1], sys.argv[2], html.unescape(sys.argv[3])
texts = []
text = open(os.path.join(folder, snapshot + ".ardour"), encoding="utf-8", errors="replace").read()
for chunk in re.findall(r"<chunk>([^<]*)</chunk>", text):
    texts.append(base64.b64decode(chunk).decode("utf-8", "replace"))
# LV2 state: files below plugins/, the state string in JUCE's base-64 form
# ("<bytes>.<text>", its own alphabet, six bits a character, lowest first).
def juce_base64(text):
    count, _, data = text.partition(".")
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    out, bit = bytearray(int(count)), 0
    for ch in data:
        value = alphabet.index(ch)
        for b in range(6):
            if value >> b & 1 and (bit + b) // 8 < len(out):
                out[(bit + b) // 8] |= 1 << ((bit + b) % 8)
        bit += 6
    return bytes(out)
for path in glob.glob(os.path.join(folder, "plugins", "**", "*.ttl"), recursive=True):
    for s in re.findall(r'"([0-9]+\.[A-Za-z0-9+.]{100,})"', open(path, encoding="utf-8", errors="replace").read()):
        texts.append(juce_base64(s).decode("utf-8", "replace"))
names = set()
for t in texts:
    names.update(html.unescape(n) for n in re.findall(r'vorlinCurrentPreset="([^"]*)"', t))
ok = want in names
print("CHECK state-names-%s %s %s" % (snapshot, "ok" if ok else "FAIL", sorted(names)))
EOF
)
    done
done

echo
if [ $failures -eq 0 ]; then
    echo "ardour-check: all checks passed"
else
    echo "ardour-check: $failures failed"
fi
[ $failures -eq 0 ]
