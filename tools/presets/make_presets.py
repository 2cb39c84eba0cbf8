#!/usr/bin/env python3
"""Writes the 102 factory presets of Vorlin V2 into resources/presets/ and
what their names promise into tools/presets/character.json.

Every preset is a recipe: a small function that starts from a neutral patch
(one quiet, clean bank, dry, no modulation) and sets only what makes the sound.
The recipes live in recipes.py. The parameter set, the factory file-name rule
and the loader's reading of a file come from the engine (the built
vorlin-preset-check); this file knows the file format and the three file
generations of the factory set:

  older         Bass, Keys, Pad, Wind: CR LF, bare root, 284 PARAMs (the
                parameters without "limiterEnabled", plus the retired IDs),
                75 to 86 of them without "value", old filter-route encoding
  transitional  Winds & Glass/Vorlin Brass: LF, route version attribute,
                285 PARAMs (the older set plus "limiterEnabled")
  newer         all others: LF, both version attributes, the 255 parameters

Usage: python3 tools/presets/make_presets.py [--out FOLDER] [--only TEXT] [--engine TOOL]
       python3 tools/presets/make_presets.py --suggest-levels CHECK.tsv...
The output is the same on every run.
"""

import argparse
import json
import math
import os
import random
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
DEFAULT_ENGINE = os.path.join(REPO, "build", "bin", "vorlin-preset-check")

# ---------------------------------------------------------------------------
# The engine answers what the generator must not know by itself: the
# parameter set, the factory file-name rule and how the loader reads a file.


class Engine:
    def __init__(self, path):
        if not os.access(path, os.X_OK):
            sys.exit(f"make_presets: no engine tool at {path}; build it first "
                     "(bash tools/build.sh vorlin-preset-check) or pass --engine")
        self.path = path

    def ask(self, *arguments, stdin=None):
        done = subprocess.run([self.path, *arguments], input=stdin, capture_output=True, text=True)
        if done.returncode != 0:
            sys.exit(f"make_presets: {os.path.basename(self.path)} {' '.join(arguments[:1])} failed:\n{done.stderr}")
        return done.stdout

    def parameters(self):
        return json.loads(self.ask("--parameters"))["parameters"]

    def file_names(self, titles):
        names = self.ask("--file-names", stdin="".join(t + "\n" for t in titles)).splitlines()
        assert len(names) == len(titles)
        return dict(zip(titles, names))

    def loaded_values(self, paths):
        return json.loads(self.ask("--loaded-values", *paths))


FLOAT, INT, CHOICE, BOOL = "float", "int", "choice", "bool"


class Parameter:
    def __init__(self, info):
        self.id, self.kind = info["id"], info["kind"]
        self.lo, self.hi, self.default = float(info["min"]), float(info["max"]), float(info["default"])
        self.step = float(info["step"]) if self.kind == FLOAT else 1.0
        self.choices = info.get("choices", [])


PARAMS = {}  # id -> Parameter, in the engine's order; filled by use_engine()


def use_engine(engine):
    PARAMS.clear()
    for info in engine.parameters():
        PARAMS[info["id"]] = Parameter(info)


def choice(pid, text):
    """Index of a choice by its name as the engine shows it (any case)."""
    names = [c.lower() for c in PARAMS[pid].choices]
    assert text.lower() in names, (pid, text, PARAMS[pid].choices)
    return names.index(text.lower())


# The recipes' short words for the engine's choice names.
FILTER_TYPES = {"lp": "Low Pass", "bp": "Band Pass", "hp": "High Pass", "notch": "Notch", "peak": "Peak"}
ROUTE_MODES = {"ring": "RING 1 > 2 > 3", "ring+": "RING 1 + 2 > 3", "fm": "FM 1 > 2 > 3", "fm+": "FM 1 + 2 > 3"}

