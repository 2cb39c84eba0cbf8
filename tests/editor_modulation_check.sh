#!/usr/bin/env bash
# Modulation and controller bindings in the standalone program, driven by
# real X events (xdotool) on a virtual display, the engine running against a
# JACK server's dummy clock:
#   1. choosing a source on the matrix's first (unused) row lights its
#      toggle: the route is on without a click on its number;
#   2. a destination (F1 Cutoff) and an amount set by a click on its track;
#      a held key plays, and the cutoff knob shows the modulation's mark,
#      which moves as LFO 1 moves it;
#   3. the bindings view (header button "MIDI CC 2", from the bindings file
#      the program keeps between runs) lists the bindings; choosing one
#      forgets it, and the file says so.
# With an output folder, screenshots of each step in all three themes go
# there (for looking at, not for comparing).
# Usage: editor_modulation_check.sh path/to/vorlin-standalone [screenshot-folder]
set -u
. "$(dirname "$0")/lib/session.sh"
trap 'xdotool keyup q 2>/dev/null; session_cleanup' EXIT

app="$1"
shots="${2:-}"
need Xvfb jackd jack_lsp xdotool xwd xwdtopnm python3
[ -z "$shots" ] || { need pnmtopng; mkdir -p "$shots"; }
start_xvfb
start_jack "vorlin-modulation-$$" 2048

config="$work/home/.config/Halvoric Audio/Vorlin V2"
mkdir -p "$config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<MIDILEARN><MAP cc="21" param="masterVol"/><MAP cc="22" param="delayMix"/></MIDILEARN>\n' \
    >"$config/MidiLearn.xml"
start_standalone "$app"
sleep 1.5

# The editor sits below JUCE's own title bar (26 px) inside its 4-px border.
eval "$(xdotool getwindowgeometry --shell "$window")"
ox=$((X + 4)) oy=$((Y + 30))
at() { echo $((ox + $1)) $((oy + $2)); }
click() { xdotool mousemove --sync $(at "$1" "$2"); sleep 0.15; xdotool click 1; sleep "${3:-0.6}"; }
key() { for k in "$@"; do xdotool key --clearmodifiers "$k"; sleep 0.3; done; }

# Canvas places (the default skin): the matrix panel is "footer-group/matrix"
# inset by 4 (1052, 636); its first row's toggle, source, destination and
# amount track; filter 1's cutoff knob; the bindings button; the theme box.
TOGGLE=(1073 690) SOURCE=(1160 690) DESTINATION=(1305 690) AMOUNT=(1452 690)
CUTOFF=(1058 554 73 60)
BINDINGS=(1168 20)
THEME=(1292 20)

grab() { xwd -root -silent | xwdtopnm 2>/dev/null >"$work/$1.ppm"; }
shot() {
    [ -z "$shots" ] && return
    grab shot
    pnmtopng <"$work/shot.ppm" >"$shots/$1.png" 2>/dev/null
}

# Mean RGB of a canvas rectangle (x y w h) in a grab.
mean() {
    python3 - "$work/$1.ppm" "$ox" "$oy" "$2" "$3" "$4" "$5" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
fields, i = [], 0
while len(fields) < 4 and i < len(data):
    while data[i:i + 1].isspace(): i += 1
    j = i
    while j < len(data) and not data[j:j + 1].isspace(): j += 1
    fields.append(data[i:j]); i = j
if len(fields) < 4:
    print('none'); sys.exit()
pixels = data[i + 1:]
width, maxval = int(fields[1]), int(fields[3])
size = 2 if maxval > 255 else 1
ox, oy, x0, y0, w, h = map(int, sys.argv[2:])
total = [0, 0, 0]
for y in range(oy + y0, oy + y0 + h):
    for x in range(ox + x0, ox + x0 + w):
        k = 3 * (y * width + x)
        for c in range(3):
            total[c] += int.from_bytes(pixels[(k + c) * size:(k + c + 1) * size], 'big') * 255 // maxval
print(' '.join(str(round(t / (w * h))) for t in total))
PY
}
distance() { python3 -c "import sys; a=list(map(int,'$1'.split())); b=list(map(int,'$2'.split())); print(round(sum((x-y)**2 for x,y in zip(a,b))**0.5))"; }
# Pixels of a canvas rectangle (x y w h) that differ by more than 60 (sum
# of RGB) between two grabs.
changed() {
    python3 - "$work/$1.ppm" "$work/$2.ppm" "$ox" "$oy" "$3" "$4" "$5" "$6" <<'PY'
import sys
def read(path):
    data = open(path, 'rb').read()
    fields, i = [], 0
    while len(fields) < 4 and i < len(data):
        while data[i:i + 1].isspace(): i += 1
        j = i
        while j < len(data) and not data[j:j + 1].isspace(): j += 1
        fields.append(data[i:j]); i = j
    return int(fields[1]), int(fields[3]), data[i + 1:]
width, maxval, a = read(sys.argv[1])
_, _, b = read(sys.argv[2])
size = 2 if maxval > 255 else 1
ox, oy, x0, y0, w, h = map(int, sys.argv[3:])
def px(d, k): return int.from_bytes(d[k * size:(k + 1) * size], 'big') * 255 // maxval
n = 0
for y in range(oy + y0, oy + y0 + h):
    for x in range(ox + x0, ox + x0 + w):
        k = 3 * (y * width + x)
        n += sum(abs(px(a, k + c) - px(b, k + c)) for c in range(3)) > 60
print(n)
PY
}

