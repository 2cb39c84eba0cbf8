#!/usr/bin/env python3
"""Writes the 102 factory presets of Vorlin V2 into resources/presets/.

Every preset is a recipe: a small function that starts from a neutral patch
(one quiet, clean bank, dry, no modulation) and sets only what makes the sound.
The recipes live in recipes.py; this file knows the parameter set, the file
format and the three file generations of the factory set:

  older         Bass, Keys, Pad, Wind: CR LF, bare root, 284 PARAMs (the
                parameters without "limiterEnabled", plus the retired IDs),
                75 to 86 of them without "value", old filter-route encoding
  transitional  Winds & Glass/Vorlin Brass: LF, route version attribute,
                285 PARAMs (the older set plus "limiterEnabled")
  newer         all others: LF, both version attributes, the 255 parameters

Usage: python3 tools/presets/make_presets.py [--out FOLDER] [--only TEXT]
       python3 tools/presets/make_presets.py --suggest-levels CHECK.tsv...
The output is the same on every run.
"""

import argparse
import fnmatch
import math
import os
import random
import struct
import sys
import xml.etree.ElementTree as ElementTree

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))

# ---------------------------------------------------------------------------
# The parameter set, in creation order: id -> (kind, min, max, default, step)

FLOAT, INT, CHOICE, BOOL = "float", "int", "choice", "bool"

STAGE_TIME_DEFAULTS = [0.01, 0.12, 0.2, 0.2, 0.2, 0.2, 0.2, 0.3]
STAGE_LEVEL_DEFAULTS = [1.0, 0.72, 0.72, 0.72, 0.72, 0.72, 0.72, 0.0]

MOD_SOURCES = ["Vol Env", "Env 1", "Env 2", "Env 3", "LFO 1", "LFO 2", "LFO 3", "LFO 4",
               "Velocity", "Pitch Bend", "Mod Wheel"]
MOD_DESTINATIONS = ["Bank 1 Pitch", "Bank 2 Pitch", "Bank 3 Pitch",
                    "Bank 1 Volume", "Bank 2 Volume", "Bank 3 Volume",
                    "Mod A", "Mod B", "Filter 1 Cutoff", "Filter 2 Cutoff", "Noise Vol",
                    "Bank 1 Fine Tune", "Bank 2 Fine Tune", "Bank 3 Fine Tune",
                    "Bank 1 Vibrato Depth", "Bank 2 Vibrato Depth", "Bank 3 Vibrato Depth"]