# IDs that older files still carry; the engine ignores them.
RETIRED = ([f"b{b}_{s}" for b in (1, 2, 3) for s in ("attack", "decay", "gain", "mode", "release", "sustain")]
           + [f"env{e}_timeScale" for e in range(4)]
           + ["fmAmountA", "fmAmountB", "fmRouting", "noiseType",
              "volAttack", "volDecay", "volRelease", "volSustain"])
assert len(RETIRED) == 30

# ---------------------------------------------------------------------------
# Numbers as the framework writes them.


def f32(x):
    return struct.unpack("<f", struct.pack("<f", float(x)))[0]


def _reduce_float_text(s):
    """Drops redundant zeros the way juce::String's float serialiser does."""
    end = len(s)
    trim_start = trim_end = end
    exp_start = exp_end = end
    current = ""
    c = end - 1
    while c > 0:
        current = s[c]
        if current == "0" and c + 1 == trim_start:
            trim_start -= 1
        elif current == ".":
            if trim_start == c + 1 and trim_start != end and s[trim_start] == "0":
                trim_start += 1
            break
        elif current in "eE":
            n = c + 1
            if n != end:
                if s[n] == "-":
                    n += 1
                exp_start = n
                if n != end and s[n] == "+":
                    n += 1
                exp_end = n
            while n != end:
                ch = s[n]
                n += 1
                if ch != "0":
                    break
                exp_end = n
            if exp_end == end:
                exp_start = c
            trim_start = c
            trim_end = trim_start
        c -= 1
    if (trim_start != trim_end and current == ".") or exp_start != exp_end:
        if trim_start == trim_end:
            return s[:exp_start] + s[exp_end:]
        if exp_start == exp_end:
            return s[:trim_start] + s[trim_end:]
        if trim_end == exp_start:
            return s[:trim_start] + s[exp_end:]
        return s[:trim_start] + s[trim_end:exp_start] + s[exp_end:]
    return s


def number_text(x):
    """The text the framework writes for a double value (as in a saved state)."""
    x = float(x)
    if x == 0.0:
        x = 0.0  # no negative zero
    a = abs(x)
    if a >= 1.0e6 or a <= 1.0e-5:
        return _reduce_float_text("%.15e" % x)
    if float(int(x)) == x:
        return "%.1f" % x
    if a < 1.0:
        if a >= 1.0e-3:
            places = 16 if a >= 1.0e-1 else (17 if a >= 1.0e-2 else 18)
        else:
            places = 19 if a >= 1.0e-4 else 20
    elif a < 1.0e3:
        places = 15 if a < 1.0e1 else (14 if a < 1.0e2 else 13)
    else:
        places = 12 if a < 1.0e4 else (11 if a < 1.0e5 else 10)
    return _reduce_float_text("%.*f" % (places, x))


def _self_test_number_text():
    cases = {364: "364.0", 1e7: "1.0e7", 12345678901: "1.2345678901e10",
             1234567.8901234567: "1.234567890123457e6", 123456.78901234567: "123456.7890123457",
             1.2345678901234567: "1.234567890123457", 0.012345678901234567: "0.01234567890123457",
             0.000012345678901234567: "0.00001234567890123457",
             0.0000012345678901234567: "1.234567890123457e-6", 0.0: "0.0",
             f32(0.001): "0.001000000047497451", -72.0: "-72.0", 2.0: "2.0"}
    for value, text in cases.items():
        assert number_text(value) == text, (value, number_text(value), text)
        if value > 0.0:
            assert number_text(-value) == "-" + text


def legal_value(pid, value):
    """The value as the parameter stores it: limited, snapped, single precision."""
    p = PARAMS[pid]
    value = min(max(float(value), p.lo), p.hi)
    if p.kind != FLOAT:
        return float(int(round(value)))
    if p.step > 0.0:
        value = p.lo + p.step * round((value - p.lo) / p.step)
        value = min(max(value, p.lo), p.hi)
    return f32(value)


# ---------------------------------------------------------------------------
# Patches.


def cents(ratio):
    return 1200.0 * math.log2(ratio)


