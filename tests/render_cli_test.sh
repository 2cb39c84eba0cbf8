#!/usr/bin/env bash
# Runs the vorlin-render program as a user would: exit codes, messages,
# the WAV it writes, the progress bar on a terminal, and Ctrl-C during a
# render leaving the destination as it was.
# Usage: render_cli_test.sh path/to/vorlin-render
set -u

render=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect CODE PATTERN ARGS...: exit code and a line of stderr matching PATTERN
expect() {
    local code="$1" pattern="$2"
    shift 2
    "$render" "$@" >"$work/out.txt" 2>"$work/err.txt"
    local got=$?
    [ "$got" -eq "$code" ] || fail "'$*' exited with $got, not $code: $(cat "$work/err.txt")"
    grep -q -- "$pattern" "$work/err.txt" || fail "'$*' did not say '$pattern': $(cat "$work/err.txt")"
}

# A 480-tick MIDI file: one note held for ten minutes at 120 bpm.
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\16\0\220\74\144\243\224\0\200\74\0\0\377\57\0' >long.mid
echo "not a MIDI file" >text.mid

# The demo phrase, default name, float samples.
"$render" >out.txt 2>err.txt || fail "the demo render failed: $(cat err.txt)"
[ "$(head -c 4 vorlin-demo.wav)" = RIFF ] || fail "vorlin-demo.wav is not a RIFF file"
grep -q '^vorlin-demo.wav: rendered .* s in .* s (.*x real time), peak .* dBFS' out.txt || fail "no summary line: $(cat out.txt)"
[ ! -s err.txt ] || fail "a plain render wrote to stderr: $(cat err.txt)"
grep -q $'\r' err.txt && fail "progress drawn although stderr is not a terminal"

"$render" --help >out.txt 2>&1 || fail "--help failed"
grep -q '^Usage: vorlin-render' out.txt || fail "--help shows no usage"
[ "$("$render" --list-parameters | wc -l)" -eq 257 ] || fail "--list-parameters does not list 257 parameters"

expect 2 '^vorlin-render: unknown option' --nonsense
expect 2 '^vorlin-render: --rate:' --rate 8000
expect 2 '^vorlin-render: --set: unknown parameter .*did you mean b1_f2_gain' --set b1_f2_gian=1
expect 1 '^vorlin-render: cannot read .*not a valid Standard MIDI File' text.mid -o x.wav
expect 1 '^vorlin-render: cannot write .*the folder does not exist' -o missing/x.wav
expect 0 '^vorlin-render: warning: masterVol' --set masterVol=100 -o clamped.wav
[ ! -e x.wav ] || fail "a failed render left x.wav"

# On a terminal a progress bar is drawn and cleared.
if command -v script >/dev/null; then
    script -qec "'$render' -o tty.wav" /dev/null >tty.txt 2>&1
    grep -q $'\r\e\\[K\\[' tty.txt || fail "no progress bar on a terminal"
fi

# Outputs that are not plain files. A FIFO is written into and stays a FIFO.
mkfifo player.wav
cat player.wav >from-player.bin &
reader=$!
"$render" -q --max-tail 0 -o player.wav || fail "rendering into a FIFO failed"
wait "$reader"
[ -p player.wav ] || fail "the FIFO was replaced"
[ "$(head -c 4 from-player.bin)" = RIFF ] || fail "the FIFO's reader got no WAV"

# A link is followed: its target is replaced, the link and the mode stay.
mkdir takes
echo "an older take" >takes/final.wav
chmod 640 takes/final.wav
ln -s takes/final.wav final.wav
"$render" -q --max-tail 0 -o final.wav || fail "rendering through a link failed"
[ -L final.wav ] || fail "the link was replaced by a file"
[ "$(head -c 4 takes/final.wav)" = RIFF ] || fail "the link's target holds no WAV"
[ "$(stat -c %a takes/final.wav)" = 640 ] || fail "the target lost its mode"

