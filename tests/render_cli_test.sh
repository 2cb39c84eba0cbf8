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
[ "$("$render" --list-parameters | wc -l)" -eq 255 ] || fail "--list-parameters does not list 255 parameters"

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
leftovers=$(ls -A | grep -v -x -e long.mid -e text.mid -e long.wav -e vorlin-demo.wav -e clamped.wav -e tty.wav -e out.txt -e err.txt -e tty.txt)
[ -z "$leftovers" ] || fail "files left behind: $leftovers"

[ "$failures" -eq 0 ] || exit 1
echo "vorlin-render command line: all checks passed"