class Patch:
    """A full set of parameter values, built up by the recipe helpers."""

    def __init__(self):
        assert PARAMS, "use_engine() first"
        self.values = {pid: p.default for pid, p in PARAMS.items()}
        self.character = {}
        # Older files store filter routes in the old encoding unless the
        # recipe asks for the current one (which needs a negative route).
        self.current_route_encoding = False
        self.neutral()

    # -- raw access ---------------------------------------------------------
    def set(self, pid, value):
        assert pid in PARAMS, pid
        self.values[pid] = value
        return self

    def get(self, pid):
        return self.values[pid]

    # -- the neutral starting point ----------------------------------------
    def neutral(self):
        """One bank of four clean decaying partials, the other two silent;
        a plain sustaining volume envelope, open filters, no delay."""
        self.exciter()
        self.filter(1, "lp", 12000.0)
        self.filter(2, "lp", 12000.0)
        self.amp(0.005, 0.3, 0.8, 0.4)
        self.delay(mix=0.0)
        self.master(0.0)
        self.bank(1, [P(1, res=0.6, gain=0), P(2, res=0.6, gain=-6), P(3, res=0.6, gain=-12),
                      P(4, res=0.6, gain=-18)], level=0.5)
        self.bank_off(2)
        self.bank_off(3)

    # -- exciters -----------------------------------------------------------
    def exciter(self, attack=0.0, decay=0.01, shape=0.5, noise_cutoff=5000.0, noise_res=0.0):
        """The strike pulse (attack and decay in seconds, shape: 0 flat, 1
        needle-sharp) and the colour of the noise exciter."""
        self.set("peakAttack", attack).set("peakDecay", decay).set("peakShape", shape)
        self.set("noiseCutoff", noise_cutoff).set("noiseRes", noise_res)
        return self

    # -- banks --------------------------------------------------------------
    def bank(self, b, partials, octave=None, semi=None, fine=0.0, noise=0.0, dist=0.0, pan=0.0,
             level=0.5, route=0.0, velocity=0.0, vibrato=0.0):
        """Bank b: its transposition, exciter blend (noise 0 strike .. 1 noise),
        distortion, pan, level, filter route (-1 filter 1, +1 filter 2),
        velocity to level, vibrato depth, and up to four partials. Without an
        octave or semitone the bank takes the smallest shift that lets every
        partial reach its ratio (a resonator's fine tune spans a semitone)."""
        assert len(partials) <= 4
        if octave is None or semi is None:
            octaves = [0, -1, 1, -2, 2] if octave is None else [octave]
            semis = range(-11, 12) if semi is None else [semi]
            shifts = sorted(((o, s) for o in octaves for s in semis),
                            key=lambda t: (abs(t[1]), abs(t[0]), t[0], t[1]))
            fit = next((t for t in shifts
                        if all(q.reachable(2.0 ** (t[0] + t[1] / 12.0)) for q in partials)), None)
            assert fit is not None, f"bank {b}: no transposition fits {[q.ratio for q in partials]}"
            octave, semi = fit
        pre = f"b{b}_"
        self.set(pre + "octave", octave).set(pre + "semi", semi).set(pre + "fine", fine)
        self.set(pre + "peakNoise", noise).set(pre + "dist", dist).set(pre + "pan", pan)
        self.set(pre + "vol", level).set(pre + "sharedFilter", route)
        self.set(pre + "velVol", velocity).set(pre + "vibrato", vibrato)
        # Partials are placed against the bank's octave and semitone; its fine
        # tune then detunes the whole bank.
        bank_ratio = 2.0 ** (octave + semi / 12.0)
        for r in range(1, 5):
            if r <= len(partials):
                overtone, fine_cents, res, gain = partials[r - 1].place(bank_ratio)
            else:
                overtone, fine_cents, res, gain = r - 1, 0.0, 0.0, -72.0
            self.set(f"{pre}f{r}_overtone", overtone).set(f"{pre}f{r}_fine", fine_cents)
            self.set(f"{pre}f{r}_res", res).set(f"{pre}f{r}_gain", gain)
        return self

    def bank_off(self, b):
        return self.bank(b, [], level=0.0)

    # -- envelopes ----------------------------------------------------------
    def envelope(self, e, stages):
        """Eight (time, level, curve) stages; 3 to 7 loop while the key is
        held, 8 is the release."""
        assert len(stages) == 8
        for k, stage in enumerate(stages, start=1):
            time, level, curve = (tuple(stage) + (0.0,))[:3]
            self.set(f"env{e}_stage{k}Time", time).set(f"env{e}_stage{k}Level", level)
            self.set(f"env{e}_stage{k}Curve", curve)
        return self

    def adsr(self, e, attack, decay, sustain, release, attack_curve=0.0, decay_curve=0.0, release_curve=0.0):
        hold = [(0.2, sustain)] * 5
        return self.envelope(e, [(attack, 1.0, attack_curve), (decay, sustain, decay_curve)] + hold
                             + [(release, 0.0, release_curve)])

    def amp(self, attack, decay, sustain, release, **curves):
        return self.adsr(0, attack, decay, sustain, release, **curves)

    def looping(self, e, attack, first, loop, release, attack_curve=0.0, release_curve=0.0):
        """Attack to full level, a first (time, level) stage, then five
        (time, level[, curve]) stages that repeat while the key is held."""
        assert len(loop) == 5
        return self.envelope(e, [(attack, 1.0, attack_curve), first] + list(loop)
                             + [(release, 0.0, release_curve)])

    # -- modulation ---------------------------------------------------------
    def lfo(self, n, rate=1.0, wave="sine", shape=0.0, sync=None, free=False):
        """LFO n at a free rate in Hz, or synced to a division like "1/8"."""
        pre = f"lfo{n}_"
        self.set(pre + "waveform", choice(pre + "waveform", wave)).set(pre + "rate", rate)
        self.set(pre + "shape", shape).set(pre + "global", 1 if free else 0)
        self.set(pre + "sync", 1 if sync else 0)
        self.set(pre + "division", choice(pre + "division", sync) if sync else PARAMS[pre + "division"].default)
        return self

    def mod(self, slot, source, destination, amount):
        pre = f"mod{slot}_"
        self.set(pre + "enabled", 1).set(pre + "source", choice(pre + "source", source))
        self.set(pre + "destination", choice(pre + "destination", destination)).set(pre + "amount", amount)
        return self

    def vibrato(self, rate=5.0, attack=0.0):
        return self.set("vibratoSpeed", rate).set("vibratoAttack", attack)

    def route(self, mode, a=0.0, b=0.0):
        """Cross-modulation of the banks: "ring" 1>2>3, "ring+" 1+2>3,
        "fm" 1>2>3, "fm+" 1+2>3, with depths A and B."""
        return (self.set("modRouteMode", choice("modRouteMode", ROUTE_MODES[mode])).set("modRouteAmountA", a)
                .set("modRouteAmountB", b))

    # -- output -------------------------------------------------------------
    def filter(self, i, kind, cutoff, q=1.0, pan=0.0):
        pre = f"sharedFilter{i}_"
        self.set(pre + "type", choice(pre + "type", FILTER_TYPES[kind])).set(pre + "cutoff", cutoff)
        self.set(pre + "resonance", q).set(pre + "pan", pan)
        return self

    def series(self, on=True):
        return self.set("sharedFilterTopology", choice("sharedFilterTopology", "Series" if on else "Parallel"))

    def delay(self, mix, time=250.0, feedback=0.35, spread=0.25):
        return (self.set("delayMix", mix).set("delayTime", time).set("delayFeedback", feedback)
                .set("delaySpread", spread))

    def master(self, db):
        return self.set("masterVol", db)

    # -- what the name promises ----------------------------------------------
    def expect(self, **promises):
        """What the sound must show, measured by vorlin-preset-check:
        pitch ("note", "octave below" for a sub, None for unpitched),
        bass (may fall at C6), mono (needs no stereo), partials (ratios to
        the note that must sound at C4) and (low, high) ranges, None for an
        open end: decay40 (s from the note-on to -40 dB), sustain (dB under
        the peak at 1.2-1.5 s), noise (share of the held C4 that is not
        steady partials), movement (dB spread over 8 s), width (side under
        mid, dB)."""
        known = {"pitch", "bass", "mono", "partials", "decay40", "sustain", "noise", "movement", "width"}
        assert set(promises) <= known, set(promises) - known
        self.character.update(promises)
        return self


