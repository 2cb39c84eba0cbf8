#!/usr/bin/env bash
# The computer keyboard in the standalone program, driven by real X key
# events (xdotool, XTEST) on a virtual display, with the engine running
# against a JACK server's dummy clock. A note shows as the glow of bank 1's
# first resonator handle, which the editor lights from the resonator meters
# the engine publishes: holding Q lights it, releasing Q lets it fade, and
# moving the keyboard focus to another window while Q is held does too.
# Usage: editor_keys_check.sh path/to/vorlin-standalone
set -u
. "$(dirname "$0")/lib/session.sh"
trap 'xdotool keyup q 2>/dev/null; session_cleanup' EXIT

app="$1"
need Xvfb jackd jack_lsp xdotool xwd xwdtopnm xlogo python3
start_xvfb
# Long periods: a busy machine must not starve the program.
start_jack "vorlin-keys-$$" 2048

start_standalone "$app"
sleep 1

# The brightness around the glow of bank 1's first handle. The editor sits
# in the window below the title bar, at full size: canvas x = 229 + 7 +
# 720 ln (440/20) / ln 1000, y = 197 + 14 (the default skin's bank 1 and
# its display; resonator 1 at 440 Hz).
glow() {
    xwd -id "$window" -silent | xwdtopnm 2>/dev/null >"$work/shot.ppm"
    python3 - "$work/shot.ppm" <<'PY'
import math, sys
data = open(sys.argv[1], 'rb').read()
fields, i = [], 0
# xwd can fail on a busy machine and leave nothing: "none", and the caller
# asks again.
while len(fields) < 4 and i < len(data):
    while data[i:i + 1].isspace(): i += 1
    j = i
    while j < len(data) and not data[j:j + 1].isspace(): j += 1
    fields.append(data[i:j]); i = j
if len(fields) < 4 or not fields[0].startswith(b'P'):
    print('none'); sys.exit()
pixels = data[i + 1:]
width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
# xwdtopnm writes 16-bit samples when another client's colormap is around.
size = 2 if maxval > 255 else 1
def sample(k):
    value = int.from_bytes(pixels[k * size:(k + 1) * size], 'big')
    return value * 255 // maxval
border = (width - 1544) // 2
top = height - 944 - border
hx = 229 + 7 + 720 * math.log(440 / 20) / 6.9077554
total = n = 0
for y in range(211 - 3, 211 + 4):
    for x in range(int(hx) + 7, int(hx) + 15):
        k = 3 * ((top + y) * width + border + x)
        total += sample(k) + sample(k + 1) + sample(k + 2)
        n += 1
print(round(total / n))
PY
}

# Waits until the glow is above (or below) a level; prints the last value.
wait_glow() {
    local op="$1" level="$2" value
    for _ in $(seq 40); do
        value=$(glow)
        [ "$value" = none ] && { sleep 0.25; continue; }
        if [ "$op" = above ] && [ "$value" -gt "$level" ]; then echo "$value"; return 0; fi
        if [ "$op" = below ] && [ "$value" -lt "$level" ]; then echo "$value"; return 0; fi
        sleep 0.25
    done
    echo "$value"
    return 1
}

xdotool windowfocus --sync "$window"
sleep 0.5
for _ in $(seq 20); do
    idle=$(glow)
    [ "$idle" != none ] && break
    sleep 0.25
done
[ "$idle" != none ] || fail "xwd took no picture of the window"
lit=$((idle + 40))
faded=$((idle + 8))
echo "idle glow: $idle"

xdotool keydown q
held=$(wait_glow above "$lit") || fail "holding Q lit nothing (glow $held, idle $idle)"
echo "Q held: glow $held"
xdotool keyup q
released=$(wait_glow below "$faded") || fail "releasing Q did not end the note (glow $released)"
echo "Q released: glow $released"

# Focus to another window while Q is held: the note must end although no
# key change reaches the editor.
xlogo -geometry 100x100+1700+1000 >"$work/xlogo.log" 2>&1 &
pids+=($!)
other=""
for _ in $(seq 50); do other=$(xdotool search --class xlogo 2>/dev/null | head -1); [ -n "$other" ] && break; sleep 0.1; done
[ -n "$other" ] || fail "no second window"
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool keydown q
held=$(wait_glow above "$lit") || fail "holding Q again lit nothing (glow $held)"
echo "Q held again: glow $held"
xdotool windowfocus --sync "$other"
released=$(wait_glow below "$faded") || fail "focus moved away with Q held, the note went on (glow $released)"
echo "focus moved away with Q held: glow $released"
xdotool keyup q

kill -0 "$app_pid" 2>/dev/null || fail "the program exited"
echo "PASS"