xdotool windowfocus --sync "$window"
sleep 0.5
shot 01-start

# 1. The first row is unused: its toggle is dark. Choose "LFO 1" as its source.
grab before
off=$(mean before $((TOGGLE[0] - 6)) $((TOGGLE[1] - 6)) 12 12)
click "${SOURCE[@]}" 1.0
shot 02-source-menu
key Down Down Down Down Return
sleep 0.8
grab after
on=$(mean after $((TOGGLE[0] - 6)) $((TOGGLE[1] - 6)) 12 12)
lit=$(distance "$off" "$on")
echo "row 1 toggle: $off -> $on (moved $lit)"
[ "$lit" -gt 60 ] || fail "choosing a source left the route off (toggle colour moved $lit)"
shot 03-source-chosen

# 2. F1 Cutoff (destination 9 of the list, from B1 Pitch) and an amount.
click "${DESTINATION[@]}" 1.0
key Down Down Down Down Down Down Down Down Return
sleep 0.5
click "${AMOUNT[@]}" 0.8

# Nothing sounds yet: the knob as it is without modulation. Then a held
# key: the mark appears around it (no other pixel of the knob changes, its
# value stays where it is).
sleep 0.5
grab quiet
xdotool keydown q
sleep 1.0
marked=0
for _ in $(seq 10); do
    sleep 0.15
    grab ring
    n=$(changed quiet ring "${CUTOFF[@]}")
    [ "$n" -gt "$marked" ] && marked=$n
done
echo "cutoff knob while LFO 1 moves it: $marked pixels show the mark"
[ "$marked" -ge 15 ] || fail "the cutoff knob shows nothing of its modulation ($marked pixels changed)"
shot 04-playing-modulated
for theme in 1 2; do
    click "${THEME[@]}" 0.8
    key Down Return
    sleep 1.2
    shot "05-playing-theme-$theme"
done
xdotool keyup q
click "${THEME[@]}" 0.8
key Down Return   # back to the first theme (the list wraps)
sleep 1.0

# 3. The bindings view: two bindings from the file; forget CC 21.
click "${BINDINGS[@]}" 1.0
shot 06-bindings
key Down Return
sleep 1.0
for _ in $(seq 20); do
    grep -q 'cc="21"' "$config/MidiLearn.xml" || break
    sleep 0.2
done
grep -q 'cc="21"' "$config/MidiLearn.xml" && fail "choosing CC 21 in the bindings view did not forget it: $(cat "$config/MidiLearn.xml")"
grep -q 'cc="22" param="delayMix"' "$config/MidiLearn.xml" || fail "the other binding went too: $(cat "$config/MidiLearn.xml")"
echo "bindings file after forgetting CC 21: $(cat "$config/MidiLearn.xml")"
for theme in 1 2; do
    click "${THEME[@]}" 0.8
    key Down Return
    sleep 1.0
    click "${BINDINGS[@]}" 1.0
    shot "07-bindings-theme-$theme"
    key Escape
    sleep 0.5
done

kill -0 "$app_pid" 2>/dev/null || fail "the program exited"
echo "PASS"