class P:
    """One partial: a frequency ratio to the note (1 is the note itself),
    its resonance (below about 0.70 it rings out by itself, above it sustains
    while the volume envelope lets it) and its level in dB."""

    def __init__(self, ratio, res=0.6, gain=0.0):
        self.ratio, self.res, self.gain = ratio, res, gain

    def _placement(self, bank_ratio):
        relative = self.ratio / bank_ratio
        overtone = min(max(int(round(relative)) - 1, 0), 10)
        return overtone, cents(relative / (overtone + 1))

    def reachable(self, bank_ratio):
        return abs(self._placement(bank_ratio)[1]) <= 100.0

    def place(self, bank_ratio):
        """Overtone and fine tune that put the partial at its ratio in a bank
        transposed by bank_ratio."""
        overtone, fine = self._placement(bank_ratio)
        assert abs(fine) <= 100.0, (self.ratio, bank_ratio, fine)
        return overtone, round(fine, 2), self.res, self.gain


# ---------------------------------------------------------------------------
# Files.

OLDER_CATEGORIES = ("Bass", "Keys", "Pad", "Wind")
TRANSITIONAL = ("Winds & Glass", "Vorlin Brass")


def generation(category, name):
    if (category, name) == TRANSITIONAL:
        return "transitional"
    return "older" if category in OLDER_CATEGORIES else "newer"


