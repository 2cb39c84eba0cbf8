#!/usr/bin/env python3
"""Compares the notes of two WAV files: onset, level and pitch of each note.

Usage: analyse.py reference.wav other.wav LEVEL_DB [automated.wav]
The notes are the check's three (C2, C4, A4, one second each from 1.0 s,
2.5 s, 4.0 s). Prints one line per note and CHECK lines; exit status 1 when
a check fails. With automated.wav: its first two notes must match `other`,
its third (after Master Level went to its lowest at 3.5 s) must be silent.
"""
import math
import struct
import sys
import wave

NOTES = [(1.0, 36), (2.5, 60), (4.0, 69)]


def read(path):
    with wave.open(path, "rb") as w:
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        raw = w.readframes(frames)
    if width == 2:
        values = struct.unpack("<%dh" % (len(raw) // 2), raw)
        scale = 32768.0
    elif width == 3:
        values = [int.from_bytes(raw[i:i + 3], "little", signed=True) for i in range(0, len(raw), 3)]
        scale = 8388608.0
    elif width == 4:
        values = struct.unpack("<%di" % (len(raw) // 4), raw)
        scale = 2147483648.0
    else:
        raise SystemExit("unsupported sample width %d in %s" % (width, path))
    left = [values[i] / scale for i in range(0, len(values), channels)]
    return rate, left


def onset(x, rate, start):
    """The note's own start in one file: where its envelope first reaches a
    tenth of its first 300 ms' peak (for the levels and pitches)."""
    begin = max(0, int((start - 0.005) * rate))
    end = min(len(x), int((start + 0.3) * rate))
    peak = max((abs(v) for v in x[begin:end]), default=0.0)
    if peak < 10 ** (-50 / 20):
        return None
    for i in range(begin, end):
        if abs(x[i]) >= 0.1 * peak:
            return i
    return None


def level(x, rate, at):
    a, b = at + int(0.05 * rate), at + int(0.8 * rate)
    seg = x[a:b]
    if not seg:
        return -200.0
    rms = math.sqrt(sum(v * v for v in seg) / len(seg))
    return 20 * math.log10(max(rms, 1e-10))


def pitch(x, rate, at, note):
    """The period near the note's own, by autocorrelation, as a frequency."""
    f0 = 440.0 * 2 ** ((note - 69) / 12)
    period = rate / f0
    a = at + int(0.2 * rate)
    seg = x[a:a + 8192]
    lags = range(int(period * 0.95), int(period * 1.05) + 2)

    def r(lag):
        return sum(seg[i] * seg[i + lag] for i in range(len(seg) - lag))

    values = {lag: r(lag) for lag in lags}
    best = max(values, key=values.get)
    if best - 1 in values and best + 1 in values:
        y0, y1, y2 = values[best - 1], values[best], values[best + 1]
        den = y0 - 2 * y1 + y2
        shift = 0.5 * (y0 - y2) / den if den != 0 else 0.0
    else:
        shift = 0.0
    return rate / (best + shift)


def main():
    reference, other, tolerance = sys.argv[1], sys.argv[2], float(sys.argv[3])
    automated = sys.argv[4] if len(sys.argv) > 4 else None
    rate_a, a = read(reference)
    rate_b, b = read(other)
    failed = False

    def check(name, ok, detail):
        nonlocal failed
        failed |= not ok
        print("CHECK %s %s %s" % (name, "ok" if ok else "FAIL", detail))

    check("rate", rate_a == rate_b, "%d / %d Hz" % (rate_a, rate_b))
    for start, note in NOTES:
        oa, ob = onset(a, rate_a, start), onset(b, rate_b, start)
        if oa is None or ob is None:
            check("note-%d" % note, False, "no onset (reference %s, host %s)" % (oa, ob))
            continue
        la, lb = level(a, rate_a, oa), level(b, rate_b, ob)
        pa, pb = pitch(a, rate_a, oa, note), pitch(b, rate_b, ob, note)
        cents = 1200 * math.log2(pb / pa)
        print("note %d: onset %.2f / %.2f ms, level %.2f / %.2f dBFS, pitch %.2f / %.2f Hz" %
              (note, 1000.0 * oa / rate_a, 1000.0 * ob / rate_b, la, lb, pa, pb))
        # Without a shared noise seed the first milliseconds differ: 5 ms.
        limit = rate_a // 1000 if tolerance <= 0.5 else 5 * rate_a // 1000
        check("note-%d-onset" % note, abs(ob - oa) <= limit, "%+d samples (within %d)" % (ob - oa, limit))
        check("note-%d-level" % note, abs(la - lb) <= tolerance, "%+.2f dB (within %.1f)" % (lb - la, tolerance))
        check("note-%d-pitch" % note, abs(cents) <= 3.0, "%+.2f cents" % cents)

    if automated:
        rate_c, c = read(automated)
        for start, note in NOTES:
            ob = onset(b, rate_b, start)
            if ob is None:
                continue
            lb, lc = level(b, rate_b, ob), level(c, rate_c, ob)
            if note != NOTES[-1][1]:
                check("automation-note-%d" % note, abs(lc - lb) <= tolerance, "%+.2f dB" % (lc - lb))
            else:
                check("automation-note-%d" % note, lc < lb - 30, "%.2f dBFS after the level went down (was %.2f)" % (lc, lb))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