FILTER_TYPES = ["lp", "bp", "hp", "notch", "peak"]
ROUTE_MODES = ["ring", "ring+", "fm", "fm+"]
LFO_WAVES = ["sine", "triangle", "square"]
LFO_DIVISIONS = ["1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "2/1", "4/1"]


def build_parameters():
    p = {}

    def add(pid, kind, lo, hi, default, step=0.0):
        p[pid] = (kind, lo, hi, default, step)

    add("vibratoSpeed", FLOAT, 0.1, 20.0, 5.0)
    add("vibratoAttack", FLOAT, 0.0, 10.0, 0.0, 0.001)
    add("modRouteMode", CHOICE, 0, 3, 0)
    add("modRouteAmountA", FLOAT, 0.0, 1.0, 0.0)
    add("modRouteAmountB", FLOAT, 0.0, 1.0, 0.0)
    add("peakAttack", FLOAT, 0.0, 0.5, 0.0)
    add("peakDecay", FLOAT, 0.001, 0.5, 0.01)
    add("peakShape", FLOAT, 0.0, 1.0, 0.5)
    add("noiseCutoff", FLOAT, 100.0, 12000.0, 5000.0, 0.1)
    add("noiseRes", FLOAT, 0.0, 1.0, 0.0)
    for i in (1, 2):
        add(f"sharedFilter{i}_cutoff", FLOAT, 20.0, 18000.0, 4000.0, 0.01)
        add(f"sharedFilter{i}_resonance", FLOAT, 1.0, 20.0, 1.0)
        add(f"sharedFilter{i}_pan", FLOAT, -1.0, 1.0, 0.0)
        add(f"sharedFilter{i}_type", CHOICE, 0, 4, 0)
    add("sharedFilterTopology", CHOICE, 0, 1, 0)
    for e in range(4):
        for k in range(1, 9):
            add(f"env{e}_stage{k}Time", FLOAT, 0.0005, 10.0, STAGE_TIME_DEFAULTS[k - 1])
            add(f"env{e}_stage{k}Level", FLOAT, 0.0, 1.0, STAGE_LEVEL_DEFAULTS[k - 1])
            add(f"env{e}_stage{k}Curve", FLOAT, -1.0, 1.0, 0.0)
    for l in range(1, 5):
        add(f"lfo{l}_waveform", CHOICE, 0, 2, 0)
        add(f"lfo{l}_rate", FLOAT, 0.01, 30.0, 1.0)
        add(f"lfo{l}_sync", BOOL, 0, 1, 0)
        add(f"lfo{l}_division", CHOICE, 0, 7, 2)
        add(f"lfo{l}_shape", FLOAT, -1.0, 1.0, 0.0)
        add(f"lfo{l}_global", BOOL, 0, 1, 0)
    for m in range(1, 9):
        add(f"mod{m}_enabled", BOOL, 0, 1, 0)
        add(f"mod{m}_source", CHOICE, 0, 10, 0)
        add(f"mod{m}_destination", CHOICE, 0, 16, 0)
        add(f"mod{m}_amount", FLOAT, -1.0, 1.0, 0.0)
    add("masterVol", FLOAT, -60.0, 12.0, 0.0)
    add("limiterEnabled", BOOL, 0, 1, 1)
    add("delayTime", FLOAT, 1.0, 1200.0, 250.0)
    add("delayFeedback", FLOAT, 0.0, 0.95, 0.35)
    add("delayMix", FLOAT, 0.0, 1.0, 0.25)
    add("delaySpread", FLOAT, 0.0, 1.0, 0.25)
    for b in (1, 2, 3):
        add(f"b{b}_octave", INT, -4, 4, 0)
        add(f"b{b}_semi", INT, -11, 11, 0)
        add(f"b{b}_fine", FLOAT, -100.0, 100.0, 0.0)
        add(f"b{b}_peakNoise", FLOAT, 0.0, 1.0, 0.5)
        add(f"b{b}_dist", FLOAT, 0.0, 1.0, 0.0)
        add(f"b{b}_pan", FLOAT, -1.0, 1.0, 0.0)
        add(f"b{b}_vol", FLOAT, 0.0, 1.0, 0.8)
        add(f"b{b}_sharedFilter", FLOAT, -1.0, 1.0, 0.0)
        add(f"b{b}_velVol", FLOAT, -1.0, 1.0, 0.0)
        add(f"b{b}_vibrato", FLOAT, -1.0, 1.0, 0.0)
        for r in (1, 2, 3, 4):
            add(f"b{b}_f{r}_overtone", INT, 0, 10, r - 1)
            add(f"b{b}_f{r}_fine", FLOAT, -100.0, 100.0, 0.0)
            add(f"b{b}_f{r}_res", FLOAT, 0.0, 1.0, 0.9283178)
            add(f"b{b}_f{r}_gain", FLOAT, -72.0, 0.0, 0.0)
    return p


PARAMS = build_parameters()
assert len(PARAMS) == 255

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
    kind, lo, hi, _, step = PARAMS[pid]
    value = min(max(float(value), lo), hi)
    if kind != FLOAT:
        return float(int(round(value)))
    if step > 0.0:
        value = lo + step * round((value - lo) / step)
        value = min(max(value, lo), hi)
    return f32(value)


# ---------------------------------------------------------------------------
# Patches.


def cents(ratio):
    return 1200.0 * math.log2(ratio)


class Patch:
    """A full set of parameter values, built up by the recipe helpers."""

    def __init__(self):
        self.values = {pid: info[3] for pid, info in PARAMS.items()}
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
        self.set(pre + "waveform", LFO_WAVES.index(wave)).set(pre + "rate", rate)
        self.set(pre + "shape", shape).set(pre + "global", 1 if free else 0)
        self.set(pre + "sync", 1 if sync else 0)
        self.set(pre + "division", LFO_DIVISIONS.index(sync) if sync else 2)
        return self

    def mod(self, slot, source, destination, amount):
        pre = f"mod{slot}_"
        self.set(pre + "enabled", 1).set(pre + "source", MOD_SOURCES.index(source))
        self.set(pre + "destination", MOD_DESTINATIONS.index(destination)).set(pre + "amount", amount)
        return self

    def vibrato(self, rate=5.0, attack=0.0):
        return self.set("vibratoSpeed", rate).set("vibratoAttack", attack)

    def route(self, mode, a=0.0, b=0.0):
        """Cross-modulation of the banks: "ring" 1>2>3, "ring+" 1+2>3,
        "fm" 1>2>3, "fm+" 1+2>3, with depths A and B."""
        return self.set("modRouteMode", ROUTE_MODES.index(mode)).set("modRouteAmountA", a).set("modRouteAmountB", b)

    # -- output -------------------------------------------------------------
    def filter(self, i, kind, cutoff, q=1.0, pan=0.0):
        pre = f"sharedFilter{i}_"
        self.set(pre + "type", FILTER_TYPES.index(kind)).set(pre + "cutoff", cutoff)
        self.set(pre + "resonance", q).set(pre + "pan", pan)
        return self

    def series(self, on=True):
        return self.set("sharedFilterTopology", 1 if on else 0)

    def delay(self, mix, time=250.0, feedback=0.35, spread=0.25):
        return (self.set("delayMix", mix).set("delayTime", time).set("delayFeedback", feedback)
                .set("delaySpread", spread))

    def master(self, db):
        return self.set("masterVol", db)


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
        untouched = sorted(pid for pid in ids if values[pid] == legal_value(pid, PARAMS[pid][3])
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


TARGET_LOUDNESS = -20.0  # the check tool's "loud" column, for every preset
PEAK_CEILING = -1.0      # dBFS for single notes, below the limiter's 0.94


def suggest_levels(recipes, measurements):
    """Prints a LEVELS table that moves every measured preset to the target
    loudness, as far as its peaks and the master level's range allow. With
    several measurement files the loudness is averaged (presets with a noise
    exciter differ a little from run to run) and the highest peak counts."""
    rows = {}
    for path in measurements:
        with open(path, encoding="utf-8") as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                cells = line.rstrip("\n").split("\t")
                if len(cells) != len(header):
                    continue
                row = dict(zip(header, cells))
                category, _, name = row["preset"].partition("/")
                rows.setdefault((category, name), []).append((float(row["loud"]), float(row["peak"])))
    print("LEVELS = {")
    for category, name, make in recipes.PRESETS:
        old = recipes.LEVELS.get((category, name), 0.0)
        measured = rows.get((category, name))
        trim = old
        note = ""
        if measured:
            loud = sum(m[0] for m in measured) / len(measured)
            peak = max(m[1] for m in measured)
            trim = old + TARGET_LOUDNESS - loud
            if peak + trim - old > PEAK_CEILING:
                trim = old + PEAK_CEILING - peak
                note = "  # held back by its peaks"
            base = make().get("masterVol")
            trim = min(max(trim, -60.0 - base), 12.0 - base)
        print(f"    ({category!r}, {name!r}): {trim:.1f},{note}")
    print("}")


def values_as_loaded(text):
    """What the preset loader makes of a file: the route migration for files
    in the old encoding, defaults for PARAMs without a value."""
    root = ElementTree.fromstring(text)
    params = [(e.get("id"), e.get("value")) for e in root.iter("PARAM")]
    routes = [(pid, v) for pid, v in params if v is not None and fnmatch.fnmatchcase(pid, "b?_sharedFilter")]
    migrate = (not any(f32(float(v)) < 0.0 for _, v in routes)) and "vorlinFilterRouteVersion" not in root.attrib
    loaded = {}
    for pid, v in params:
        if pid not in PARAMS:
            continue
        if v is None:
            loaded[pid] = legal_value(pid, PARAMS[pid][3])
            continue
        u = float(v)
        if migrate and fnmatch.fnmatchcase(pid, "b?_sharedFilter"):
            u = -1.0 if u <= 1.0 else (1.0 if u <= 2.0 else 0.0)
        loaded[pid] = legal_value(pid, u)
    return loaded


def check_file(category, name, patch, text):
    """The file must load as exactly the patch (the limiter aside in files
    that do not carry it)."""
    intended = {pid: legal_value(pid, patch.get(pid)) for pid in PARAMS}
    loaded = values_as_loaded(text)
    for pid, value in intended.items():
        if pid == "limiterEnabled" and pid not in loaded:
            continue
        assert loaded.get(pid) == value, (category, name, pid, loaded.get(pid), value)
    assert intended["limiterEnabled"] == 1.0


def main(argv):
    parser = argparse.ArgumentParser(description="Write the factory presets.")
    parser.add_argument("--out", default=os.path.join(REPO, "resources", "presets"))
    parser.add_argument("--only", default="", help="write only presets whose file name contains this text")
    parser.add_argument("--suggest-levels", metavar="CHECK_OUTPUT", nargs="+",
                        help="print a LEVELS table from vorlin-preset-check output (one or more runs) and stop")
    args = parser.parse_args(argv)

    _self_test_number_text()
    sys.dont_write_bytecode = True  # no __pycache__ beside the recipes
    sys.path.insert(0, HERE)
    import recipes

    if args.suggest_levels:
        suggest_levels(recipes, args.suggest_levels)
        return

    os.makedirs(args.out, exist_ok=True)
    written = 0
    seen = set()
    for category, name, make in recipes.PRESETS:
        file_name = f"{category}__{name}.xml"
        assert file_name not in seen, file_name
        seen.add(file_name)
        if args.only and args.only not in file_name:
            continue
        patch = make()
        patch.master(patch.get("masterVol") + recipes.LEVELS.get((category, name), 0.0))
        text = render_file(category, name, patch)
        check_file(category, name, patch, text)
        with open(os.path.join(args.out, file_name), "w", encoding="utf-8", newline="") as f:
            f.write(text)
        written += 1
    print(f"wrote {written} presets to {os.path.relpath(args.out)}")


if __name__ == "__main__":
    main(sys.argv[1:])