def retired_values(values):
    """Plausible values for the IDs older versions stored."""
    v = {}
    for b in (1, 2, 3):
        v[f"b{b}_attack"] = values["env0_stage1Time"]
        v[f"b{b}_decay"] = values["env0_stage2Time"]
        v[f"b{b}_sustain"] = values["env0_stage2Level"]
        v[f"b{b}_release"] = values["env0_stage8Time"]
        v[f"b{b}_gain"] = 0.0
        v[f"b{b}_mode"] = 0.0 if values[f"b{b}_peakNoise"] < 0.5 else 1.0
    for e in range(4):
        v[f"env{e}_timeScale"] = 1.0
    mode = int(values["modRouteMode"])
    v["fmAmountA"] = values["modRouteAmountA"] if mode >= 2 else 0.0
    v["fmAmountB"] = values["modRouteAmountB"] if mode >= 2 else 0.0
    v["fmRouting"] = float(mode - 2) if mode >= 2 else 0.0
    v["noiseType"] = 0.0
    v["volAttack"] = values["env0_stage1Time"]
    v["volDecay"] = values["env0_stage2Time"]
    v["volSustain"] = values["env0_stage2Level"]
    v["volRelease"] = values["env0_stage8Time"]
    return v


def old_route_value(route, style):
    """The old encoding of a bank's filter route: up to 1 meant filter 1,
    up to 2 filter 2, above that both."""
    assert route in (-1.0, 0.0, 1.0), "older presets route each bank to one filter or both"
    return {-1.0: (1.0, 0.0)[style % 2], 1.0: 2.0, 0.0: 3.0}[route]