# "-" is standard output: the WAV there, the summary on stderr, no file "-".
"$render" --max-tail 0 -o - >stdout.wav 2>err.txt || fail "-o - failed: $(cat err.txt)"
[ "$(head -c 4 stdout.wav)" = RIFF ] || fail "-o - wrote no WAV to standard output"
grep -q '^standard output: rendered ' err.txt || fail "-o - put no summary on stderr: $(cat err.txt)"
[ ! -e ./- ] || fail "-o - made a file named -"
if command -v script >/dev/null; then
    script -qec "'$render' -o -" /dev/null >tty-out.txt 2>&1
    grep -q 'standard output is a terminal' tty-out.txt || fail "-o - wrote to a terminal: $(head -c 200 tty-out.txt)"
fi

# Hostile inputs end at once. SMPTE timing with 0 ticks per frame (these 34
# bytes once rendered for ever), one delta of 77 hours, a state file that is
# a FIFO.
printf 'MThd\0\0\0\6\0\0\0\1\347\0MTrk\0\0\0\14\0\220\74\144\140\200\74\0\0\377\57\0' >smpte0.mid
printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\17\0\220\74\144\377\377\377\177\200\74\0\0\377\57\0' >77h.mid
mkfifo state.fifo
expect 2 "^vorlin-render: cannot render 'smpte0.mid': malformed timing: an SMPTE division of 0 ticks per frame" smpte0.mid
expect 2 "^vorlin-render: '77h.mid' lasts 77:40:21 (279621 s), longer than --max-length (3600 s)" 77h.mid
expect 1 "^vorlin-render: cannot read state file 'state.fifo': it is not a regular file" --state state.fifo
[ ! -e smpte0.wav ] && [ ! -e 77h.wav ] || fail "a refused render wrote its output"

# Scala tunings: a broken scale names its file and line and renders nothing;
# a mapping alone retunes equal temperament.
printf 'Broken\n2\n100.0\nabc\n' >broken.scl
printf '! a432\n0\n0\n127\n60\n69\n432\n0\n' >a432.kbm
expect 1 "^vorlin-render: cannot use scale broken.scl, line 4: expected a ratio or cents value, got 'abc'" --tuning broken.scl -o tuned.wav
[ ! -e tuned.wav ] || fail "a render with a broken scale wrote its output"
"$render" -q --keymap a432.kbm --max-tail 0 -o tuned.wav 2>err.txt || fail "--keymap a432.kbm failed: $(cat err.txt)"

# Waiting for a FIFO's reader ends with Ctrl-C like a render does.
mkfifo lonely.wav
"$render" -o lonely.wav >out.txt 2>err.txt &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid"
code=$?
[ "$code" -eq 1 ] || fail "waiting for a reader, Ctrl-C gave exit $code: $(cat err.txt)"
grep -q "interrupted; 'lonely.wav' was not written" err.txt || fail "no word of the interruption at the FIFO: $(cat err.txt)"

# Ctrl-C during a render: exit 1, the existing file intact, no temporary left.
echo "an earlier render" >long.wav
"$render" long.mid --rate 192000 >out.txt 2>err.txt &
pid=$!
sleep 1
kill -INT "$pid"
wait "$pid"
code=$?
[ "$code" -eq 1 ] || fail "an interrupted render exited with $code: $(cat err.txt)"
grep -q "interrupted; 'long.wav' was not written" err.txt || fail "no word of the interruption: $(cat err.txt)"
[ "$(cat long.wav)" = "an earlier render" ] || fail "the interrupted render touched long.wav"
leftovers=$(ls -A | grep -v -x -e long.mid -e text.mid -e long.wav -e vorlin-demo.wav -e clamped.wav -e tty.wav -e out.txt -e err.txt -e tty.txt \
    -e player.wav -e from-player.bin -e takes -e final.wav -e stdout.wav -e tty-out.txt -e smpte0.mid -e 77h.mid -e state.fifo -e lonely.wav \
    -e broken.scl -e a432.kbm -e tuned.wav)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

[ "$failures" -eq 0 ] || exit 1
echo "vorlin-render command line: all checks passed"
