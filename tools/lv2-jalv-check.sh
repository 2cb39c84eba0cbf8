#!/usr/bin/env bash
# Opens the LV2 plug-in's own editor in jalv.gtk3 (Debian's jalv) on a
# virtual display, against a JACK server with a dummy backend, and checks
# that jalv's window grows to hold the editor and shows it painted; then
# quits jalv with Ctrl-C and checks that it ended cleanly. Nothing here
# touches the network (the editor's update check is switched off).
# Needs: jalv, Xvfb, jackd2, xdotool, netpbm (x11-apps for xwd).
# Usage: tools/lv2-jalv-check.sh [path/to/Vorlin V2.lv2]
#        (default: the Release build's bundle in ./build)
set -u
cd "$(dirname "$0")/.."

bundle="${1:-build/hosting/VorlinV2_artefacts/Release/LV2/Vorlin V2.lv2}"
[ -f "$bundle/manifest.ttl" ] || { echo "FAIL: no LV2 bundle at $bundle (build VorlinV2_LV2 first)"; exit 1; }
bundle=$(cd "$bundle" && pwd)
# The subject line just before "a lv2:Plugin".
uri=$(grep -B1 '^[[:space:]]*a lv2:Plugin' "$bundle/manifest.ttl" | sed -n 's/^<\([^>]*\)>[[:space:]]*$/\1/p' | head -n1)
[ -n "$uri" ] || { echo "FAIL: no plug-in URI in $bundle/manifest.ttl"; exit 1; }

. tests/lib/session.sh
need jalv.gtk3 Xvfb jackd jack_lsp xdotool xwd xwdtopnm ppmhist
start_xvfb
start_jack "vorlin-jalv-$$" 1024

# Only our bundle on the LV2 path; a scratch home for the plug-in's files.
mkdir -p "$work/lv2" "$work/home"
ln -s "$bundle" "$work/lv2/"
HOME="$work/home" LV2_PATH="$work/lv2" jalv.gtk3 "$uri" >"$work/jalv.log" 2>&1 &
jalv=$!
pids+=($jalv)

# jalv's window takes the plug-in's name; it is as large as the editor once
# the editor is embedded (jalv's own control list would be far narrower).
window=""
for _ in $(seq 150); do
    kill -0 "$jalv" 2>/dev/null || fail "jalv exited early"
    for w in $(xdotool search --onlyvisible --name 'Vorlin V2' 2>/dev/null); do
        read -r width height < <(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p')
        if [ "${width:-0}" -ge 1000 ] && [ "${height:-0}" -ge 600 ]; then window=$w; break; fi
    done
    [ -n "$window" ] && break
    sleep 0.2
done
[ -n "$window" ] || fail "no jalv window large enough to hold the editor appeared"
echo "jalv window $window: ${width}x${height}"

sleep 2
kill -0 "$jalv" 2>/dev/null || fail "jalv exited with the editor open"
xwd -silent -id "$window" >"$work/window.xwd" 2>"$work/xwd.log" || fail "could not capture jalv's window"
colours=$(xwdtopnm "$work/window.xwd" 2>/dev/null | ppmhist -noheader 2>/dev/null | wc -l)
echo "distinct colours in jalv's window: $colours"
[ "$colours" -gt 20 ] || fail "the editor did not paint (only $colours colours)"

kill -INT "$jalv"
status=""
for _ in $(seq 100); do
    if ! kill -0 "$jalv" 2>/dev/null; then wait "$jalv"; status=$?; break; fi
    sleep 0.2
done
[ -n "$status" ] || fail "jalv did not quit within 20 s of Ctrl-C"
[ "$status" -eq 0 ] || fail "jalv quit with status $status"
echo "PASS: the LV2 editor opened in jalv.gtk3 and jalv quit cleanly"