def render_file(category, name, patch):
    gen = generation(category, name)
    values = {pid: legal_value(pid, patch.get(pid)) for pid in PARAMS}
    rng = random.Random(f"{category}/{name}")
    entries = {}  # id -> text or None (no value attribute)
    root_attributes = []

    if gen == "newer":
        root_attributes = [("vorlinFilterRouteVersion", "1"), ("vorlinPresetLabVersion", "1")]
        for pid, value in values.items():
            entries[pid] = number_text(value)
    else:
        ids = [pid for pid in PARAMS if gen == "transitional" or pid != "limiterEnabled"]
        for pid in ids:
            entries[pid] = number_text(values[pid])
        for pid, value in retired_values(values).items():
            entries[pid] = number_text(f32(value))

        routes = [values[f"b{b}_sharedFilter"] for b in (1, 2, 3)]
        if gen == "transitional":
            root_attributes = [("vorlinFilterRouteVersion", "1")]
        elif patch.current_route_encoding:
            assert any(r < 0.0 for r in routes), "the current encoding is recognised by a negative route"
        else:
            # Written before the route encoding changed; the loader migrates it.
            style = rng.randrange(2)
            for b in (1, 2, 3):
                entries[f"b{b}_sharedFilter"] = number_text(old_route_value(values[f"b{b}_sharedFilter"], style + b))

        # Parameters never touched since the patch was made were saved
        # without a value: some of those still at their default.
        untouched = sorted(pid for pid in ids if values[pid] == legal_value(pid, PARAMS[pid].default)
                           and not pid.endswith("_sharedFilter"))
        count = 75 + rng.randrange(12)
        assert len(untouched) >= count, (category, name, len(untouched))
        for pid in rng.sample(untouched, count):
            entries[pid] = None

    newline = "\r\n" if gen == "older" else "\n"
    lines = ['<?xml version="1.0" encoding="UTF-8"?>', ""]
    lines.append("<PARAMETERS" + "".join(f' {k}="{v}"' for k, v in root_attributes) + ">")
    for pid in sorted(entries):  # the parameter state keeps its IDs sorted
        text = entries[pid]
        if text is None:
            lines.append(f'  <PARAM id="{pid}"/>')
        else:
            lines.append(f'  <PARAM id="{pid}" value="{text}"/>')
    lines.append("</PARAMETERS>")
    return newline.join(lines) + newline


TARGET_LOUDNESS = -21.5  # K-weighted loudest 400 ms of every note, LUFS-like
PEAK_CEILING = -1.2      # dBFS for single notes and the chord, under the limiter's 0.94
BASS_FALL_AT_C6 = 3.0    # a bass may fall this much further at C6 than others


def suggest_levels(recipes, measurements):
    """Prints a LEVELS table that centres every measured preset's three
    notes on the target loudness, as far as its peaks (single notes and the
    chord) and the master level's range allow. With several measurement
    files the loudness is averaged (presets with a noise exciter differ a
    little from run to run) and the highest peak counts."""
    rows = {}
    for path in measurements:
        with open(path, encoding="utf-8") as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                cells = line.rstrip("\n").split("\t")
                if len(cells) != len(header) or "ldC4" not in header:
                    break
                row = dict(zip(header, cells))
                category, _, name = row["preset"].rpartition("/")
                rows.setdefault((category, name), []).append(row)
    print("LEVELS = {")
    for category, name, make in recipes.PRESETS:
        old = recipes.LEVELS.get((category, name), 0.0)
        measured = rows.get((category, name))
        trim, note = old, ""
        if measured:
            mean = lambda key: sum(float(r[key]) for r in measured) / len(measured)
            notes = [mean("ldC2"), mean("ldC4"), mean("ldC6")]
            if category in ("Bass", "Basses") or "Bass" in name.split():
                notes[2] += BASS_FALL_AT_C6 / 2.0
            centre = 0.5 * (max(notes) + min(notes))
            peak = max(max(float(r["pkNote"]), float(r["pkChord"])) for r in measured)
            trim = old + TARGET_LOUDNESS - centre
            if peak + trim - old > PEAK_CEILING:
                trim = old + PEAK_CEILING - peak
                note = "  # held back by its peaks"
            base = make().get("masterVol")
            trim = min(max(trim, -60.0 - base), 12.0 - base)
        print(f"    ({category!r}, {name!r}): {trim:.1f},{note}")
    print("}")


def check_files(engine, written):
    """Every file must load in the engine as exactly its patch (the limiter
    aside in files that do not carry it)."""
    loaded = engine.loaded_values([path for path, _, _ in written])
    for path, patch, gen in written:
        values = loaded[os.path.basename(path)]
        assert values is not None, f"{path} does not load"
        for pid, p in PARAMS.items():
            intended = legal_value(pid, patch.get(pid))
            if pid == "limiterEnabled" and gen == "older":
                continue
            tolerance = 0.0 if p.kind != FLOAT else 1.0e-5 * (p.hi - p.lo)
            assert abs(values[pid] - intended) <= tolerance, (path, pid, values[pid], intended)


def title_of(category, name):
    """"Category/Name", or the name alone for a preset outside every category."""
    return f"{category}/{name}" if category else name


def character_of(category, name, patch):
    """The promises of one preset, with the defaults filled in."""
    c = dict(patch.character)
    bass = category in ("Bass", "Basses") or "Bass" in name.split()
    c.setdefault("bass", bass)
    c.setdefault("mono", bass)  # a bass may stay in the middle
    pitch = c.get("pitch", "note")
    c["pitch"] = "none" if pitch is None else pitch
    out = {"pitch": c["pitch"], "bass": c["bass"], "mono": c["mono"]}
    if "partials" in c:
        out["partials"] = list(c["partials"])
    for key in ("decay40", "sustain", "noise", "movement", "width"):
        if key in c:
            low, high = c[key]
            out[key] = [low, high]
    return out


def main(argv):
    parser = argparse.ArgumentParser(description="Write the factory presets.")
    parser.add_argument("--out", default=os.path.join(REPO, "resources", "presets"))
    parser.add_argument("--only", default="", help="write only presets whose file name contains this text")
    parser.add_argument("--engine", default=DEFAULT_ENGINE,
                        help="the built vorlin-preset-check, which knows the parameter set (default: build/bin)")
    parser.add_argument("--character", default=os.path.join(HERE, "character.json"),
                        help="where to write what each name promises (for vorlin-preset-check --character)")
    parser.add_argument("--suggest-levels", metavar="CHECK_OUTPUT", nargs="+",
                        help="print a LEVELS table from vorlin-preset-check output (one or more runs) and stop")
    args = parser.parse_args(argv)

    _self_test_number_text()
    sys.dont_write_bytecode = True  # no __pycache__ beside the recipes
    sys.path.insert(0, HERE)
    sys.modules.setdefault("make_presets", sys.modules[__name__])  # the recipes share this parameter set
    engine = Engine(args.engine)
    use_engine(engine)
    import recipes

    if args.suggest_levels:
        suggest_levels(recipes, args.suggest_levels)
        return

    titles = [title_of(category, name) for category, name, _ in recipes.PRESETS]
    assert len(set(titles)) == len(titles), "two presets share a name"
    file_names = engine.file_names(titles)

    os.makedirs(args.out, exist_ok=True)
    written, characters = [], {}
    for category, name, make in recipes.PRESETS:
        patch = make()
        file_name = file_names[title_of(category, name)]
        # Keyed by the name the preset ships under, which the check reads
        # back from the file name.
        characters[file_name[:-4].replace("__", "/")] = character_of(category, name, patch)
        if args.only and args.only not in file_name:
            continue
        patch.master(patch.get("masterVol") + recipes.LEVELS.get((category, name), 0.0))
        path = os.path.join(args.out, file_name)
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(render_file(category, name, patch))
        written.append((path, patch, generation(category, name)))
    check_files(engine, written)
    with open(args.character, "w", encoding="utf-8") as f:
        f.write(json.dumps(characters, indent=1, ensure_ascii=False) + "\n")
    print(f"wrote {len(written)} presets to {os.path.relpath(args.out)}")


if __name__ == "__main__":
    main(sys.argv[1:])
