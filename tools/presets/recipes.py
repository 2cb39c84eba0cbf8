"""The factory presets of Vorlin V2, one recipe each.

A recipe starts from Patch() (one quiet, clean bank of decaying partials, dry)
and sets what makes the sound. Partials are given as frequency ratios to the
played note: P(ratio, res, gain). Resonance below about 0.70 rings out on its
own, for a number of cycles, so higher partials and notes die sooner (0.60
about 50 cycles to -40 dB, 0.68 about 200, 0.699 over 1000); above it the
partial sustains like an oscillator until the volume envelope closes (0.72
quiet, 0.75 medium, 0.9 and up full level and quickest to speak). Gains are
in dB.

LEVELS at the end holds each preset's master trim, set by measurement with
vorlin-preset-check so that the set plays at an even loudness.
"""

import math

from make_presets import Patch, P


def harmonics(numbers, res, top=0.0, slope=6.0):
    """Partials on the given harmonic numbers, falling `slope` dB per octave
    from `top` (6 dB per octave is a sawtooth's spectrum)."""
    return [P(n, res=res, gain=top - slope * math.log2(n)) for n in numbers]


def saw(p, res=0.9, top=-20.0, octave=0, level=0.6, slope=6.0, banks=(1, 2), **bank):
    """A bright harmonic stack over up to two banks: harmonics 1-4 and 5-7.
    No eighth: at C6 it would lie above the resonators' limit and pile up
    there, out of tune."""
    groups = [[1, 2, 3, 4], [5, 6, 7]]
    scale = 2.0 ** octave
    for b, numbers in zip(banks, groups):
        partials = [P(n * scale, res=res, gain=top - slope * math.log2(n)) for n in numbers]
        p.bank(b, partials, octave=octave, level=level, **bank)
    return p


def square(p, b, res=0.95, gain=0.0, drive=0.8, octave=0, level=0.5, **bank):
    """A square-ish tone: one full sine partial driven into the bank's soft
    clipper, which adds the odd harmonics."""
    return p.bank(b, [P(2.0 ** octave, res=res, gain=gain)], octave=octave, dist=drive, level=level, **bank)


def low_lift(p, tone="lp", cutoff=2000.0, q=1.0, pan=0.0, lift=40.0):
    """Both output filters in series: a gentle peak under the keyboard's
    lowest notes (the ear, and a K-weighted meter, hear a 65 Hz fundamental
    about 3 dB softer than one at 262 Hz), then the tone filter. Every bank
    feeds filter 1, so the voice is placed by `pan` alone."""
    p.series()
    p.filter(1, "peak", lift, q=1.0)
    p.filter(2, tone, cutoff, q=q, pan=pan)
    for b in (1, 2, 3):
        p.set(f"b{b}_sharedFilter", -1.0)
    return p


def strike(p, tau=0.0025, attack=0.0, noise_cutoff=5000.0, noise_res=0.0):
    """A mallet, hammer or finger: the exciter pulse decays with time
    constant `tau`. From 2.5 ms up it strikes every note of the keyboard
    alike (a resonator takes in more of a short pulse the higher it is
    tuned, which a longer pulse cancels); brightness then comes from the
    partials' own levels."""
    return p.exciter(attack=attack, decay=4.0 * tau, shape=0.04, noise_cutoff=noise_cutoff, noise_res=noise_res)


def keyboard_eq(p, low=30.0, high=1300.0, high_q=1.0, pan=0.0):
    """Both output filters in series as two peaks, one under the lowest
    notes and one around the top octaves: a struck partial rings for a
    number of cycles, so high notes die sooner and low ones are heard
    softer; the two peaks even the keyboard out. Every bank feeds filter 1;
    the voice is placed by `pan` alone (width comes from the echo)."""
    p.series()
    p.filter(1, "peak", low, q=1.0)
    p.filter(2, "peak", high, q=high_q, pan=pan)
    for b in (1, 2, 3):
        p.set(f"b{b}_sharedFilter", -1.0)
    return p


def stiff(n, b=0.0004):
    """Partial n of a stiff string, sharpened by its stiffness b."""
    return n * math.sqrt(1.0 + b * n * n)


def free_slot(p):
    """The first modulation slot not yet in use."""
    return next(m for m in range(1, 9) if not p.get(f"mod{m}_enabled"))


def bloom(p, detunes, seconds=3.0, env=3):
    """Banks that drift apart in tune only after the note has started: a
    chorus detuned from the onset beats so slowly on low notes that they
    begin half cancelled for seconds. `detunes` maps bank to cents."""
    p.adsr(env, seconds, 0.1, 1.0, 1.0, attack_curve=-0.3)
    for b, cents in detunes.items():
        p.mod(free_slot(p), f"Env {env}", f"Bank {b} Fine Tune", cents / 100.0)
    return p


def breathing(level=0.9, depth=0.12, period=1.6):
    """Five looping (time, level) stages that make a held sound breathe."""
    times = [1.0, 1.25, 0.85, 1.4, 1.1]
    levels = [level, level - depth, level - 0.4 * depth, level - depth * 0.8, level - 0.2 * depth]
    return [(t * period, l, 0.0) for t, l in zip(times, levels)]


# ===========================================================================
# Foundations: one clear example of each way the engine makes sound.

def harmonic_bass():
    # Round, firm bass: the note and its first harmonics sustaining, a
    # felt-like thump on the attack, low-pass warmth.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    p.bank(1, [P(1, res=0.92, gain=-16), P(2, res=0.9, gain=-22), P(3, res=0.85, gain=-30),
               P(4, res=0.85, gain=-34)], level=1.0)
    p.bank(2, [P(1, res=0.68, gain=-4), P(2, res=0.66, gain=-10)], level=0.4)
    low_lift(p, "lp", 1200.0, q=1.2)
    p.amp(0.003, 0.35, 0.75, 0.18, decay_curve=0.5, release_curve=0.4)
    return p


def init():
    # Where a new instance starts: one struck body of three plain harmonic
    # partials, the upper ones softer and shorter, on the sustaining volume
    # envelope; centred, dry, nothing moving. A clean page to build on.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.698, gain=0), P(2, res=0.694, gain=-9), P(3, res=0.69, gain=-16)], level=0.8,
           velocity=0.5)
    p.bank_off(2)
    keyboard_eq(p)
    p.amp(0.001, 8.0, 1.0, 0.3, release_curve=0.5)
    p.expect(partials=[1, 2], decay40=(1.5, None), mono=True)
    return p


def struck_key(bright=1.0, damp=0.35):
    # A struck string key: two strings per note a hair apart, so the tone
    # beats and falls in two stages (prompt, then a long aftersound); the
    # partials of a stiff string, sharp and shorter the higher they are;
    # a felt hammer; a damper on release.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.6993, gain=0), P(stiff(2), res=0.698, gain=-5), P(stiff(3), res=0.696, gain=-10),
               P(stiff(4), res=0.693, gain=-14)], level=0.8, velocity=0.5)
    p.bank(2, [P(1, res=0.696, gain=-3), P(stiff(2), res=0.694, gain=-8)], fine=1.5, level=0.6, velocity=0.5)
    p.bank(3, [P(stiff(5), res=0.686, gain=-16 - 6 * (1 - bright)), P(stiff(6), res=0.682, gain=-19),
               P(stiff(7), res=0.678, gain=-23)], level=0.6 * bright, velocity=0.7)
    keyboard_eq(p)
    p.amp(0.001, 6.0, 1.0, damp, release_curve=0.5)
    p.delay(0.12, time=140.0, feedback=0.25, spread=0.6)
    p.expect(partials=[1, stiff(2), stiff(3)], decay40=(3.0, None), sustain=(None, -6))
    return p


def bell_mallet():
    # A mallet on a metal bar: the bar's inharmonic modes (1, 2.76, 5.40,
    # 8.93) ring long, the high ones fade first; a soft echo behind.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.6995, gain=0)], level=0.8, velocity=0.5)
    p.bank(2, [P(2.76, res=0.698, gain=-7), P(5.40, res=0.696, gain=-13), P(8.93, res=0.66, gain=-18)], level=0.8,
           velocity=0.6)
    keyboard_eq(p)
    p.amp(0.001, 4.0, 1.0, 1.6, release_curve=0.5)
    p.delay(0.18, time=330.0, feedback=0.3, spread=0.5)
    p.expect(partials=[1, 2.76, 5.40], decay40=(3.0, None), sustain=(None, -3))
    return p


def harmonic_organ(full=False):
    # Drawbar organ, 8' 4' 2 2/3' pulled out with a whisper of 16': steady
    # sine partials switched by the key, a faint key click, the drawbars
    # split between two speakers.
    p = Patch()
    p.exciter(shape=0.01, decay=0.009)
    p.bank(1, [P(1, res=0.95, gain=-18), P(3, res=0.95, gain=-26), P(0.5, res=0.95, gain=-30)], level=0.8,
           route=-1.0)
    p.bank(2, [P(2, res=0.95, gain=-21), P(4, res=0.95, gain=-32)], level=0.8, route=1.0)
    # Key click: high partials that die within milliseconds.
    p.bank(3, [P(5, res=0.3, gain=0), P(7, res=0.2, gain=-3)], level=0.08)
    p.filter(1, "lp", 2600.0, pan=-0.35)
    p.filter(2, "lp", 2600.0, pan=0.35)
    p.amp(0.004, 0.05, 1.0, 0.06)
    p.delay(0.1, time=90.0, feedback=0.2, spread=0.8)
    p.expect(partials=[1, 2, 3], sustain=(-3, None), noise=(None, 0.05))
    if full:
        # Every drawbar out (16' to 1 1/3', the 1' left in for the highs),
        # third-harmonic percussion that rings out on its own while the
        # drawbars sustain, and a rotary speaker: the treble horn and the
        # bass drum swirl at their own speeds, panned apart.
        p.exciter(shape=0.04, decay=0.01)
        p.bank(1, [P(1, res=0.95, gain=-17), P(1.5, res=0.95, gain=-24), P(2, res=0.95, gain=-21),
                   P(0.5, res=0.95, gain=-25)], level=0.6, route=-1.0)
        p.bank(2, [P(3, res=0.95, gain=-24), P(4, res=0.95, gain=-27), P(5, res=0.95, gain=-30),
                   P(6, res=0.95, gain=-31)], level=1.0, route=1.0)
        p.bank(3, [P(3, res=0.694, gain=-6)], level=0.5, route=1.0)
        p.lfo(1, rate=5.8)
        p.lfo(2, rate=6.7)
        p.mod(1, "LFO 1", "Bank 1 Volume", 0.2)
        p.mod(2, "LFO 2", "Bank 2 Volume", -0.35)
        p.mod(3, "LFO 2", "Bank 2 Fine Tune", 0.06)
        p.mod(4, "LFO 1", "Filter 2 Cutoff", 0.15)
        p.filter(1, "lp", 2000.0, pan=-0.6)
        p.filter(2, "lp", 2800.0, pan=0.6)
        p.expect(partials=[1, 1.5, 2, 3, 4], sustain=(-4, None), movement=(1.0, None), width=(-20, None))
    return p


def airy_wind(variant=0):
    # Breath through a pipe: noise rings broad resonances on the note's
    # harmonics into a hiss with a colour of the note, a soft steady tone
    # under it, vibrato that arrives late; a wide echo.
    p = Patch()
    p.exciter(noise_cutoff=6000.0)
    p.bank(1, [P(1, res=0.2, gain=-6), P(2, res=0.3, gain=-3), P(3, res=0.25, gain=-7),
               P(5, res=0.2, gain=-12)], level=0.8, noise=1.0, vibrato=0.1, route=-1.0)
    p.bank(2, [P(1, res=0.9, gain=-13), P(2, res=0.9, gain=-30)], level=0.5, vibrato=0.1, route=1.0)
    p.vibrato(4.8, 0.7)
    low_lift(p, "lp", 1000.0, pan=-0.1, lift=35.0)
    p.amp(0.35, 0.4, 0.85, 0.6, attack_curve=-0.2)
    p.delay(0.3, time=420.0, feedback=0.4, spread=0.7)
    p.expect(noise=(0.12, None), width=(-20, None))
    if variant:
        # Darker and slower, the noise swelling in and out with the breath.
        p.exciter(noise_cutoff=3500.0)
        p.lfo(1, rate=0.3)
        p.mod(1, "LFO 1", "Noise Vol", 0.35)
        p.mod(2, "Vol Env", "Noise Vol", 0.9)
        p.exciter(noise_cutoff=3000.0)
        low_lift(p, "peak", 180.0, pan=0.15, lift=40.0)
        p.amp(1.3, 0.5, 0.85, 1.5, attack_curve=-0.3)
        p.expect(noise=(0.12, None), movement=(1.5, None), width=(-20, None))
    return p


def evolving_pad(variant=0):
    # A pad that swells in and keeps moving: three banks a few cents apart,
    # a looping envelope that breathes, slow filter sweeps left and right
    # and a wide echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-22), level=0.7, route=-1.0)
    p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-23), level=0.7, route=1.0)
    p.bank(3, harmonics([1, 2, 4, 6], res=0.9, top=-25), level=0.6)
    p.filter(1, "lp", 3000.0, pan=-0.5)
    p.filter(2, "lp", 3200.0, pan=0.5)
    p.looping(0, 1.2, (0.8, 0.9), breathing(0.9, 0.25, 1.6), 2.2, attack_curve=-0.3, release_curve=0.4)
    p.lfo(1, rate=0.13, wave="triangle")
    p.lfo(2, rate=0.21)
    p.mod(1, "LFO 1", "Filter 1 Cutoff", 0.25)
    p.mod(2, "LFO 2", "Filter 2 Cutoff", -0.25)
    p.delay(0.3, time=480.0, feedback=0.45, spread=0.8)
    bloom(p, {2: 5.0, 3: -5.0})
    p.expect(movement=(2.0, None), width=(-15, None), sustain=(-6, None))
    if variant:
        # The atmospheric version: darker, slower, a fifth on top that fades
        # in through its own envelope as the note is held.
        p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-23, slope=3), level=0.7, route=-1.0)
        p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-24, slope=3), level=0.7, route=1.0)
        p.bank(3, [P(1.5, res=0.9, gain=-24), P(3, res=0.9, gain=-28)], semi=7, level=0.7)
        p.adsr(1, 3.0, 1.0, 1.0, 2.0, attack_curve=-0.4)
        p.mod(4, "Vol Env", "Bank 3 Volume", -0.8)
        p.mod(5, "Env 1", "Bank 3 Volume", 0.8)
        p.filter(1, "lp", 2600.0, pan=-0.6)
        p.filter(2, "lp", 2800.0, pan=0.6)
        p.looping(0, 1.5, (1.0, 0.85), breathing(0.85, 0.3, 2.2), 3.0, attack_curve=-0.4, release_curve=0.4)
        p.delay(0.38, time=620.0, feedback=0.55, spread=0.9)
        p.expect(movement=(2.0, None), width=(-15, None))
    return p


def fm_ring_texture():
    # Metallic, animated texture: an off-key bank ring-modulates the
    # fundamental bank, which in turn rings the third; an LFO breathes the
    # ring depth so the sidebands come and go.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03)
    p.bank(1, [P(3.5, res=0.9, gain=-16)], level=0.0)
    p.bank(2, [P(1, res=0.9, gain=-18), P(2, res=0.9, gain=-26)], level=0.8, route=-0.4)
    p.bank(3, [P(2.01, res=0.9, gain=-22), P(3.5, res=0.9, gain=-28)], level=0.7, route=1.0)
    p.route("ring", a=0.4, b=0.3)
    p.lfo(1, rate=0.4, wave="triangle")
    p.mod(1, "LFO 1", "Mod A", 0.4)
    p.mod(2, "LFO 1", "Mod B", -0.3)
    p.filter(1, "lp", 2500.0, pan=-0.4)
    p.filter(2, "lp", 1800.0, q=1.5, pan=0.6)
    p.amp(0.05, 0.6, 0.7, 0.6)
    p.delay(0.22, time=375.0, feedback=0.4, spread=0.6)
    p.expect(movement=(1.5, None), width=(-20, None))
    return p


def resonant_percussion(metal=False):
    # A tuned hand drum: the skin's modes (1, 1.59, 2.14, 2.65), a pitch
    # drop at the strike and a slap of noise.
    p = Patch()
    strike(p, tau=0.0025, noise_cutoff=4000.0)
    p.bank(1, [P(1, res=0.69, gain=0), P(1.59, res=0.68, gain=-6), P(2.14, res=0.67, gain=-10),
               P(2.65, res=0.66, gain=-14)], level=1.0, velocity=0.6)
    p.bank(2, [P(3.6, res=0.0, gain=0), P(5.2, res=0.0, gain=-3)], level=0.25, noise=0.8)
    p.adsr(1, 0.0005, 0.09, 0.0, 0.05, decay_curve=0.6)
    p.mod(1, "Env 1", "Bank 1 Pitch", 0.12)
    p.mod(2, "Env 1", "Noise Vol", 1.0)
    keyboard_eq(p)
    p.amp(0.001, 1.0, 1.0, 0.5, release_curve=0.5)
    p.delay(0.1, time=120.0, feedback=0.2, spread=0.7)
    p.expect(partials=[1, 1.59, 2.14], decay40=(0.3, 2.0))
    if metal:
        # The experimental one: a steel tongue whose ring is crossed with an
        # off-key sine (ring modulation), a pitch drop at the strike, a long
        # metallic tail and a rhythmic echo.
        p.bank(1, [P(1.41, res=0.9, gain=-8)], semi=6, level=0.0)
        p.bank(2, [P(1, res=0.6985, gain=0), P(2.4, res=0.695, gain=-8), P(4.1, res=0.69, gain=-12),
                   P(5.6, res=0.685, gain=-16)], level=0.9, velocity=0.6)
        p.bank(3, [P(3.6, res=0.5, gain=0), P(5.2, res=0.4, gain=-3)], level=0.2, noise=0.8)
        p.route("ring", a=0.35)
        p.mod(1, "Env 1", "Bank 2 Pitch", 0.08)
        keyboard_eq(p, high=1500.0, pan=0.1)
        p.delay(0.25, time=187.5, feedback=0.45, spread=0.8)
        p.expect(partials=[1, 2.4, 4.1], decay40=(1.5, None))
    return p


def resonant_choir():
    # A choir on "ah": a soft voice-like harmonic source, breath noise
    # ringing broad resonators on the vowel's overtones, a gentle formant
    # peak; a slow swell, ensemble detune and vibrato.
    p = Patch()
    p.exciter(noise_cutoff=6000.0)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-22, slope=7), level=0.6, vibrato=0.1, route=-1.0)
    p.bank(2, [P(1, res=0.4, gain=-6), P(2, res=0.4, gain=-8), P(3, res=0.35, gain=-4), P(4.5, res=0.3, gain=-6)],
           noise=1.0, level=0.28, vibrato=0.1, route=-1.0)
    p.bank(3, harmonics([1, 2, 3, 5], res=0.9, top=-24, slope=7), level=0.5, vibrato=0.12, route=-1.0)
    low_lift(p, "lp", 1100.0, q=1.2, pan=-0.1, lift=70.0)
    p.vibrato(5.2, 0.6)
    p.amp(0.6, 0.5, 0.9, 1.2, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.3, time=540.0, feedback=0.45, spread=0.8)
    bloom(p, {3: -5.0})
    p.expect(noise=(0.1, None), width=(-20, None))
    return p


def prepared_piano(variant=0):
    # A piano with bolts and rubber between the strings: the partials are
    # pulled out of tune, a bolt rattles against the string (ring
    # modulation by a clipped low partial) over a true fundamental that
    # rings on.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1.37, res=0.9, gain=-22)], level=0.0)
    p.bank(2, [P(1, res=0.698, gain=0), P(2.11, res=0.694, gain=-5), P(3.41, res=0.69, gain=-9),
               P(4.77, res=0.686, gain=-12)], level=0.8, velocity=0.5)
    p.bank(3, [P(2.0, res=0.692, gain=-4), P(5.9, res=0.68, gain=-10)], level=0.45, velocity=0.6)
    p.route("ring", a=0.15, b=0.0)
    keyboard_eq(p)
    p.amp(0.001, 3.0, 1.0, 0.3, release_curve=0.5)
    p.delay(0.1, time=160.0, feedback=0.2, spread=0.7)
    p.expect(partials=[1, 2.11, 3.41], decay40=(2.5, None))
    if variant:
        # The keys version: no rattle; rubber mutes the upper strings to a
        # woody knock while the fundamental and a bolt's clang ring on, in a
        # short room.
        p.route("ring", a=0.0)
        p.bank(1, [P(1, res=0.6985, gain=0), P(2.6, res=0.69, gain=-8)], level=0.8, velocity=0.5)
        p.bank(2, [P(2.0, res=0.66, gain=-4), P(3.1, res=0.62, gain=-6), P(4.4, res=0.58, gain=-9)], level=0.6,
               velocity=0.6)
        p.bank(3, [P(6.8, res=0.692, gain=-14)], level=0.5)
        keyboard_eq(p, high=1100.0)
        p.delay(0.16, time=90.0, feedback=0.25, spread=1.0)
        p.expect(partials=[1, 2.6], decay40=(2.5, None))
    return p


def plucked_guitar(variant=0):
    # Nylon-string pluck: harmonic partials, the fifth missing (plucked at a
    # fifth of the string), the upper ones dying fast; the body's air
    # resonance under it; shorter than a piano's ring.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.697, gain=0), P(2, res=0.694, gain=-5), P(3, res=0.69, gain=-9),
               P(4, res=0.686, gain=-14)], level=0.9, velocity=0.5)
    p.bank(2, [P(6, res=0.68, gain=-17), P(7, res=0.676, gain=-19)], level=0.6, velocity=0.7)
    keyboard_eq(p, low=110.0, high=1000.0, high_q=1.3)
    p.amp(0.001, 1.8, 0.0, 0.3, decay_curve=0.3, release_curve=0.5)
    p.delay(0.1, time=95.0, feedback=0.2, spread=0.9)
    p.expect(partials=[1, 2, 3, 4], decay40=(0.6, 2.0))
    if variant:
        # The broken one: a second, detuned pluck is smeared by delay-line
        # modulation from the first; both bend down into the note and
        # repeat in a dotted echo.
        p.bank(2, [P(2.01, res=0.69, gain=-4), P(3.02, res=0.686, gain=-10), P(6, res=0.676, gain=-14)],
               level=0.6, velocity=0.7)
        p.route("fm", a=0.06)
        p.adsr(1, 0.001, 0.06, 0.0, 0.1, decay_curve=0.3)
        p.mod(1, "Env 1", "Bank 1 Pitch", 0.05)
        p.mod(2, "Env 1", "Bank 2 Pitch", 0.05)
        keyboard_eq(p, low=110.0, high=1200.0, high_q=2.0, pan=-0.1)
        strike(p, tau=0.004)
        p.amp(0.001, 3.0, 0.0, 0.4, decay_curve=0.2, release_curve=0.5)
        p.delay(0.35, time=375.0, feedback=0.5, spread=0.9)
        p.expect(partials=[1, 2], decay40=(0.8, None))
    return p


# ===========================================================================
# Bass (older files). Basses sound at the played note: a sub an octave
# under it is heard as the wrong note and vanishes on small speakers.

def fm_01():
    # Classic FM bass: a carrier on the note, phase-modulated by a sine an
    # octave above it; the depth falls quickly after the attack, so every
    # note starts with a bright bark and settles round. The carrier keeps to
    # odd partials: an even one would fold onto 0 Hz (DC).
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    p.bank(1, [P(2, res=0.9, gain=-14)], level=0.0)
    p.bank(2, [P(1, res=0.92, gain=-18), P(3, res=0.88, gain=-34)], level=1.0)
    p.route("fm", a=0.04)
    p.adsr(1, 0.001, 0.3, 0.15, 0.1, decay_curve=0.5)
    p.mod(1, "Env 1", "Mod A", 0.4)
    low_lift(p, "lp", 4000.0)
    p.amp(0.002, 0.7, 0.5, 0.12, decay_curve=0.5)
    return p


def fm_02():
    # Growling FM bass: two modulators, an octave and two octaves up, drive
    # one carrier together (even ratios, so no sideband falls on 0 Hz), the
    # second swaying slowly, under a darker filter.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    p.bank(1, [P(2, res=0.9, gain=-16)], level=0.0)
    p.bank(2, [P(4, res=0.9, gain=-18)], level=0.0)
    p.bank(3, [P(1, res=0.93, gain=-14)], level=0.9)
    p.route("fm+", a=0.12, b=0.06)
    p.lfo(1, rate=0.4, wave="triangle")
    p.mod(1, "LFO 1", "Mod B", 0.05)
    low_lift(p, "lp", 750.0, q=2.0)
    p.amp(0.003, 0.4, 0.8, 0.15, decay_curve=0.4)
    return p


def wet_house():
    # Deep-house bass: a round tone with a plucked filter blip at the start,
    # repeated by a dotted-eighth echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    p.bank(1, [P(1, res=0.92, gain=-14), P(2, res=0.88, gain=-24), P(3, res=0.8, gain=-32)], level=0.8)
    p.bank(2, [P(1, res=0.69, gain=-6), P(2, res=0.67, gain=-12)], level=0.4)
    low_lift(p, "lp", 700.0, q=1.4)
    p.adsr(1, 0.001, 0.18, 0.0, 0.1, decay_curve=0.5)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.45)
    p.amp(0.002, 0.35, 0.6, 0.1, decay_curve=0.5)
    p.delay(0.25, time=375.0, feedback=0.35, spread=0.5)
    return p


# ===========================================================================
# Basses

def minimoog_ember():
    # Fat analogue-style bass: a sawtooth stack on the note through a
    # resonant low-pass that snaps open and closes; warm overdrive from a
    # clipped sine an octave up.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    saw(p, res=0.92, top=-20, level=0.9, banks=(1, 2), route=-1.0)
    square(p, 3, octave=1, gain=-16, drive=0.5, level=0.25, route=-1.0)
    low_lift(p, "lp", 550.0, q=1.8)
    p.adsr(1, 0.001, 0.35, 0.25, 0.15, decay_curve=0.5)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.45)
    p.mod(2, "Velocity", "Filter 2 Cutoff", 0.1)
    p.amp(0.002, 0.5, 0.8, 0.12, decay_curve=0.4)
    return p


def chrome_pulse_bass():
    # Bright, hard-edged pulse bass: a clipped square on the note with a
    # thinner square an octave up, a metallic peak in the upper mids.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    square(p, 1, gain=-8, drive=0.75, level=0.5, route=-1.0)
    square(p, 2, octave=1, gain=-14, drive=0.6, level=0.2, fine=-4.0, route=1.0)
    low_lift(p, "lp", 1500.0, q=1.3)
    p.amp(0.002, 0.25, 0.6, 0.08, decay_curve=0.5)
    return p


def concrete_sub():
    # A clean sub-bass that moves air: a pure sine on the note with a soft
    # second harmonic so small speakers still show it, a dull knock on the
    # attack, nothing bright.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036)
    p.bank(1, [P(1, res=0.95, gain=-12)], level=1.0)
    p.bank(2, [P(1, res=0.3, gain=0), P(2, res=0.2, gain=-4)], level=0.2)
    low_lift(p, "lp", 700.0)
    p.amp(0.004, 0.2, 1.0, 0.15, release_curve=0.3)
    return p


def acid_resonator():
    # Squelchy acid line: a sawtooth into a screaming resonant low-pass
    # whose envelope snaps shut, with a short echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    saw(p, res=0.92, top=-20, level=0.9, banks=(1, 2), route=-1.0)
    p.bank_off(3)
    low_lift(p, "lp", 300.0, q=8.0, lift=50.0)
    p.adsr(1, 0.001, 0.22, 0.0, 0.1, decay_curve=0.6)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.55)
    p.mod(2, "Velocity", "Filter 2 Cutoff", 0.15)
    p.amp(0.002, 0.3, 0.7, 0.08)
    p.delay(0.18, time=250.0, feedback=0.4, spread=0.4)
    return p


def rusted_fm_bass():
    # Corroded FM bass: an off-ratio modulator (a tritone up) gives clangy,
    # rough sidebands; the second route grinds them into a clipped sine.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    p.bank(1, [P(1.414, res=0.9, gain=-14)], semi=6, level=0.0)
    p.bank(2, [P(1, res=0.92, gain=-14), P(2, res=0.9, gain=-26)], level=0.8, route=-1.0)
    p.bank(3, [P(1, res=0.9, gain=-16)], dist=0.55, level=0.45, route=1.0)
    p.route("fm", a=0.02, b=0.02)
    p.adsr(1, 0.001, 0.2, 0.0, 0.1, decay_curve=0.5)
    p.mod(1, "Env 1", "Mod A", 0.1)
    low_lift(p, "lp", 850.0, q=1.5)
    p.amp(0.003, 0.5, 0.75, 0.12, decay_curve=0.4)
    return p


def rubber_bass():
    # Bouncy rubber-band bass: each note boings down a fifth into pitch and
    # wobbles once, a round tone through a resonant low-pass.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    p.bank(1, [P(1, res=0.92, gain=-14), P(2, res=0.88, gain=-22)], level=0.9)
    p.bank(2, [P(1, res=0.66, gain=-4)], level=0.3)
    low_lift(p, "lp", 650.0, q=3.0)
    p.adsr(1, 0.0005, 0.12, 0.0, 0.05, decay_curve=0.5)
    p.mod(1, "Env 1", "Bank 1 Pitch", 0.55)
    p.mod(2, "Env 1", "Bank 2 Pitch", 0.55)
    p.mod(3, "Env 1", "Filter 2 Cutoff", 0.35)
    p.amp(0.002, 0.3, 0.65, 0.1, decay_curve=0.5)
    return p


def broken_speaker_bass():
    # A bass through a torn cone: a hard-clipped sine squeezed into the band
    # a small speaker can move, and a rattle ring-modulated onto it.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    p.bank(1, [P(1, res=0.92, gain=-10)], dist=0.85, level=0.4, route=-1.0)
    p.bank(2, [P(3.3, res=0.62, gain=-6), P(5.1, res=0.58, gain=-10)], level=0.2, noise=0.2, route=-1.0)
    p.route("ring", a=0.6)
    p.series()
    p.filter(1, "hp", 60.0, q=1.2)
    p.filter(2, "lp", 2200.0, q=1.6)
    p.amp(0.002, 0.3, 0.8, 0.1)
    return p


def dub_chamber_bass():
    # Dub bass in a concrete room: deep and soft, the notes thrown into a
    # long, dark echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036)
    p.bank(1, [P(1, res=0.93, gain=-14), P(2, res=0.88, gain=-28)], level=0.9)
    p.bank(2, [P(1, res=0.68, gain=-6), P(2, res=0.66, gain=-14)], level=0.25)
    low_lift(p, "lp", 700.0, q=1.5)
    p.amp(0.006, 0.5, 0.7, 0.25, decay_curve=0.4)
    p.delay(0.32, time=500.0, feedback=0.55, spread=0.6)
    return p


def wobble_bank():
    # Wobble bass: a sawtooth whose resonant filter is swept by an LFO locked
    # to eighth notes, over a steady clipped sine.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    saw(p, res=0.92, top=-20, level=0.8, banks=(1, 2), route=-1.0)
    square(p, 3, gain=-16, drive=0.4, level=0.3, route=1.0)
    p.filter(1, "lp", 500.0, q=5.0)
    p.filter(2, "lp", 1500.0)
    p.lfo(1, sync="1/8", wave="triangle")
    p.mod(1, "LFO 1", "Filter 1 Cutoff", 0.45)
    p.amp(0.004, 0.2, 0.9, 0.12)
    return p


def industrial_fifth():
    # Power-chord bass: root and fifth, both clipped hard, the upper mids
    # pushed like a distorted amp.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    square(p, 1, gain=-10, drive=0.8, level=0.35, route=-1.0)
    p.bank(2, [P(1.498, res=0.95, gain=-12)], semi=7, dist=0.8, level=0.25, route=-1.0)
    p.bank(3, [P(1, res=0.95, gain=-16)], level=0.3)
    low_lift(p, "lp", 1100.0, q=1.5)
    p.amp(0.003, 0.4, 0.85, 0.12)
    return p


def hollow_reed_bass():
    # Woody, hollow bass: odd harmonics like a low clarinet, a breath of air
    # in the attack and a little vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03, noise_cutoff=2500.0)
    p.bank(1, [P(1, res=0.92, gain=-16), P(3, res=0.88, gain=-22), P(5, res=0.82, gain=-28),
               P(7, res=0.8, gain=-34)], level=0.9, vibrato=0.06)
    p.bank(2, [P(1, res=0.69, gain=-4), P(3, res=0.68, gain=-10)], noise=1.0, level=0.3)
    p.vibrato(4.5, 0.5)
    low_lift(p, "lp", 1600.0, q=1.2)
    p.amp(0.03, 0.3, 0.85, 0.12, attack_curve=0.3)
    return p


def biting_pick_bass():
    # Picked electric bass: a hard pick click, bright string partials that
    # ring out over the fundamental, a bite in the upper mids.
    p = Patch()
    p.exciter(shape=0.04, decay=0.01, noise_cutoff=7000.0)
    p.bank(1, [P(1, res=0.695, gain=0), P(2, res=0.69, gain=-6), P(3, res=0.685, gain=-11),
               P(4, res=0.68, gain=-15)], level=0.8, velocity=0.5)
    p.bank(2, [P(1, res=0.76, gain=-18), P(5, res=0.675, gain=-16), P(6, res=0.67, gain=-19)], level=0.6,
           velocity=0.6)
    p.bank(3, [P(6, res=0.0, gain=0), P(4, res=0.0, gain=0)], level=0.35, noise=1.0)
    p.adsr(1, 0.0005, 0.05, 0.0, 0.02)
    p.mod(1, "Env 1", "Noise Vol", 1.0)
    low_lift(p, "peak", 750.0, q=1.5)
    p.amp(0.001, 0.8, 0.45, 0.1, decay_curve=0.5)
    return p


# ===========================================================================
# Experimental

def neon_anvil():
    # A hammer on an anvil under a buzzing neon tube: the anvil's long
    # inharmonic ring, the tube's hum ring-modulated into it and buzzing on
    # the note beside it.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(0.5, res=0.95, gain=-16)], octave=-1, dist=0.7, level=0.0)
    p.bank(2, [P(1, res=0.6995, gain=0), P(2.57, res=0.698, gain=-5), P(4.18, res=0.696, gain=-8),
               P(5.71, res=0.694, gain=-11)], level=0.8, velocity=0.5)
    p.bank(3, [P(1, res=0.9, gain=-22)], dist=0.6, level=0.12)
    p.route("ring", a=0.18)
    keyboard_eq(p, high=1500.0, pan=0.1)
    p.amp(0.001, 4.0, 1.0, 1.2, release_curve=0.5)
    p.delay(0.2, time=290.0, feedback=0.35, spread=0.8)
    p.expect(partials=[1, 2.57, 4.18], decay40=(3.0, None))
    return p


def broken_antenna():
    # A radio between stations: hiss swept by a stepping filter, a wobbling
    # carrier whistle and bursts of ring-modulated chatter.
    p = Patch()
    p.exciter(noise_cutoff=9000.0)
    p.bank(1, [P(1, res=0.9, gain=-24), P(2, res=0.85, gain=-32)], level=0.6, route=-1.0)
    p.bank(2, [P(3.7, res=0.3, gain=0), P(6.1, res=0.2, gain=-2), P(5.3, res=0.1, gain=-4)],
           level=0.5, noise=1.0, route=1.0)
    p.bank(3, [P(2.0, res=0.9, gain=-26)], level=0.4, route=-1.0)
    p.route("ring", a=0.0, b=0.7)
    p.lfo(1, rate=6.0, wave="square", shape=-0.3)
    p.lfo(2, rate=0.7)
    p.lfo(3, rate=11.0, wave="square")
    p.mod(1, "LFO 1", "Filter 2 Cutoff", 0.35)
    p.mod(2, "LFO 2", "Bank 1 Fine Tune", 0.05)
    p.mod(3, "LFO 3", "Mod B", 0.4)
    low_lift(p, "lp", 1300.0, q=2.0, pan=-0.1, lift=20.0)
    p.amp(0.02, 0.2, 0.9, 0.2)
    p.delay(0.2, time=90.0, feedback=0.5, spread=0.8)
    p.expect(pitch=None, noise=(0.3, None), movement=(3.0, None), width=(-20, None))
    return p


def magnetic_dust():
    # Old tape: a warm, wobbling tone under crackle and dropouts, the high
    # end worn away.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03, noise_cutoff=12000.0)
    p.bank(1, harmonics([1, 2, 3], res=0.9, top=-20, slope=6), level=0.8)
    p.bank(2, [P(5.0, res=0.0, gain=0), P(7.0, res=0.0, gain=0)], level=0.4, noise=1.0, route=1.0)
    p.lfo(1, rate=0.55)
    p.lfo(2, rate=13.0, wave="square", shape=-0.9)
    p.lfo(3, rate=0.23, wave="square", shape=0.7)
    p.lfo(4, rate=4.7, wave="square", shape=-0.9)
    p.mod(1, "LFO 1", "Bank 1 Fine Tune", 0.045)
    p.mod(2, "LFO 2", "Noise Vol", 1.0)
    p.mod(3, "LFO 3", "Bank 1 Volume", 0.35)
    p.mod(4, "LFO 4", "Noise Vol", 1.0)
    p.mod(5, "Vol Env", "Noise Vol", 1.0)
    low_lift(p, "lp", 1800.0, pan=0.05, lift=45.0)
    p.amp(0.05, 0.3, 0.85, 0.4)
    p.delay(0.15, time=45.0, feedback=0.1, spread=1.0)
    p.expect(movement=(2.0, None), width=(-25, None))
    return p


def deep_space_gong():
    # A huge gong in a void: low inharmonic partials that bloom and ring for
    # seconds, drifting slowly apart, thrown into a long echo.
    p = Patch()
    strike(p, tau=0.004)
    p.bank(1, [P(1.0, res=0.6995, gain=0), P(1.31, res=0.699, gain=-8), P(1.79, res=0.6985, gain=-10),
               P(2.31, res=0.698, gain=-12)], level=1.0, route=-1.0)
    p.bank(2, [P(1.52, res=0.699, gain=-8), P(2.94, res=0.6975, gain=-14), P(3.52, res=0.697, gain=-16),
               P(4.57, res=0.696, gain=-19)], level=0.9, route=1.0)
    p.lfo(1, rate=0.09)
    p.mod(1, "LFO 1", "Bank 2 Fine Tune", 0.08)
    p.filter(1, "peak", 1200.0, pan=-0.2)
    p.filter(2, "peak", 1200.0, pan=0.55)
    p.amp(0.001, 6.0, 1.0, 3.0, release_curve=0.5)
    p.delay(0.35, time=820.0, feedback=0.6, spread=0.9)
    p.expect(partials=[1, 1.31, 1.52, 1.79], decay40=(4.0, None), width=(-15, None))
    return p


def voltage_rain():
    # Electric rain: bursts of noise, gated by fast uneven LFOs, strike
    # high resonators into a patter of pitched drops that echo around.
    p = Patch()
    p.exciter(noise_cutoff=8000.0)
    p.bank(1, [P(2, res=0.6, gain=0), P(3, res=0.6, gain=-3), P(5, res=0.6, gain=-6)], level=0.7,
           noise=1.0, route=-1.0)
    p.bank(2, [P(4, res=0.6, gain=0), P(6, res=0.6, gain=-3), P(7, res=0.6, gain=-6)], level=0.6,
           noise=1.0, route=1.0)
    p.bank(3, [P(1, res=0.9, gain=-26)], level=0.5)
    p.lfo(1, rate=7.3, wave="square", shape=-0.5)
    p.lfo(2, rate=5.1, wave="square", shape=-0.5)
    p.lfo(3, rate=0.4)
    p.mod(1, "LFO 1", "Noise Vol", 0.6)
    p.mod(2, "LFO 2", "Noise Vol", 0.6)
    p.mod(3, "LFO 3", "Filter 2 Cutoff", 0.3)
    p.mod(4, "Vol Env", "Noise Vol", 1.0)
    low_lift(p, "peak", 120.0, lift=60.0)
    p.amp(0.01, 0.5, 0.9, 0.6)
    p.delay(0.35, time=210.0, feedback=0.55, spread=1.0)
    p.expect(pitch=None, movement=(3.0, None), width=(-15, None))
    return p


def ashen_impact():
    # A cinematic hit: a body on the note that drops into pitch, a blast of
    # noise, clipped hard, then a long darkening tail.
    p = Patch()
    strike(p, tau=0.006, noise_cutoff=3000.0)
    p.bank(1, [P(1.0, res=0.699, gain=0), P(1.5, res=0.697, gain=-5), P(2.0, res=0.696, gain=-7),
               P(2.76, res=0.694, gain=-10)], level=0.8, route=-1.0)
    p.bank(2, [P(1.5, res=0.5, gain=0), P(2.3, res=0.4, gain=-2), P(3.7, res=0.3, gain=-4)],
           level=0.45, noise=1.0, route=1.0)
    p.adsr(1, 0.0005, 0.45, 0.0, 0.2, decay_curve=0.5)
    p.adsr(2, 0.0005, 0.9, 0.0, 0.3, decay_curve=0.7)
    p.mod(1, "Env 1", "Bank 1 Pitch", 0.4)
    p.mod(2, "Env 2", "Noise Vol", 1.0)
    p.mod(3, "Env 2", "Filter 1 Cutoff", 0.5)
    p.filter(1, "lp", 1500.0, q=1.5, pan=-0.15)
    p.filter(2, "lp", 2500.0, pan=0.45)
    p.amp(0.001, 5.0, 1.0, 2.5, release_curve=0.5)
    p.delay(0.25, time=650.0, feedback=0.5, spread=0.8)
    p.expect(pitch=None, decay40=(3.0, None), width=(-20, None))
    return p


def prism_collapse():
    # A bright prism of FM sidebands that collapses into a pure tone while
    # sinking a little; the debris echoes.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03)
    p.bank(1, [P(1.5, res=0.9, gain=-16)], semi=7, level=0.0)
    p.bank(2, [P(2.25, res=0.9, gain=-16)], semi=2, octave=1, level=0.0)
    p.bank(3, [P(1, res=0.93, gain=-18), P(2, res=0.9, gain=-28), P(3, res=0.88, gain=-34)], level=1.0)
    p.route("fm+", a=0.0, b=0.0)
    p.adsr(1, 0.001, 1.4, 0.0, 0.3, decay_curve=0.3)
    p.adsr(2, 0.001, 0.3, 0.0, 0.1, decay_curve=0.4)
    p.mod(1, "Env 1", "Mod A", 0.3)
    p.mod(2, "Env 1", "Mod B", 0.2)
    p.mod(3, "Env 2", "Bank 3 Pitch", 0.08)
    p.filter(1, "lp", 1600.0, pan=-0.3)
    p.filter(2, "lp", 1600.0, pan=0.3)
    p.amp(0.002, 1.5, 0.7, 0.8)
    p.delay(0.3, time=360.0, feedback=0.5, spread=0.9)
    p.expect(width=(-20, None))
    return p


# ===========================================================================
# Keys (older files)

def bell_organ():
    # An organ with a church bell in each key: steady drawbar partials and,
    # over them, the bell's prime, minor third, fifth and nominal ringing
    # away, the bell on the right, the pipes on the left.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.95, gain=-20), P(2, res=0.95, gain=-24), P(4, res=0.95, gain=-32)], level=0.8,
           route=-1.0)
    p.bank(2, [P(1, res=0.6985, gain=-2), P(1.19, res=0.697, gain=-6), P(1.5, res=0.696, gain=-9),
               P(2.0, res=0.695, gain=-7)], level=0.9, velocity=0.5, route=1.0)
    p.filter(1, "lp", 3000.0, pan=-0.35)
    p.filter(2, "peak", 1300.0, pan=0.35)
    p.amp(0.006, 0.8, 0.8, 0.6, decay_curve=0.4, release_curve=0.4)
    p.delay(0.15, time=300.0, feedback=0.3, spread=0.5)
    p.expect(partials=[1, 1.19, 1.5, 2.0], sustain=(-12, None), width=(-25, None))
    return p


def marimba():
    # Marimba: a soft mallet on a rosewood bar; the fundamental rings, the
    # bar's tuned partials near the 4th and 10th harmonic fade quickly; a
    # small room around it.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.692, gain=0), P(3.97, res=0.684, gain=-8), P(9.6, res=0.688, gain=-5)],
           level=0.9, velocity=0.5)
    p.bank(2, [P(1, res=0.68, gain=-8)], level=0.4, velocity=0.5)
    keyboard_eq(p, high=1200.0)
    p.amp(0.001, 3.0, 1.0, 1.0, release_curve=0.5)
    p.delay(0.1, time=70.0, feedback=0.2, spread=1.0)
    p.expect(partials=[1, 3.97, 9.6], decay40=(0.6, 2.5), sustain=(None, -15))
    return p


def mellow():
    # Mellow electric piano: a struck tine, bell-like at the strike over a
    # warm fundamental that fades slowly, the two halves swaying across the
    # stereo field (a tremolo in antiphase).
    p = Patch()
    strike(p, tau=0.0025)
    tine = [P(1, res=0.6985, gain=0), P(2, res=0.692, gain=-14), P(3, res=0.688, gain=-22), P(7.0, res=0.684, gain=-8)]
    p.bank(1, tine, level=0.75, velocity=0.6, route=-1.0)
    p.bank(2, tine, level=0.62, velocity=0.6, route=1.0)
    p.lfo(1, rate=4.2)
    p.mod(1, "LFO 1", "Bank 1 Volume", 0.5)
    p.mod(2, "LFO 1", "Bank 2 Volume", -0.5)
    p.filter(1, "peak", 1300.0, pan=-0.8)
    p.filter(2, "peak", 1300.0, pan=0.8)
    p.amp(0.002, 3.0, 0.35, 0.3, decay_curve=0.5, release_curve=0.4)
    p.current_route_encoding = True  # saved after the route encoding changed
    p.expect(partials=[1, 7.0], movement=(1.5, None), width=(-15, None))
    return p


def the_forest():
    # Bamboo chimes in a forest: hollow wooden knocks with the tube's
    # partials, wind moving through the leaves, echoes among the trees.
    p = Patch()
    strike(p, tau=0.0025, noise_cutoff=3000.0)
    p.bank(1, [P(1, res=0.694, gain=0), P(2.0, res=0.686, gain=-16)], level=1.0, velocity=0.5, route=-1.0)
    p.bank(2, [P(2.76, res=0.688, gain=-5), P(5.40, res=0.682, gain=-11)], level=0.8, velocity=0.5, route=-1.0)
    p.bank(3, [P(2, res=0.3, gain=-4), P(3.5, res=0.2, gain=0)], level=0.1, noise=1.0, route=1.0)
    p.lfo(1, rate=0.17)
    p.mod(1, "LFO 1", "Bank 3 Volume", 0.6)
    p.filter(1, "peak", 1300.0, pan=0.0)
    p.filter(2, "bp", 1500.0, q=0.8, pan=-0.6)
    p.amp(0.001, 3.0, 1.0, 1.2, release_curve=0.5)
    p.delay(0.3, time=440.0, feedback=0.45, spread=0.9)
    p.expect(partials=[1, 2.76], width=(-20, None))
    return p


def vibra():
    # Vibraphone: aluminium bars tuned to 1, 4 and 10, a long ring, the
    # motor's tremolo pulsing the level.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.6995, gain=0), P(4, res=0.697, gain=-10), P(10, res=0.66, gain=-22)], level=0.8,
           velocity=0.5)
    p.lfo(1, rate=5.5)
    p.mod(1, "LFO 1", "Bank 1 Volume", 0.4)
    keyboard_eq(p)
    p.amp(0.001, 5.0, 1.0, 1.0, release_curve=0.5)
    p.delay(0.12, time=110.0, feedback=0.25, spread=1.0)
    p.expect(partials=[1, 4], decay40=(3.0, None), movement=(2.0, None))
    return p


# ===========================================================================
# Keys & Mallets

def glass_piano():
    # A piano whose strings are glass: struck harmonic partials with a
    # glass bowl's inharmonic modes (2.84, 5.42) shimmering over them.
    p = struck_key(bright=0.6, damp=0.6)
    p.bank(3, [P(2.84, res=0.6992, gain=0), P(5.42, res=0.698, gain=-5)], level=0.8, velocity=0.7)
    keyboard_eq(p, high=1600.0, high_q=1.2)
    p.delay(0.2, time=260.0, feedback=0.35, spread=0.8)
    p.expect(partials=[1, 2.84, 5.42], decay40=(2.5, None))
    return p


def kalimba_rain():
    # Kalimba: plucked steel tines, the fundamental with the tine's high
    # second mode near 6x; a shower of echoes.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.6975, gain=0), P(2.0, res=0.685, gain=-22)], level=1.0, velocity=0.5)
    p.bank(2, [P(5.95, res=0.688, gain=-11)], level=0.7, velocity=0.7)
    keyboard_eq(p, low=120.0, high=1200.0)
    p.amp(0.001, 3.0, 1.0, 0.8, release_curve=0.5)
    p.delay(0.35, time=230.0, feedback=0.5, spread=1.0)
    p.expect(partials=[1, 5.95], decay40=(1.0, 4.0), width=(-20, None))
    return p


def vibraphone_mist():
    # A soft-mallet vibraphone in a haze: slow tremolo swaying between the
    # two sides, a rounder tone and a wide, misty echo.
    p = Patch()
    strike(p, tau=0.004)
    p.bank(1, [P(1, res=0.6995, gain=0), P(4, res=0.696, gain=-16)], level=0.8, velocity=0.4, route=-1.0)
    p.bank(2, [P(1, res=0.6995, gain=0), P(4, res=0.696, gain=-16)], fine=3.0, level=0.65, velocity=0.4,
           route=1.0)
    p.lfo(1, rate=2.6)
    p.mod(1, "LFO 1", "Bank 1 Volume", 0.45)
    p.mod(2, "LFO 1", "Bank 2 Volume", -0.45)
    p.filter(1, "peak", 1300.0, pan=-0.7)
    p.filter(2, "peak", 1300.0, pan=0.7)
    p.amp(0.001, 5.0, 1.0, 1.6, release_curve=0.5)
    p.delay(0.38, time=520.0, feedback=0.5, spread=0.9)
    p.expect(partials=[1, 4], decay40=(3.0, None), movement=(1.5, None), width=(-12, None))
    return p


def marimba_bark():
    # A marimba played hard near the edge: brighter, drier and shorter than
    # the classic one, the upper bar modes loud, a woody knock of noise on
    # every strike.
    p = Patch()
    strike(p, tau=0.0025, noise_cutoff=2500.0)
    p.bank(1, [P(1, res=0.686, gain=0), P(3.93, res=0.68, gain=-2), P(9.2, res=0.684, gain=0)], level=0.9,
           velocity=0.5)
    p.bank(2, [P(1.6, res=0.2, gain=0), P(2.9, res=0.0, gain=-2)], level=0.35, noise=1.0)
    p.adsr(1, 0.0005, 0.04, 0.0, 0.02)
    p.mod(1, "Env 1", "Noise Vol", 1.0)
    keyboard_eq(p, high=1000.0, high_q=1.5)
    p.amp(0.001, 2.0, 1.0, 0.6, release_curve=0.5)
    p.delay(0.14, time=45.0, feedback=0.15, spread=1.0)
    p.expect(partials=[1, 3.93, 9.2], decay40=(0.3, 1.5), sustain=(None, -25))
    return p


def ceramic_chimes():
    # Ceramic chimes: bright clinks with a plate's inharmonic partials,
    # ringing a few seconds, scattered by a light echo.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.6985, gain=0), P(2.45, res=0.696, gain=-4), P(4.2, res=0.692, gain=-8),
               P(5.75, res=0.688, gain=-12)], level=0.9, velocity=0.5)
    p.bank(2, [P(1.5, res=0.694, gain=-12), P(3.4, res=0.69, gain=-14)], level=0.4, fine=10.0)
    keyboard_eq(p, high=1500.0)
    p.amp(0.001, 4.0, 1.0, 1.0, release_curve=0.5)
    p.delay(0.25, time=180.0, feedback=0.4, spread=0.8)
    p.expect(partials=[1, 2.45, 4.2, 5.75], decay40=(2.5, None))
    return p


def music_box_orbit():
    # A music box: thin steel teeth (a cantilever's modes, 1 and 6.27),
    # circling from one side to the other and echoing.
    p = Patch()
    strike(p, tau=0.0025)
    partials = [P(1, res=0.695, gain=0), P(6.27, res=0.692, gain=-2)]
    p.bank(1, partials, level=0.48, velocity=0.4, route=-1.0)
    p.bank(2, partials, level=1.0, velocity=0.4, route=1.0)
    p.lfo(1, rate=0.9, free=True)
    p.mod(1, "LFO 1", "Bank 1 Volume", -0.7)
    p.mod(2, "LFO 1", "Bank 2 Volume", 0.7)
    p.filter(1, "peak", 1300.0, pan=-0.9)
    p.filter(2, "peak", 1300.0, pan=0.9)
    p.amp(0.001, 3.0, 1.0, 1.4, release_curve=0.5)
    p.delay(0.3, time=300.0, feedback=0.45, spread=1.0)
    p.expect(partials=[1, 6.27], decay40=(1.0, None), width=(-12, None))
    return p


# ===========================================================================
# Leads

def solar_lead():
    # Bright, singing synth lead: a sawtooth stack with an octave of clipped
    # sine on top, vibrato that blooms late, a slapback to the sides.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    saw(p, res=0.92, top=-20, level=0.9, vibrato=0.1, route=-1.0)
    square(p, 3, octave=1, gain=-18, drive=0.5, level=0.18, vibrato=0.1, route=1.0)
    p.vibrato(5.6, 0.45)
    p.filter(1, "lp", 1800.0, pan=-0.15)
    p.filter(2, "lp", 1800.0, pan=0.15)
    p.amp(0.01, 0.3, 0.85, 0.2)
    p.delay(0.22, time=375.0, feedback=0.4, spread=0.6)
    p.expect(partials=[1, 2, 3], sustain=(-6, None), width=(-25, None))
    return p


def glass_needle():
    # Thin, piercing lead: a near-pure tone with a glassy inharmonic glint,
    # a pinging attack and the lows thinned.
    p = Patch()
    strike(p, tau=0.0025)
    p.bank(1, [P(1, res=0.93, gain=-18), P(2, res=0.9, gain=-30), P(3, res=0.9, gain=-34)], level=0.9,
           vibrato=0.06, route=-1.0)
    p.bank(2, [P(5.04, res=0.9, gain=-36), P(6.8, res=0.69, gain=-11)], level=0.5, vibrato=0.06, route=1.0)
    p.vibrato(6.2, 0.3)
    p.filter(1, "lp", 3000.0, pan=-0.1)
    p.filter(2, "hp", 300.0, pan=0.3)
    p.amp(0.005, 0.2, 0.85, 0.18)
    p.delay(0.2, time=250.0, feedback=0.35, spread=0.7)
    p.expect(partials=[1, 6.8], width=(-25, None))
    return p


def ribbon_lead():
    # Ribbon-controller lead, theremin-like: an almost pure, smooth tone
    # with a wide, singing vibrato and a soft onset.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.95, gain=-16), P(2, res=0.85, gain=-32), P(3, res=0.8, gain=-40)], level=0.9,
           vibrato=0.3)
    p.vibrato(6.3, 0.25)
    p.filter(1, "lp", 3000.0, pan=-0.1)
    p.filter(2, "lp", 3000.0, pan=0.1)
    p.amp(0.08, 0.2, 0.95, 0.25, attack_curve=0.3)
    p.delay(0.15, time=280.0, feedback=0.3, spread=0.8)
    p.expect(noise=(None, 0.05), width=(-25, None))
    return p


def vocal_cry():
    # A lead that cries: a bright harmonic source through a vowel peak that
    # sweeps up with each note and sinks back, wide vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    saw(p, res=0.92, top=-20, level=0.8, vibrato=0.18, slope=10.0)
    low_lift(p, "lp", 900.0, q=1.0, lift=25.0)
    p.adsr(1, 0.12, 0.5, 0.25, 0.3, attack_curve=0.3)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.15)
    p.adsr(2, 0.0005, 0.2, 0.0, 0.05, decay_curve=0.4)
    p.mod(2, "Env 2", "Bank 1 Pitch", -0.05)
    p.mod(3, "Env 2", "Bank 2 Pitch", -0.05)
    p.vibrato(5.4, 0.35)
    p.amp(0.03, 0.3, 0.9, 0.3)
    p.delay(0.2, time=330.0, feedback=0.35, spread=0.8)
    p.expect(width=(-25, None))
    return p


def sawtooth_mirage():
    # Super-saw shimmer: three sawtooth-like banks spread apart in tune and
    # space, drifting, with vibrato and a long echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    for b, route, level in ((1, -1.0, 0.55), (2, 0.0, 0.8), (3, 1.0, 0.55)):
        p.bank(b, harmonics([1, 2, 3, 4], res=0.92, top=-22), level=level, route=route, vibrato=0.06)
    p.lfo(1, rate=0.35)
    p.mod(1, "LFO 1", "Bank 1 Fine Tune", 0.04)
    p.mod(2, "LFO 1", "Bank 3 Fine Tune", -0.04)
    p.vibrato(5.5, 0.5)
    p.filter(1, "lp", 4000.0, pan=-0.7)
    p.filter(2, "lp", 4000.0, pan=0.7)
    p.amp(0.01, 0.4, 0.85, 0.3)
    p.delay(0.28, time=450.0, feedback=0.45, spread=0.8)
    bloom(p, {1: -9.0, 3: 9.0}, seconds=1.0)
    p.expect(movement=(0.5, None), width=(-12, None))
    return p


def fractured_fm_lead():
    # An FM lead that breaks up: an off-ratio modulator whose depth steps on
    # sixteenth notes, the carrier clipped into splinters.
    p = Patch()
    p.exciter(shape=0.01, decay=0.024)
    p.bank(1, [P(3.5, res=0.88, gain=-20)], octave=1, level=0.0)
    p.bank(2, [P(1, res=0.93, gain=-18), P(2, res=0.9, gain=-28)], level=0.9, route=-1.0)
    p.bank(3, [P(1, res=0.92, gain=-20)], dist=0.6, level=0.5, route=1.0)
    p.route("fm", a=0.03, b=0.0)
    p.lfo(1, sync="1/16", wave="square", shape=0.4)
    p.mod(1, "LFO 1", "Mod A", 0.03)
    p.mod(2, "LFO 1", "Bank 3 Volume", -0.8)
    p.vibrato(5.8, 0.4)
    p.filter(1, "lp", 3000.0, pan=-0.45)
    p.filter(2, "lp", 2500.0, pan=0.15)
    p.amp(0.008, 0.3, 0.85, 0.2)
    p.delay(0.2, time=375.0, feedback=0.4, spread=0.6)
    p.expect(movement=(1.0, None), width=(-20, None))
    return p


def reed_solo():
    # A solo reed, between clarinet and soprano sax: strong odd harmonics
    # with some even ones, breath in the tone and an expressive vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03, noise_cutoff=4000.0)
    p.bank(1, [P(1, res=0.92, gain=-18), P(2, res=0.85, gain=-30), P(3, res=0.88, gain=-23),
               P(4, res=0.8, gain=-34)], level=0.9, vibrato=0.12, route=-1.0)
    p.bank(2, [P(5, res=0.85, gain=-27), P(7, res=0.8, gain=-31), P(6, res=0.8, gain=-38)], level=0.8,
           vibrato=0.12, route=-1.0)
    p.bank(3, [P(1, res=0.6, gain=-4), P(3, res=0.55, gain=-6)], noise=1.0, level=0.2, route=1.0)
    p.vibrato(5.2, 0.5)
    low_lift(p, "lp", 3000.0, q=1.5, pan=0.1, lift=50.0)
    p.amp(0.04, 0.3, 0.85, 0.15, attack_curve=0.3)
    p.delay(0.12, time=160.0, feedback=0.3, spread=0.8)
    p.expect(partials=[1, 3, 5], width=(-25, None))
    return p


def aurora_glide():
    # A glowing lead that glides up into each note and shimmers: slow onset,
    # two detuned banks and a long echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.92, top=-20, slope=8), level=0.9, vibrato=0.08, route=-1.0)
    p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-22, slope=8), level=0.75, vibrato=0.08,
           route=1.0)
    p.adsr(1, 0.001, 0.35, 0.0, 0.1, decay_curve=0.3)
    p.mod(1, "Env 1", "Bank 1 Pitch", -0.12)
    p.mod(2, "Env 1", "Bank 2 Pitch", -0.12)
    p.vibrato(5.0, 0.6)
    p.filter(1, "lp", 3500.0, pan=-0.5)
    p.filter(2, "lp", 4500.0, pan=0.5)
    p.amp(0.15, 0.4, 0.9, 0.5, attack_curve=0.2)
    p.delay(0.32, time=500.0, feedback=0.5, spread=0.9)
    bloom(p, {2: 5.0})
    p.expect(width=(-15, None))
    return p


# ===========================================================================
# Organs & Strings

def hammered_dulcimer():
    # Hammered dulcimer: hard hammers on courses of paired steel strings,
    # bright and ringing for seconds, the second string of each course a
    # little sharp so the tone shimmers; the pair spread left and right.
    p = Patch()
    strike(p, tau=0.0025)
    strings = [P(1, res=0.6992, gain=0), P(stiff(2, 0.0002), res=0.6985, gain=-3),
               P(stiff(3, 0.0002), res=0.697, gain=-5), P(stiff(4, 0.0002), res=0.696, gain=-7)]
    p.bank(1, strings, level=0.7, velocity=0.5, route=-1.0)
    p.bank(2, strings, fine=4.0, level=0.6, velocity=0.5, route=1.0)
    p.bank(3, [P(stiff(5, 0.0002), res=0.694, gain=-6), P(stiff(6, 0.0002), res=0.692, gain=-8),
               P(stiff(7, 0.0002), res=0.69, gain=-10)], level=0.6)
    p.filter(1, "peak", 1300.0, pan=-0.5)
    p.filter(2, "peak", 1300.0, pan=0.5)
    p.amp(0.001, 5.0, 1.0, 1.5, release_curve=0.5)
    p.delay(0.12, time=210.0, feedback=0.3, spread=0.6)
    p.expect(partials=[1, 2, 3, 4], decay40=(3.0, None), width=(-20, None))
    return p


def pipe_organ_8_4():
    # Church organ, principal 8' and 4': the pipes speak with a little chiff
    # and wind, then stand; the two ranks on either side; the church answers.
    p = Patch()
    p.exciter(shape=0.01, decay=0.045, noise_cutoff=6000.0)
    p.bank(1, [P(1, res=0.95, gain=-18), P(2, res=0.93, gain=-24), P(3, res=0.9, gain=-30),
               P(4, res=0.9, gain=-34)], level=0.9, route=-1.0)
    p.bank(2, [P(2, res=0.95, gain=-21), P(4, res=0.92, gain=-28), P(6, res=0.9, gain=-36)], level=1.0,
           route=1.0)
    p.bank(3, [P(3, res=0.5, gain=0), P(5, res=0.4, gain=0)], level=0.15, noise=1.0)
    p.adsr(1, 0.001, 0.12, 0.15, 0.1, decay_curve=0.5)
    p.mod(1, "Env 1", "Noise Vol", 1.0)
    p.filter(1, "lp", 1600.0, pan=-0.4)
    p.filter(2, "lp", 2000.0, pan=0.4)
    p.amp(0.06, 0.1, 1.0, 0.25, attack_curve=0.3, release_curve=0.3)
    p.delay(0.25, time=610.0, feedback=0.5, spread=0.9)
    p.expect(partials=[1, 2, 3, 4], sustain=(-3, None), width=(-15, None))
    return p


def harmonic_drone():
    # A drone that walks its own harmonic series: the low partials hold
    # while the upper ones fade in and out on two slow envelopes.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.95, gain=-18), P(2, res=0.95, gain=-22), P(3, res=0.9, gain=-28)], level=0.9)
    p.bank(2, [P(4, res=0.9, gain=-26), P(5, res=0.88, gain=-28), P(6, res=0.88, gain=-30)], level=0.8,
           route=-1.0)
    p.bank(3, [P(7, res=0.88, gain=-30), P(3.5, res=0.88, gain=-28), P(4.5, res=0.85, gain=-30)], level=0.8,
           route=1.0)
    p.looping(1, 1.5, (1.0, 0.8), [(2.0, 0.1, 0.0), (1.5, 1.0, 0.0), (2.5, 0.3, 0.0), (1.8, 0.9, 0.0),
                                   (2.2, 0.0, 0.0)], 2.0)
    p.looping(2, 2.5, (1.6, 0.2), [(1.7, 1.0, 0.0), (2.3, 0.1, 0.0), (1.9, 0.8, 0.0), (2.6, 0.2, 0.0),
                                   (1.4, 1.0, 0.0)], 2.0)
    p.mod(1, "Env 1", "Bank 2 Volume", 1.0)
    p.mod(2, "Vol Env", "Bank 2 Volume", -1.0)
    p.mod(3, "Env 2", "Bank 3 Volume", 1.0)
    p.mod(4, "Vol Env", "Bank 3 Volume", -1.0)
    p.filter(1, "lp", 3000.0, pan=-0.6)
    p.filter(2, "lp", 4000.0, pan=0.6)
    p.amp(1.6, 0.5, 1.0, 2.0, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.2, time=700.0, feedback=0.5, spread=0.8)
    p.expect(partials=[1, 2, 3], movement=(2.0, None), width=(-15, None))
    return p


def chamber_strings():
    # A small string section: bowed sawtooth tone, players slightly apart in
    # tune, a soft bow onset with rosin noise and a gentle section vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06, noise_cutoff=7000.0)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-22), level=0.8, vibrato=0.07, route=-1.0)
    p.bank(2, harmonics([5, 6, 7], res=0.88, top=-22), level=0.8, vibrato=0.07, noise=0.1)
    p.bank(3, harmonics([1, 2, 3, 5], res=0.9, top=-24), level=0.7, vibrato=0.09, route=1.0)
    p.vibrato(5.1, 0.3)
    p.filter(1, "lp", 3500.0, pan=-0.5)
    p.filter(2, "lp", 3800.0, pan=0.5)
    p.amp(0.25, 0.4, 0.9, 0.45, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.15, time=380.0, feedback=0.35, spread=0.8)
    bloom(p, {3: 7.0})
    p.expect(partials=[1, 2, 3], sustain=(-4, None), width=(-15, None))
    return p


def halo_violin():
    # A solo violin with a halo: bright bowed tone shaped by the body's
    # resonances, expressive vibrato, and a faint octave shimmer in echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.045, noise_cutoff=8000.0)
    saw(p, res=0.9, top=-20, level=0.9, vibrato=0.13)
    p.bank(3, [P(2, res=0.85, gain=-26), P(4, res=0.8, gain=-32)], level=0.6, vibrato=0.13, noise=0.2)
    low_lift(p, "lp", 2000.0, q=1.3, pan=0.1)
    p.vibrato(5.9, 0.35)
    p.amp(0.12, 0.3, 0.9, 0.35, attack_curve=-0.1)
    p.delay(0.25, time=450.0, feedback=0.5, spread=0.9)
    p.expect(partials=[1, 2, 3, 4], width=(-25, None))
    return p


def prepared_harp():
    # A harp with paper woven through its strings: soft plucks that ring
    # for seconds, a papery buzz on each note (the strings rattled by a
    # clipped partial of their own) and a faint beating above.
    p = Patch()
    strike(p, tau=0.0035)
    p.bank(1, [P(1.61, res=0.9, gain=-22)], level=0.0)
    p.bank(2, [P(1, res=0.698, gain=0), P(2, res=0.695, gain=-6), P(3, res=0.692, gain=-11),
               P(4.012, res=0.688, gain=-15)], level=0.8, velocity=0.5)
    p.bank(3, [P(2.012, res=0.692, gain=-8), P(6.3, res=0.684, gain=-16)], level=0.45, velocity=0.5)
    p.route("ring", a=0.25, b=0.0)
    keyboard_eq(p, high=1100.0, pan=-0.1)
    p.amp(0.001, 4.0, 1.0, 1.0, release_curve=0.5)
    p.delay(0.18, time=270.0, feedback=0.35, spread=0.8)
    p.expect(partials=[1, 2, 3], decay40=(2.5, None))
    return p


# ===========================================================================
# Pad (older files)

def dark():
    # A dark, heavy pad: low, detuned partials under a closed filter that
    # opens a little and closes again, very slowly.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.92, gain=-18), P(2, res=0.9, gain=-24), P(3, res=0.88, gain=-30),
               P(4, res=0.88, gain=-34)], level=0.9, route=-1.0)
    p.bank(2, [P(1, res=0.92, gain=-20), P(2, res=0.9, gain=-25), P(1.5, res=0.88, gain=-32)],
           level=0.8, route=1.0)
    p.filter(1, "lp", 1600.0, q=1.2, pan=-0.5)
    p.filter(2, "lp", 1800.0, pan=0.5)
    p.lfo(1, rate=0.06, wave="triangle")
    p.mod(1, "LFO 1", "Filter 1 Cutoff", 0.35)
    p.mod(2, "LFO 1", "Filter 2 Cutoff", 0.3)
    p.looping(0, 2.0, (1.0, 0.9), breathing(0.9, 0.3, 2.6), 2.5, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.2, time=600.0, feedback=0.45, spread=0.7)
    p.current_route_encoding = True  # saved after the route encoding changed
    bloom(p, {2: 7.0})
    p.expect(movement=(1.5, None), width=(-15, None))
    return p


def the_wind():
    # Wind over open land: broad noise swept by slow gusts, a faint
    # whistling tone on the note carried inside it.
    p = Patch()
    p.exciter(noise_cutoff=2800.0, noise_res=0.3)
    # Many resonances close together keep the low notes' noise as even
    # as the high ones' (see whispered_oo).
    p.bank(1, [P(1, res=0.3, gain=-2), P(1.3, res=0.3, gain=0), P(1.7, res=0.3, gain=0), P(2.2, res=0.2, gain=-1)],
           level=0.7, noise=1.0, route=-1.0)
    p.bank(2, [P(2.8, res=0.1, gain=-2), P(3.5, res=0.1, gain=-3), P(4.3, res=0.0, gain=-4), P(5.3, res=0.0, gain=-6)],
           level=0.6, noise=1.0, route=1.0)
    p.bank(3, [P(1, res=0.9, gain=-30)], level=0.5)
    p.lfo(1, rate=0.19)
    p.lfo(2, rate=0.31, wave="triangle")
    p.mod(1, "LFO 1", "Bank 1 Volume", 0.5)
    p.mod(2, "LFO 2", "Noise Vol", 0.5)
    p.mod(3, "Vol Env", "Noise Vol", 0.8)
    # Two low peaks in series lift the lower octaves, where noise through
    # the note's resonators is thinnest; the noise colour sets the top.
    low_lift(p, "peak", 110.0, lift=75.0)
    p.looping(0, 1.0, (0.6, 0.85), breathing(0.85, 0.3, 1.3), 1.5, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.2, time=520.0, feedback=0.4, spread=0.9)
    p.expect(pitch=None, noise=(0.4, None), movement=(2.0, None), width=(-15, None))
    return p


# ===========================================================================
# Pads & Atmospheres

def last_light():
    # Warm dusk pad: soft harmonics swelling in, the filter slowly sinking
    # as the note is held, a long fade after release.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-21, slope=5), level=0.8, route=-1.0)
    p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-22, slope=5), level=0.7, route=1.0)
    p.bank(3, [P(1.5, res=0.9, gain=-30)], level=0.6)
    p.adsr(1, 4.0, 1.0, 1.0, 1.0, attack_curve=0.3)
    p.mod(1, "Env 1", "Filter 1 Cutoff", -0.4)
    p.mod(2, "Env 1", "Filter 2 Cutoff", -0.4)
    p.filter(1, "lp", 2000.0, pan=-0.4)
    p.filter(2, "lp", 2200.0, pan=0.4)
    p.looping(0, 0.6, (0.8, 0.88), breathing(0.88, 0.15, 2.2), 3.0, attack_curve=-0.3, release_curve=0.5)
    p.delay(0.25, time=560.0, feedback=0.45, spread=0.8)
    bloom(p, {2: -6.0})
    p.expect(movement=(1.5, None), width=(-15, None))
    return p


def northern_canopy():
    # A high, airy canopy: bright upper partials spread left and right,
    # shimmering in tune, the fundamental kept thin.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.9, gain=-28), P(2, res=0.9, gain=-24), P(3, res=0.88, gain=-27),
               P(4, res=0.88, gain=-30)], level=0.8, route=-1.0)
    p.bank(2, [P(1, res=0.9, gain=-30), P(2, res=0.9, gain=-25), P(4, res=0.88, gain=-29),
               P(6, res=0.85, gain=-32)], level=0.95, route=1.0)
    p.bank(3, [P(2, res=0.6, gain=-4), P(3, res=0.55, gain=-6)], noise=1.0, level=0.25)
    p.lfo(1, rate=0.27)
    p.lfo(2, rate=0.19)
    p.mod(1, "LFO 1", "Bank 1 Fine Tune", 0.08)
    p.mod(2, "LFO 2", "Bank 2 Fine Tune", -0.08)
    p.mod(3, "LFO 1", "Bank 1 Volume", 0.3)
    p.mod(4, "LFO 2", "Bank 2 Volume", 0.3)
    p.filter(1, "lp", 2500.0, pan=-0.8)
    p.filter(2, "lp", 2500.0, pan=0.8)
    p.looping(0, 1.0, (0.8, 0.9), breathing(0.9, 0.12, 1.4), 2.0, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.35, time=640.0, feedback=0.5, spread=1.0)
    bloom(p, {2: 8.0})
    p.expect(movement=(1.5, None), width=(-10, None))
    return p


def rain_on_stone():
    # Rain on stone: bursts of noise patter on stony, inharmonic resonators
    # while a cool tone hums underneath.
    p = Patch()
    p.exciter(noise_cutoff=3000.0)
    p.bank(1, [P(1, res=0.6, gain=0), P(1.53, res=0.6, gain=-3), P(2.31, res=0.6, gain=-5),
               P(3.2, res=0.65, gain=-7)], level=0.6, noise=1.0, route=-1.0)
    p.bank(2, [P(4.4, res=0.6, gain=0), P(6.7, res=0.5, gain=-2)], level=0.4, noise=1.0, route=1.0)
    p.bank(3, [P(1, res=0.9, gain=-24), P(2, res=0.85, gain=-34)], level=0.6)
    p.lfo(1, rate=9.0, wave="square", shape=-0.8)
    p.lfo(2, rate=0.15)
    p.mod(1, "LFO 1", "Noise Vol", 1.5)
    p.mod(2, "LFO 2", "Filter 2 Cutoff", 0.3)
    low_lift(p, "peak", 180.0, lift=45.0)
    p.looping(0, 0.5, (0.5, 0.9), breathing(0.9, 0.2, 1.2), 1.5, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.3, time=310.0, feedback=0.45, spread=1.0)
    p.expect(pitch=None, noise=(0.12, None), movement=(2.0, None), width=(-15, None))
    return p


def moss_cathedral():
    # Soft organ-and-choir pad in a vast stone space: stopped pipes (odd
    # harmonics), a hushed breath on "oo" and a long echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06, noise_cutoff=3000.0)
    p.bank(1, [P(1, res=0.93, gain=-20), P(3, res=0.9, gain=-25), P(5, res=0.9, gain=-30)], level=0.8,
           route=-1.0)
    p.bank(2, [P(1, res=0.93, gain=-21), P(2, res=0.9, gain=-26)], level=0.85, route=1.0)
    p.bank(3, [P(1, res=0.6, gain=-2), P(2, res=0.55, gain=-6), P(3, res=0.5, gain=-10)], noise=1.0,
           level=0.2, route=1.0)
    low_lift(p, "lp", 2300.0, lift=40.0)
    p.lfo(1, rate=0.12, wave="triangle")
    p.mod(1, "LFO 1", "Filter 2 Cutoff", 0.35)
    p.mod(2, "LFO 1", "Bank 3 Volume", -0.5)
    p.looping(0, 1.2, (0.8, 0.9), breathing(0.9, 0.15, 2.5), 2.5, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.42, time=760.0, feedback=0.62, spread=1.0)
    bloom(p, {2: -5.0})
    p.expect(partials=[1, 3], movement=(1.0, None), width=(-12, None))
    return p


def polar_aurora():
    # Glassy polar pad: bright partials with icy inharmonic glints, a
    # resonant peak drifting up and down through them.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3], res=0.9, top=-22, slope=4), level=0.65, route=-1.0)
    p.bank(2, [P(1, res=0.9, gain=-24), P(5.04, res=0.85, gain=-30), P(6.7, res=0.82, gain=-34)],
           level=0.7, route=1.0)
    p.lfo(1, rate=0.11, wave="triangle")
    p.lfo(2, rate=0.07)
    p.mod(1, "LFO 1", "Filter 1 Cutoff", 0.3)
    p.mod(2, "LFO 2", "Filter 2 Cutoff", -0.3)
    p.filter(1, "lp", 2100.0, q=1.3, pan=-0.6)
    p.filter(2, "lp", 2500.0, q=1.3, pan=0.6)
    p.looping(0, 1.3, (0.8, 0.9), breathing(0.9, 0.12, 1.8), 2.4, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.35, time=580.0, feedback=0.5, spread=1.0)
    bloom(p, {2: 6.0})
    p.expect(partials=[1, 5.04], movement=(1.5, None), width=(-12, None))
    return p


def underwater_light():
    # Light seen from under water: a muffled, wobbling pad, its pitch and
    # brightness swaying slowly like a swell.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.9, gain=-22), P(2, res=0.9, gain=-21), P(3, res=0.9, gain=-28), P(4, res=0.9, gain=-34)],
           level=0.8, route=-1.0)
    p.bank(2, [P(1, res=0.9, gain=-24), P(2, res=0.9, gain=-22), P(3, res=0.9, gain=-30)], level=0.85, route=1.0)
    p.lfo(1, rate=0.32)
    p.lfo(2, rate=0.21, wave="triangle")
    p.mod(1, "LFO 1", "Bank 1 Fine Tune", 0.08)
    p.mod(2, "LFO 1", "Bank 2 Fine Tune", 0.08)
    p.mod(3, "LFO 2", "Filter 1 Cutoff", 0.2)
    p.mod(4, "LFO 2", "Filter 2 Cutoff", 0.2)
    p.filter(1, "lp", 1600.0, pan=-0.5)
    p.filter(2, "lp", 1500.0, pan=0.5)
    p.looping(0, 0.8, (0.5, 0.9), breathing(0.9, 0.2, 1.9), 1.8, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.3, time=470.0, feedback=0.5, spread=0.8)
    bloom(p, {2: 6.0})
    p.expect(movement=(1.5, None), width=(-15, None))
    return p


def forest_resonance():
    # The hum of a forest: breath through hollow wood, a woody inharmonic
    # partial and a soft tone, rising and falling with the wind.
    p = Patch()
    p.exciter(noise_cutoff=3500.0)
    p.bank(1, [P(1, res=0.4, gain=0), P(2, res=0.35, gain=-6), P(2.7, res=0.4, gain=-6),
               P(3, res=0.55, gain=-10)], noise=1.0, level=0.6, route=-1.0)
    p.bank(2, [P(1, res=0.9, gain=-16), P(2.7, res=0.85, gain=-26), P(2, res=0.85, gain=-34)], level=0.8, route=1.0)
    p.lfo(1, rate=0.23)
    p.mod(1, "LFO 1", "Noise Vol", 0.5)
    p.mod(2, "Vol Env", "Noise Vol", 0.8)
    low_lift(p, "lp", 900.0, q=1.2, lift=90.0)
    p.looping(0, 1.0, (0.8, 0.9), breathing(0.9, 0.2, 1.8), 2.0, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.3, time=430.0, feedback=0.45, spread=0.9)
    p.expect(partials=[1, 2.7], noise=(0.15, None), movement=(1.5, None), width=(-15, None))
    return p


def cavern_bloom():
    # A bloom in a cavern: a deep tone whose filter opens slowly as the note
    # is held, echoing off distant walls.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.92, gain=-18), P(2, res=0.9, gain=-22), P(3, res=0.9, gain=-26),
               P(4, res=0.88, gain=-28)], level=0.75, route=-1.0)
    p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-22), level=0.9, route=1.0)
    p.adsr(1, 4.0, 1.0, 1.0, 2.0, attack_curve=-0.2)
    p.mod(1, "Env 1", "Filter 1 Cutoff", 0.55)
    p.mod(2, "Env 1", "Filter 2 Cutoff", 0.6)
    p.lfo(1, rate=0.09)
    p.mod(3, "LFO 1", "Bank 2 Fine Tune", 0.05)
    p.filter(1, "lp", 700.0, q=1.8, pan=-0.5)
    p.filter(2, "lp", 800.0, q=1.5, pan=0.5)
    p.looping(0, 0.7, (0.5, 0.95), breathing(0.95, 0.1, 2.4), 2.5, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.38, time=900.0, feedback=0.55, spread=1.0)
    bloom(p, {2: 6.0})
    p.expect(movement=(1.5, None), width=(-12, None))
    return p


# ===========================================================================
# Synthwave

def juno_cloud():
    # A chorused polysynth pad: sawtooth banks slowly swimming in tune around
    # the note, a soft filter and a lazy attack.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-22), level=0.8, route=-1.0)
    p.bank(2, harmonics([5, 6, 7], res=0.88, top=-22), level=0.8)
    p.bank(3, harmonics([1, 2, 3, 4], res=0.9, top=-23), level=0.7, route=1.0)
    p.lfo(1, rate=0.8, wave="triangle")
    p.mod(1, "LFO 1", "Bank 3 Fine Tune", 0.09)
    p.mod(2, "LFO 1", "Bank 1 Fine Tune", -0.04)
    p.filter(1, "lp", 2000.0, pan=-0.7)
    p.filter(2, "lp", 2000.0, pan=0.7)
    p.amp(0.35, 0.6, 0.85, 0.8, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.25, time=420.0, feedback=0.4, spread=0.8)
    p.expect(movement=(0.8, None), width=(-10, None))
    return p


def ob_brass():
    # Big analogue synth brass: a bright sawtooth stack spread wide, the
    # filter snapping open on each note and settling, a small pitch scoop,
    # no vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03)
    saw(p, res=0.92, top=-20, level=0.9, route=-1.0)
    p.bank(3, harmonics([1, 2, 3, 4], res=0.92, top=-22), level=0.7, route=1.0)
    p.filter(1, "lp", 1300.0, pan=-0.5)
    p.filter(2, "lp", 1300.0, pan=0.5)
    p.adsr(1, 0.03, 0.35, 0.3, 0.3, attack_curve=0.4)
    p.mod(1, "Env 1", "Filter 1 Cutoff", 0.4)
    p.mod(2, "Env 1", "Filter 2 Cutoff", 0.4)
    p.adsr(2, 0.0005, 0.08, 0.0, 0.05)
    p.mod(3, "Env 2", "Bank 1 Pitch", -0.02)
    p.mod(4, "Env 2", "Bank 2 Pitch", -0.02)
    p.mod(5, "Env 2", "Bank 3 Pitch", -0.02)
    p.amp(0.01, 0.35, 0.7, 0.25)
    p.delay(0.12, time=300.0, feedback=0.3, spread=0.7)
    bloom(p, {3: 8.0}, seconds=0.8)
    p.expect(partials=[1, 2, 3], width=(-15, None))
    return p


def laser_avenue_lead():
    # A neon night-drive lead: a bright clipped square with a sawtooth an
    # octave up, quick vibrato and a dotted echo.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    square(p, 1, gain=-16, drive=0.7, level=0.6, vibrato=0.1, route=-1.0)
    p.bank(2, [P(2, res=0.92, gain=-22), P(4, res=0.9, gain=-28), P(6, res=0.88, gain=-32)], level=0.7,
           vibrato=0.1, route=1.0)
    p.vibrato(6.4, 0.3)
    low_lift(p, "lp", 2500.0, q=1.3, pan=0.05, lift=45.0)
    p.amp(0.005, 0.3, 0.85, 0.2)
    p.delay(0.3, time=375.0, feedback=0.45, spread=0.9)
    p.expect(width=(-15, None))
    return p


def pwm_memory():
    # The sound of pulse-width modulation: a pulse's odd harmonics stand
    # still while its even ones come and go as the width slides away from
    # square and back, on the left; a second, slower pulse on the right.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03)
    p.bank(1, [P(1, res=0.92, gain=-18), P(3, res=0.9, gain=-28), P(5, res=0.9, gain=-32),
               P(7, res=0.88, gain=-35)], level=0.9)
    p.bank(2, [P(2, res=0.92, gain=-24), P(4, res=0.9, gain=-30), P(6, res=0.9, gain=-34)], level=0.8,
           route=-1.0)
    p.bank(3, [P(2, res=0.92, gain=-24), P(4, res=0.9, gain=-30), P(6, res=0.9, gain=-34)],
           level=0.8, route=1.0)
    p.lfo(1, rate=0.7, wave="triangle")
    p.lfo(2, rate=0.45, wave="triangle")
    p.mod(1, "LFO 1", "Bank 2 Volume", 0.95)
    p.mod(2, "LFO 2", "Bank 3 Volume", -0.95)
    p.filter(1, "lp", 3500.0, pan=-0.6)
    p.filter(2, "lp", 3500.0, pan=0.6)
    p.amp(0.02, 0.5, 0.8, 0.4)
    p.delay(0.2, time=333.0, feedback=0.35, spread=0.8)
    bloom(p, {3: 5.0})
    p.expect(partials=[1, 2, 3], movement=(3.0, None), width=(-15, None))
    return p


def triangle_cassette():
    # A soft triangle wave played off a worn cassette: gentle odd
    # harmonics, wow and flutter, tape hiss and rolled-off highs.
    p = Patch()
    p.exciter(shape=0.01, decay=0.03, noise_cutoff=9000.0)
    p.bank(1, [P(1, res=0.93, gain=-16), P(3, res=0.9, gain=-35), P(5, res=0.85, gain=-44),
               P(7, res=0.82, gain=-50)], level=0.9)
    p.bank(2, [P(4, res=0.0, gain=0), P(6, res=0.0, gain=0)], noise=1.0, level=0.04)
    p.lfo(1, rate=0.6)
    p.lfo(2, rate=7.5)
    p.mod(1, "LFO 1", "Bank 1 Fine Tune", 0.06)
    p.mod(2, "LFO 2", "Bank 1 Fine Tune", 0.015)
    low_lift(p, "lp", 3000.0)
    p.amp(0.01, 0.8, 0.6, 0.35, decay_curve=0.4)
    p.delay(0.16, time=70.0, feedback=0.1, spread=1.0)
    p.expect(partials=[1, 3], width=(-25, None))
    return p


def berlin_resonance():
    # Berlin-school sequencer pluck: a sawtooth through a resonant low-pass
    # that snaps shut, echoing in time across the stereo field.
    p = Patch()
    p.exciter(shape=0.01, decay=0.018)
    saw(p, res=0.92, top=-20, level=0.9, route=-1.0)
    low_lift(p, "lp", 600.0, q=4.0, lift=55.0)
    p.adsr(1, 0.0005, 0.25, 0.0, 0.1, decay_curve=0.6)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.5)
    p.amp(0.002, 0.8, 0.0, 0.15, decay_curve=0.5)
    p.delay(0.3, time=375.0, feedback=0.5, spread=0.8)
    p.expect(sustain=(None, -10), width=(-20, None))
    return p


def static_horizon():
    # A wide pad on the edge of a dead channel: sawtooth haze, a bed of
    # static, and a filter slowly drifting like a distant horizon.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06, noise_cutoff=10000.0)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-23, slope=3), level=0.8, route=-1.0)
    p.bank(2, harmonics([1, 2, 3, 5], res=0.9, top=-24, slope=3), level=0.7, route=1.0)
    p.bank(3, [P(5, res=0.0, gain=0), P(3, res=0.0, gain=0), P(7, res=0.0, gain=0)], noise=1.0, level=0.1)
    p.lfo(1, rate=0.09, wave="triangle")
    p.mod(1, "LFO 1", "Filter 1 Cutoff", 0.25)
    p.mod(2, "LFO 1", "Filter 2 Cutoff", -0.25)
    p.filter(1, "lp", 1500.0, pan=-0.7)
    p.filter(2, "lp", 1500.0, pan=0.7)
    p.looping(0, 0.7, (0.6, 0.9), breathing(0.9, 0.12, 1.7), 1.6, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.3, time=500.0, feedback=0.5, spread=1.0)
    bloom(p, {2: -7.0})
    p.expect(movement=(1.5, None), width=(-10, None))
    return p


# ===========================================================================
# Voices & Choir

def cathedral_ah():
    # A large choir singing "ah" under a stone vault: voices on the note and
    # an octave above, breath, a slow swell and a long echo.
    p = resonant_choir()
    p.bank(3, harmonics([2, 4, 6], res=0.9, top=-23, slope=6), level=0.8, vibrato=0.1)
    low_lift(p, "lp", 1200.0, q=1.3, pan=0.1, lift=45.0)
    p.amp(1.4, 0.5, 0.9, 2.5, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.45, time=720.0, feedback=0.62, spread=1.0)
    p.expect(noise=(0.05, None), width=(-15, None))
    return p


def whispered_oo():
    # A whispered "oo": breath alone, shaped by broad resonances around the
    # note and the round, low vowel formants; no voice.
    p = Patch()
    p.exciter(noise_cutoff=1500.0)
    # Twelve resonances close together: noise through a single narrow one
    # swells and sinks at random on low notes, through many it stays even.
    p.bank(1, [P(1, res=0.3, gain=0), P(1.25, res=0.3, gain=-1), P(1.5, res=0.3, gain=-2), P(1.75, res=0.3, gain=-3)],
           noise=1.0, level=0.8)
    p.bank(2, [P(2, res=0.2, gain=-4), P(2.33, res=0.2, gain=-5), P(2.67, res=0.2, gain=-6), P(3, res=0.2, gain=-7)],
           noise=1.0, level=0.8)
    p.bank(3, [P(3.5, res=0.1, gain=-9), P(4, res=0.1, gain=-10), P(4.5, res=0.1, gain=-11), P(5, res=0.1, gain=-12)],
           noise=1.0, level=0.8)
    p.lfo(1, rate=0.35)
    p.mod(1, "LFO 1", "Noise Vol", 0.25)
    p.mod(2, "Vol Env", "Noise Vol", 0.9)
    p.series()
    p.filter(1, "peak", 50.0, q=1.0)
    p.filter(2, "peak", 90.0, q=1.0, pan=-0.1)
    for b in (1, 2, 3):
        p.set(f"b{b}_sharedFilter", -1.0)
    p.amp(0.5, 0.5, 0.9, 1.0, attack_curve=-0.3, release_curve=0.4)
    p.delay(0.3, time=480.0, feedback=0.45, spread=0.9)
    p.expect(pitch=None, noise=(0.45, None), width=(-20, None))
    return p


def choir_of_wires():
    # A choir sung by taut wires: a vocal harmonic source ring-modulated by
    # an off-key metallic partial, breath on the vowel, a formant peak.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06, noise_cutoff=6000.0)
    p.bank(1, [P(5.3, res=0.9, gain=-18)], level=0.0)
    p.bank(2, harmonics([1, 2, 3, 4], res=0.9, top=-20, slope=7), level=0.8, vibrato=0.1)
    p.bank(3, [P(1, res=0.6, gain=-14), P(3, res=0.35, gain=-4), P(4.5, res=0.3, gain=-6)], noise=1.0,
           level=0.3, vibrato=0.1)
    p.route("ring", a=0.6, b=0.0)
    low_lift(p, "lp", 2200.0, q=1.5, pan=-0.1, lift=70.0)
    p.vibrato(5.0, 0.5)
    p.amp(0.5, 0.5, 0.9, 1.2, attack_curve=-0.2, release_curve=0.4)
    p.delay(0.3, time=560.0, feedback=0.5, spread=0.9)
    p.expect(width=(-20, None))
    return p


def singing_bowl_voice():
    # A singing bowl that sings: the bowl's shell modes (1, 2.88, 5.15)
    # sustained by the rubbing stick, two bowls beating slowly against each
    # other, an "oo" vowel drifting over them.
    p = Patch()
    p.exciter(shape=0.02, decay=0.008)
    p.bank(1, [P(1, res=0.8, gain=-18), P(2.88, res=0.76, gain=-24), P(5.15, res=0.74, gain=-30)], level=0.9,
           route=-1.0)
    p.bank(2, [P(1, res=0.8, gain=-19), P(2.88, res=0.76, gain=-26)], fine=1.5, level=0.8, route=1.0)
    p.bank(3, [P(1, res=0.6995, gain=0), P(2.88, res=0.698, gain=-6)], level=0.4)
    p.lfo(1, rate=0.12)
    p.mod(1, "LFO 1", "Filter 2 Cutoff", 0.3)
    low_lift(p, "lp", 2500.0, pan=0.05, lift=25.0)
    p.mod(1, "LFO 1", "Filter 2 Cutoff", 0.3)
    p.amp(0.25, 0.6, 0.9, 2.2, attack_curve=-0.2, release_curve=0.5)
    p.delay(0.25, time=610.0, feedback=0.5, spread=0.8)
    p.expect(partials=[1, 2.88], width=(-15, None))
    return p


def throat_drone():
    # Throat singing: a low, buzzing drone, and over it single overtones
    # (the 5th and 6th, the 7th and 4th) whistling in turn as the singer's
    # mouth walks across them.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(1, res=0.93, gain=-16), P(2, res=0.9, gain=-24), P(3, res=0.9, gain=-28)], level=0.8)
    p.bank(2, [P(5, res=0.92, gain=-24), P(6, res=0.92, gain=-27)], level=0.9)
    p.bank(3, [P(7, res=0.92, gain=-28), P(4, res=0.92, gain=-24)], level=0.9)
    p.lfo(1, rate=0.11, wave="triangle")
    p.mod(1, "LFO 1", "Bank 2 Volume", 0.9)
    p.mod(2, "LFO 1", "Bank 3 Volume", -0.9)
    low_lift(p, "lp", 2500.0, q=1.2, pan=0.1)
    p.amp(0.4, 0.5, 0.9, 1.0, attack_curve=-0.2)
    p.delay(0.18, time=640.0, feedback=0.4, spread=0.8)
    p.expect(partials=[1, 2, 3], movement=(2.0, None), width=(-25, None))
    return p


def synthetic_choir():
    # The string-machine choir: a clean harmonic stack with an ensemble
    # detune swimming left and right, a little breath, a bright "ah".
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, harmonics([1, 2, 3, 4], res=0.9, top=-20, slope=7), level=0.8, vibrato=0.06, route=-1.0)
    p.bank(2, [P(1, res=0.6, gain=-4), P(3, res=0.35, gain=-4), P(4.5, res=0.3, gain=-6)], noise=1.0,
           level=0.1, vibrato=0.06)
    p.bank(3, harmonics([1, 2, 3, 4], res=0.9, top=-21, slope=7), level=0.7, vibrato=0.08,
           route=1.0)
    p.lfo(1, rate=0.8, wave="triangle")
    p.mod(1, "LFO 1", "Bank 3 Fine Tune", 0.06)
    p.filter(1, "lp", 800.0, q=1.8, pan=-0.6)
    p.filter(2, "lp", 800.0, q=1.8, pan=0.6)
    p.vibrato(5.5, 0.2)
    p.amp(0.12, 0.5, 0.9, 0.9, attack_curve=-0.2)
    p.delay(0.25, time=400.0, feedback=0.45, spread=0.9)
    bloom(p, {3: -6.0})
    p.expect(width=(-12, None))
    return p


def machine_prayer():
    # A machine at prayer: a low vocal drone crossed with a metallic ring
    # that switches on and off in half notes, its vowel slowly turning,
    # repeated in the dark.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06)
    p.bank(1, [P(5.5, res=0.9, gain=-16)], level=0.0)
    p.bank(2, harmonics([1, 2, 3, 4], res=0.9, top=-21, slope=2), level=0.8, route=-1.0)
    p.bank(3, harmonics([1, 2, 3, 5], res=0.9, top=-23, slope=2), level=0.7, route=1.0)
    p.route("ring", a=0.0, b=0.0)
    p.lfo(1, sync="1/2", wave="square", shape=0.2)
    p.lfo(2, sync="2/1", wave="triangle")
    p.mod(1, "LFO 1", "Mod A", 0.3)
    p.mod(2, "LFO 2", "Filter 1 Cutoff", 0.3)
    p.mod(3, "LFO 2", "Filter 2 Cutoff", -0.3)
    p.filter(1, "lp", 2300.0, pan=-0.35)
    p.filter(2, "lp", 2500.0, pan=0.55)
    p.amp(0.3, 0.5, 0.9, 1.2)
    p.delay(0.35, time=500.0, feedback=0.55, spread=1.0)
    bloom(p, {3: 4.0})
    p.expect(movement=(1.5, None), width=(-12, None))
    return p


# ===========================================================================
# Wind (older file)

def flute():
    # Concert flute: a nearly pure tone with a weak octave, breath noise
    # carried by the same pitches, and a vibrato that comes in late.
    p = Patch()
    p.exciter(shape=0.01, decay=0.045, noise_cutoff=5000.0)
    p.bank(1, [P(1, res=0.93, gain=-18), P(2, res=0.85, gain=-30), P(3, res=0.8, gain=-40)], level=0.9,
           vibrato=0.08, route=-1.0)
    p.bank(2, [P(1, res=0.6, gain=0), P(2, res=0.55, gain=-6), P(3, res=0.5, gain=-10)], noise=1.0,
           level=0.3, vibrato=0.08, route=1.0)
    p.vibrato(5.0, 0.5)
    low_lift(p, "lp", 2500.0, lift=45.0)
    p.amp(0.07, 0.3, 0.9, 0.15, attack_curve=0.2)
    p.delay(0.12, time=130.0, feedback=0.25, spread=0.9)
    p.expect(partials=[1, 2], noise=(0.03, None), width=(-25, None))
    return p


# ===========================================================================
# Winds & Glass

def blown_glass():
    # Blowing across the mouth of a glass vessel: a hollow pure tone, the
    # glass's own inharmonic overtone and breath, swelling in.
    p = Patch()
    p.exciter(shape=0.01, decay=0.09, noise_cutoff=4000.0)
    p.bank(1, [P(1, res=0.9, gain=-18), P(2.92, res=0.9, gain=-34)], level=0.9, route=-1.0)
    p.bank(2, [P(1, res=0.6, gain=0), P(2.92, res=0.6, gain=-6)], noise=1.0, level=0.35, route=1.0)
    low_lift(p, "lp", 2500.0, lift=60.0)
    p.amp(0.25, 0.4, 0.9, 0.5, attack_curve=-0.2)
    p.delay(0.2, time=350.0, feedback=0.35, spread=0.7)
    p.expect(partials=[1, 2.92], noise=(0.05, None), width=(-20, None))
    return p


def frosted_glass_flute():
    # A flute with frost on it: a breathy flute tone with a cold, shimmering
    # glass partial above it, quietly trembling.
    p = flute()
    p.bank(3, [P(4.2, res=0.85, gain=-30), P(6.7, res=0.8, gain=-36)], level=0.7)
    p.lfo(1, rate=3.3)
    p.mod(1, "LFO 1", "Bank 3 Volume", 0.7)
    low_lift(p, "lp", 4000.0, lift=60.0)
    p.delay(0.25, time=400.0, feedback=0.4, spread=0.8)
    p.expect(partials=[1, 4.2], noise=(0.03, None), width=(-20, None))
    return p


def alpine_flute():
    # A pan flute across a valley: a round fundamental, lots of chiff and
    # breath at the start, and the mountains answering.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036, noise_cutoff=6000.0)
    p.bank(1, [P(1, res=0.93, gain=-17), P(2, res=0.8, gain=-34), P(3, res=0.78, gain=-38)], level=0.9,
           vibrato=0.05, route=-1.0)
    p.bank(2, [P(1, res=0.6, gain=0), P(2, res=0.55, gain=-4), P(4, res=0.5, gain=-8)], noise=1.0,
           level=0.45, route=1.0)
    p.adsr(1, 0.001, 0.15, 0.3, 0.2, decay_curve=0.5)
    p.mod(1, "Env 1", "Noise Vol", 1.0)
    p.vibrato(5.2, 0.7)
    low_lift(p, "lp", 3000.0, lift=60.0)
    p.amp(0.04, 0.3, 0.9, 0.25, attack_curve=0.2)
    p.delay(0.35, time=620.0, feedback=0.5, spread=0.9)
    p.expect(width=(-15, None))
    return p


def low_bamboo():
    # A low bamboo flute, shakuhachi-like: dark and breathy, bending up into
    # each note, a slow wavering vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.06, noise_cutoff=3000.0)
    p.bank(1, [P(1, res=0.93, gain=-16), P(2, res=0.9, gain=-28)], level=0.9, vibrato=0.1)
    p.bank(2, [P(1, res=0.4, gain=0), P(2, res=0.35, gain=-3), P(3, res=0.3, gain=-8)],
           noise=1.0, level=0.5, vibrato=0.1)
    p.adsr(1, 0.001, 0.14, 0.0, 0.1, decay_curve=0.3)
    p.mod(1, "Env 1", "Bank 1 Pitch", -0.05)
    p.mod(2, "Env 1", "Bank 2 Pitch", -0.05)
    p.vibrato(4.2, 0.6)
    low_lift(p, "lp", 1400.0, pan=-0.1, lift=30.0)
    p.amp(0.09, 0.3, 0.9, 0.3, attack_curve=0.1)
    p.delay(0.15, time=420.0, feedback=0.35, spread=0.8)
    p.expect(noise=(0.1, None), width=(-25, None))
    return p


def bottle_choir():
    # A row of blown bottles sounding root, fifth and octave: hollow pure
    # tones, each with its own breath, gently out of step.
    p = Patch()
    p.exciter(shape=0.01, decay=0.09, noise_cutoff=3500.0)
    p.bank(1, [P(1, res=0.9, gain=-18), P(1, res=0.6, gain=-4)], noise=0.5, level=0.9, route=0.0)
    p.bank(2, [P(1.5, res=0.9, gain=-22), P(1.5, res=0.6, gain=-8)], semi=7, fine=4.0, noise=0.5,
           level=0.6, route=1.0)
    p.bank(3, [P(2, res=0.9, gain=-26), P(2, res=0.6, gain=-8)], fine=-5.0, noise=0.5, level=0.5)
    p.lfo(1, rate=0.4)
    p.mod(1, "LFO 1", "Bank 2 Volume", 0.3)
    p.mod(2, "LFO 1", "Bank 3 Volume", -0.3)
    p.filter(1, "peak", 50.0, pan=-0.5)
    p.filter(2, "peak", 50.0, pan=0.5)
    p.amp(0.3, 0.4, 0.9, 0.6, attack_curve=-0.2)
    p.delay(0.22, time=380.0, feedback=0.4, spread=0.8)
    p.expect(partials=[1, 1.5, 2], noise=(0.03, None), width=(-15, None))
    return p


def ocarina_dust():
    # An ocarina in a dusty room: a pure, hollow tone, a faint third
    # harmonic, a little breath and the crackle of an old recording.
    p = Patch()
    p.exciter(shape=0.01, decay=0.045, noise_cutoff=8000.0)
    p.bank(1, [P(1, res=0.93, gain=-16), P(3, res=0.8, gain=-40)], level=0.9, vibrato=0.05, route=-1.0)
    p.bank(2, [P(1, res=0.6, gain=0)], noise=1.0, level=0.25, route=-1.0)
    p.bank(3, [P(5, res=0.0, gain=0), P(7, res=0.0, gain=0)], noise=1.0, level=0.1, route=1.0)
    p.lfo(1, rate=17.0, wave="square", shape=-0.92)
    p.lfo(2, rate=6.3, wave="square", shape=-0.92)
    p.mod(1, "LFO 1", "Bank 3 Volume", 1.0)
    p.mod(2, "LFO 2", "Bank 3 Volume", 1.0)
    p.mod(3, "Vol Env", "Bank 3 Volume", -0.5)
    p.vibrato(4.8, 0.4)
    p.filter(1, "peak", 35.0, pan=-0.1)
    p.filter(2, "bp", 3000.0, pan=0.5)
    p.amp(0.05, 0.3, 0.9, 0.2, attack_curve=0.2)
    p.delay(0.1, time=60.0, feedback=0.15, spread=1.0)
    p.expect(partials=[1], width=(-25, None))
    return p


def bass_clarinet():
    # Bass clarinet: the odd harmonics of a cylindrical bore, woody and dark,
    # with reed breath.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036, noise_cutoff=3000.0)
    p.bank(1, [P(1, res=0.93, gain=-17), P(3, res=0.9, gain=-22), P(5, res=0.88, gain=-27),
               P(7, res=0.85, gain=-31)], level=0.9, vibrato=0.04)
    p.bank(2, [P(2, res=0.8, gain=-34), P(4, res=0.8, gain=-36)], level=0.8)
    p.bank(3, [P(1, res=0.6, gain=0), P(3, res=0.55, gain=-6)], noise=1.0, level=0.2)
    p.vibrato(4.8, 0.7)
    low_lift(p, "lp", 900.0, q=1.2, pan=0.1)
    p.amp(0.05, 0.3, 0.9, 0.15, attack_curve=0.2)
    p.delay(0.1, time=140.0, feedback=0.25, spread=0.9)
    p.expect(partials=[1, 3, 5], width=(-25, None))
    return p


def silver_recorder():
    # A recorder: clean and simple, a strong fundamental with weak upper
    # partials and a clear chiff as each note speaks; no vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036, noise_cutoff=7000.0)
    p.bank(1, [P(1, res=0.93, gain=-16), P(2, res=0.82, gain=-32), P(3, res=0.82, gain=-34)], level=0.9,
           route=-1.0)
    p.bank(2, [P(2, res=0.6, gain=0), P(3, res=0.55, gain=0), P(5, res=0.5, gain=-2)], noise=1.0, level=0.3,
           route=1.0)
    p.adsr(1, 0.001, 0.06, 0.02, 0.05, decay_curve=0.5)
    p.mod(1, "Env 1", "Noise Vol", 1.0)
    low_lift(p, "lp", 3500.0, lift=50.0)
    p.amp(0.025, 0.2, 0.9, 0.1)
    p.delay(0.1, time=110.0, feedback=0.2, spread=0.9)
    p.expect(partials=[1, 2, 3], noise=(None, 0.2), width=(-25, None))
    return p


def steam_whistle():
    # A steam whistle: one pipe's shrill, slightly hollow tone rising into
    # pitch on a blast of steam that keeps hissing around it.
    p = Patch()
    p.exciter(noise_cutoff=9000.0)
    p.bank(1, [P(1, res=0.95, gain=-18), P(2, res=0.85, gain=-34), P(3, res=0.85, gain=-38)], level=0.9,
           route=-1.0)
    p.bank(2, [P(1, res=0.5, gain=0), P(2, res=0.3, gain=-6)], noise=1.0, level=0.4, route=1.0)
    p.bank(3, [P(2.7, res=0.0, gain=0), P(4.3, res=0.0, gain=0), P(6.1, res=0.0, gain=0)], noise=1.0,
           level=0.35, route=1.0)
    p.adsr(1, 0.001, 0.35, 0.0, 0.1, decay_curve=0.3)
    p.mod(1, "Env 1", "Bank 1 Pitch", -0.06)
    p.mod(2, "Env 1", "Bank 2 Pitch", -0.06)
    p.lfo(1, rate=5.3)
    p.mod(3, "LFO 1", "Noise Vol", 0.2)
    p.mod(4, "Vol Env", "Noise Vol", 0.9)
    low_lift(p, "lp", 3500.0, lift=60.0)
    p.amp(0.12, 0.3, 0.9, 0.4, attack_curve=0.2)
    p.delay(0.2, time=480.0, feedback=0.35, spread=0.8)
    p.expect(noise=(0.25, None), width=(-20, None))
    return p


def glass_harmonica():
    # Glass harmonica: wet glass rims rubbed into a pure tone with the glass
    # bowl's inharmonic modes (2.84, 5.42) above it; it swells in, hangs in
    # the air and rings on after the finger leaves.
    p = Patch()
    p.exciter(shape=0.01, decay=0.15, noise_cutoff=2500.0)
    p.bank(1, [P(1, res=0.9, gain=-18), P(2.84, res=0.85, gain=-32), P(5.42, res=0.8, gain=-38)], level=0.9,
           route=-1.0, noise=0.2)
    p.bank(2, [P(1, res=0.9, gain=-20), P(2.84, res=0.85, gain=-34)], fine=2.0, level=0.75, route=1.0)
    p.bank(3, [P(1, res=0.6995, gain=0), P(2.84, res=0.698, gain=-8)], level=0.5)
    p.filter(1, "lp", 4000.0, pan=-0.3)
    p.filter(2, "lp", 4000.0, pan=0.3)
    p.amp(0.3, 0.5, 0.9, 1.8, attack_curve=-0.3, release_curve=0.6)
    p.delay(0.22, time=450.0, feedback=0.4, spread=0.8)
    p.expect(partials=[1, 2.84], width=(-20, None))
    return p


def desert_air():
    # Hot, dry desert air: a broad hiss rising and falling in slow gusts, a
    # thin whistle on the note riding in it; close, no echo.
    p = Patch()
    p.exciter(noise_cutoff=1700.0, noise_res=0.3)
    # Many resonances close together keep the low notes' hiss as even as
    # the high ones' (see whispered_oo).
    p.bank(1, [P(1, res=0.2, gain=0), P(1.3, res=0.2, gain=-1), P(1.7, res=0.2, gain=-2), P(2.2, res=0.1, gain=-3)],
           noise=1.0, level=0.6, route=-1.0)
    p.bank(2, [P(2.8, res=0.1, gain=-5), P(3.6, res=0.0, gain=-6), P(4.6, res=0.0, gain=-7), P(5.8, res=0.0, gain=-8)],
           noise=1.0, level=0.6, route=1.0)
    p.bank(3, [P(1, res=0.9, gain=-32)], level=0.5)
    p.lfo(1, rate=0.13, wave="triangle")
    p.lfo(2, rate=0.21)
    p.mod(1, "LFO 1", "Bank 1 Volume", 0.5)
    p.mod(2, "LFO 2", "Noise Vol", 0.3)
    p.mod(3, "Vol Env", "Noise Vol", 0.9)
    low_lift(p, "peak", 100.0, lift=50.0)
    p.amp(0.6, 0.5, 0.9, 1.0, attack_curve=-0.2)
    # Close and dry: one short reflection each side only widens it.
    p.delay(0.25, time=25.0, feedback=0.0, spread=1.0)
    p.expect(pitch=None, noise=(0.5, None), movement=(1.5, None), width=(-15, None))
    return p


def moonlit_ice():
    # Ice under the moon: cold blown partials high up, with a small bell of
    # ice struck at the start of every note, glittering in echo.
    p = Patch()
    p.exciter(shape=0.04, decay=0.01, noise_cutoff=9000.0)
    p.bank(1, [P(1, res=0.9, gain=-20), P(2, res=0.9, gain=-22), P(4, res=0.9, gain=-32)], level=0.9,
           route=-1.0)
    p.bank(2, [P(2.76, res=0.696, gain=0), P(5.40, res=0.692, gain=-4)], level=0.45, route=1.0)
    p.bank(3, [P(2, res=0.6, gain=0), P(4, res=0.5, gain=-6)], noise=1.0, level=0.2)
    p.filter(1, "lp", 1600.0, pan=-0.3)
    p.filter(2, "lp", 2000.0, pan=0.55)
    p.amp(0.2, 0.5, 0.85, 1.0, attack_curve=-0.2)
    p.delay(0.38, time=560.0, feedback=0.5, spread=1.0)
    p.expect(partials=[1, 2, 2.76], width=(-12, None))
    return p


def vorlin_brass():
    # A brass section of horns: a round tone that opens slowly with the
    # breath, a breathy scoop into pitch, far darker and softer-edged than a
    # synth brass, with a late vibrato.
    p = Patch()
    p.exciter(shape=0.01, decay=0.036, noise_cutoff=3000.0)
    saw(p, res=0.92, top=-20, level=0.9, vibrato=0.05)
    p.bank(3, [P(1, res=0.5, gain=-4), P(2, res=0.4, gain=-8)], noise=1.0, level=0.2)
    low_lift(p, "lp", 450.0, q=1.2, pan=0.1)
    p.adsr(1, 0.4, 0.8, 0.6, 0.3, attack_curve=-0.2)
    p.mod(1, "Env 1", "Filter 2 Cutoff", 0.45)
    p.adsr(2, 0.0005, 0.15, 0.0, 0.05)
    p.mod(2, "Env 2", "Bank 1 Pitch", -0.04)
    p.mod(3, "Env 2", "Bank 2 Pitch", -0.04)
    p.mod(4, "Env 2", "Noise Vol", 1.0)
    p.vibrato(5.0, 0.8)
    p.amp(0.15, 0.4, 0.9, 0.3, attack_curve=-0.1)
    p.delay(0.22, time=420.0, feedback=0.35, spread=0.9)
    p.expect(partials=[1, 2, 3], width=(-25, None))
    return p


# ===========================================================================
# The library: category, name, recipe, in the library's order.

# Each preset under the category and name it was made under: they seed its
# file's details and key LEVELS. Presets that have moved since ship under
# their present names (source/presets/FormerFactoryNames.cpp), which the
# engine gives the generator with each file name.
PRESETS = [
    ("", "Init", init),  # no category: "Factory/Init"

    ("Bass", "FM 01", fm_01),
    ("Bass", "FM 02", fm_02),
    ("Bass", "Wet house", wet_house),

    ("Basses", "12 Minimoog Ember", minimoog_ember),
    ("Basses", "13 Chrome Pulse Bass", chrome_pulse_bass),
    ("Basses", "21 Concrete Sub", concrete_sub),
    ("Basses", "22 Acid Resonator", acid_resonator),
    ("Basses", "23 Rusted FM Bass", rusted_fm_bass),
    ("Basses", "24 Rubber Bass", rubber_bass),
    ("Basses", "25 Broken Speaker Bass", broken_speaker_bass),
    ("Basses", "26 Dub Chamber Bass", dub_chamber_bass),
    ("Basses", "27 Wobble Bank", wobble_bank),
    ("Basses", "28 Industrial Fifth", industrial_fifth),
    ("Basses", "29 Hollow Reed Bass", hollow_reed_bass),
    ("Basses", "30 Biting Pick Bass", biting_pick_bass),

    ("Experimental", "08 Resonant Percussion", lambda: resonant_percussion(metal=True)),
    ("Experimental", "11 Plucked Guitar", lambda: plucked_guitar(variant=1)),
    ("Experimental", "91 Neon Anvil", neon_anvil),
    ("Experimental", "92 Broken Antenna", broken_antenna),
    ("Experimental", "94 Magnetic Dust", magnetic_dust),
    ("Experimental", "95 Deep Space Gong", deep_space_gong),
    ("Experimental", "97 Voltage Rain", voltage_rain),
    ("Experimental", "98 Ashen Impact", ashen_impact),
    ("Experimental", "99 Prism Collapse", prism_collapse),

    ("Foundations", "01 Harmonic Bass", harmonic_bass),
    ("Foundations", "02 Struck Key", struck_key),
    ("Foundations", "03 Bell Mallet", bell_mallet),
    ("Foundations", "04 Harmonic Organ", harmonic_organ),
    ("Foundations", "05 Airy Wind", airy_wind),
    ("Foundations", "06 Evolving Pad", evolving_pad),
    ("Foundations", "07 FM Ring Texture", fm_ring_texture),
    ("Foundations", "08 Resonant Percussion", resonant_percussion),
    ("Foundations", "09 Resonant Choir", resonant_choir),
    ("Foundations", "10 Prepared Piano", prepared_piano),
    ("Foundations", "11 Plucked Guitar", plucked_guitar),

    ("Keys", "Bell Organ", bell_organ),
    ("Keys", "Marimba", marimba),
    ("Keys", "Mellow", mellow),
    ("Keys", "The Forest", the_forest),
    ("Keys", "Vibra", vibra),

    ("Keys & Mallets", "10 Prepared Piano", lambda: prepared_piano(variant=1)),
    ("Keys & Mallets", "43 Glass Piano", glass_piano),
    ("Keys & Mallets", "46 Kalimba Rain", kalimba_rain),
    ("Keys & Mallets", "47 Vibraphone Mist", vibraphone_mist),
    ("Keys & Mallets", "48 Marimba Bark", marimba_bark),
    ("Keys & Mallets", "49 Ceramic Chimes", ceramic_chimes),
    ("Keys & Mallets", "50 Music Box Orbit", music_box_orbit),

    ("Leads", "31 Solar Lead", solar_lead),
    ("Leads", "32 Glass Needle", glass_needle),
    ("Leads", "33 Ribbon Lead", ribbon_lead),
    ("Leads", "34 Vocal Cry", vocal_cry),
    ("Leads", "36 Sawtooth Mirage", sawtooth_mirage),
    ("Leads", "38 Fractured FM Lead", fractured_fm_lead),
    ("Leads", "39 Reed Solo", reed_solo),
    ("Leads", "40 Aurora Glide", aurora_glide),

    ("Organs & Strings", "04 Harmonic Organ", lambda: harmonic_organ(full=True)),
    ("Organs & Strings", "45 Hammered Dulcimer", hammered_dulcimer),
    ("Organs & Strings", "81 Pipe Organ 8+4", pipe_organ_8_4),
    ("Organs & Strings", "83 Harmonic Drone", harmonic_drone),
    ("Organs & Strings", "84 Chamber Strings", chamber_strings),
    ("Organs & Strings", "87 Halo Violin", halo_violin),
    ("Organs & Strings", "89 Prepared Harp", prepared_harp),

    ("Pad", "Dark", dark),
    ("Pad", "The Wind", the_wind),

    ("Pads & Atmospheres", "06 Evolving Pad", lambda: evolving_pad(variant=1)),
    ("Pads & Atmospheres", "100 Last Light", last_light),
    ("Pads & Atmospheres", "71 Northern Canopy", northern_canopy),
    ("Pads & Atmospheres", "73 Rain on Stone", rain_on_stone),
    ("Pads & Atmospheres", "74 Moss Cathedral", moss_cathedral),
    ("Pads & Atmospheres", "75 Polar Aurora", polar_aurora),
    ("Pads & Atmospheres", "77 Underwater Light", underwater_light),
    ("Pads & Atmospheres", "78 Forest Resonance", forest_resonance),
    ("Pads & Atmospheres", "79 Cavern Bloom", cavern_bloom),

    ("Synthwave", "14 Juno Cloud", juno_cloud),
    ("Synthwave", "15 OB Brass", ob_brass),
    ("Synthwave", "16 Laser Avenue Lead", laser_avenue_lead),
    ("Synthwave", "17 PWM Memory", pwm_memory),
    ("Synthwave", "18 Triangle Cassette", triangle_cassette),
    ("Synthwave", "19 Berlin Resonance", berlin_resonance),
    ("Synthwave", "20 Static Horizon", static_horizon),

    ("Voices & Choir", "61 Cathedral Ah", cathedral_ah),
    ("Voices & Choir", "62 Whispered Oo", whispered_oo),
    ("Voices & Choir", "63 Choir of Wires", choir_of_wires),
    ("Voices & Choir", "64 Singing Bowl Voice", singing_bowl_voice),
    ("Voices & Choir", "67 Throat Drone", throat_drone),
    ("Voices & Choir", "68 Synthetic Choir", synthetic_choir),
    ("Voices & Choir", "96 Machine Prayer", machine_prayer),

    ("Wind", "Flute", flute),

    ("Winds & Glass", "05 Airy Wind", lambda: airy_wind(variant=1)),
    ("Winds & Glass", "51 Blown Glass", blown_glass),
    ("Winds & Glass", "52 Frosted Glass Flute", frosted_glass_flute),
    ("Winds & Glass", "53 Alpine Flute", alpine_flute),
    ("Winds & Glass", "54 Low Bamboo", low_bamboo),
    ("Winds & Glass", "55 Bottle Choir", bottle_choir),
    ("Winds & Glass", "56 Ocarina Dust", ocarina_dust),
    ("Winds & Glass", "57 Bass Clarinet", bass_clarinet),
    ("Winds & Glass", "58 Silver Recorder", silver_recorder),
    ("Winds & Glass", "59 Steam Whistle", steam_whistle),
    ("Winds & Glass", "60 Glass Harmonica", glass_harmonica),
    ("Winds & Glass", "76 Desert Air", desert_air),
    ("Winds & Glass", "80 Moonlit Ice", moonlit_ice),
    ("Winds & Glass", "Vorlin Brass", vorlin_brass),
]

# Master trim per preset in dB, from measurement (see the module text).
LEVELS = {
    ('', 'Init'): 1.6,
    ('Bass', 'FM 01'): 3.5,
    ('Bass', 'FM 02'): -1.2,
    ('Bass', 'Wet house'): 1.6,
    ('Basses', '12 Minimoog Ember'): -6.9,
    ('Basses', '13 Chrome Pulse Bass'): -13.4,
    ('Basses', '21 Concrete Sub'): -4.3,
    ('Basses', '22 Acid Resonator'): 0.6,
    ('Basses', '23 Rusted FM Bass'): -13.2,
    ('Basses', '24 Rubber Bass'): -2.2,
    ('Basses', '25 Broken Speaker Bass'): -12.4,
    ('Basses', '26 Dub Chamber Bass'): 1.7,
    ('Basses', '27 Wobble Bank'): -7.8,
    ('Basses', '28 Industrial Fifth'): -15.3,
    ('Basses', '29 Hollow Reed Bass'): -3.5,
    ('Basses', '30 Biting Pick Bass'): -1.1,
    ('Experimental', '08 Resonant Percussion'): 5.1,
    ('Experimental', '11 Plucked Guitar'): -1.1,  # held back by its peaks
    ('Experimental', '91 Neon Anvil'): -1.2,
    ('Experimental', '92 Broken Antenna'): 2.0,
    ('Experimental', '94 Magnetic Dust'): 1.5,
    ('Experimental', '95 Deep Space Gong'): 0.7,
    ('Experimental', '97 Voltage Rain'): -2.6,
    ('Experimental', '98 Ashen Impact'): 2.7,
    ('Experimental', '99 Prism Collapse'): 5.2,
    ('Foundations', '01 Harmonic Bass'): -3.1,
    ('Foundations', '02 Struck Key'): -2.1,
    ('Foundations', '03 Bell Mallet'): 2.4,
    ('Foundations', '04 Harmonic Organ'): 0.6,
    ('Foundations', '05 Airy Wind'): 2.7,
    ('Foundations', '06 Evolving Pad'): 4.8,
    ('Foundations', '07 FM Ring Texture'): 6.4,
    ('Foundations', '08 Resonant Percussion'): 1.8,
    ('Foundations', '09 Resonant Choir'): 3.8,
    ('Foundations', '10 Prepared Piano'): 2.5,
    ('Foundations', '11 Plucked Guitar'): -1.1,  # held back by its peaks
    ('Keys', 'Bell Organ'): -0.5,
    ('Keys', 'Marimba'): 1.4,
    ('Keys', 'Mellow'): 1.2,
    ('Keys', 'The Forest'): 4.0,
    ('Keys', 'Vibra'): 2.1,
    ('Keys & Mallets', '10 Prepared Piano'): 2.1,
    ('Keys & Mallets', '43 Glass Piano'): -2.3,
    ('Keys & Mallets', '46 Kalimba Rain'): 0.7,
    ('Keys & Mallets', '47 Vibraphone Mist'): 2.1,
    ('Keys & Mallets', '48 Marimba Bark'): -0.4,
    ('Keys & Mallets', '49 Ceramic Chimes'): 1.9,
    ('Keys & Mallets', '50 Music Box Orbit'): 3.2,
    ('Leads', '31 Solar Lead'): -1.7,
    ('Leads', '32 Glass Needle'): 4.2,
    ('Leads', '33 Ribbon Lead'): 1.7,
    ('Leads', '34 Vocal Cry'): 5.8,
    ('Leads', '36 Sawtooth Mirage'): 4.3,
    ('Leads', '38 Fractured FM Lead'): -7.4,
    ('Leads', '39 Reed Solo'): -0.3,
    ('Leads', '40 Aurora Glide'): 2.2,
    ('Organs & Strings', '04 Harmonic Organ'): -0.6,
    ('Organs & Strings', '45 Hammered Dulcimer'): -2.2,  # held back by its peaks
    ('Organs & Strings', '81 Pipe Organ 8+4'): -1.7,
    ('Organs & Strings', '83 Harmonic Drone'): 3.4,
    ('Organs & Strings', '84 Chamber Strings'): 3.1,
    ('Organs & Strings', '87 Halo Violin'): 1.9,
    ('Organs & Strings', '89 Prepared Harp'): 3.7,
    ('Pad', 'Dark'): 6.9,
    ('Pad', 'The Wind'): -3.7,
    ('Pads & Atmospheres', '06 Evolving Pad'): 7.7,
    ('Pads & Atmospheres', '100 Last Light'): 2.1,
    ('Pads & Atmospheres', '71 Northern Canopy'): 4.2,
    ('Pads & Atmospheres', '73 Rain on Stone'): 4.6,
    ('Pads & Atmospheres', '74 Moss Cathedral'): 3.3,
    ('Pads & Atmospheres', '75 Polar Aurora'): 8.6,
    ('Pads & Atmospheres', '77 Underwater Light'): 1.8,
    ('Pads & Atmospheres', '78 Forest Resonance'): 0.6,
    ('Pads & Atmospheres', '79 Cavern Bloom'): 2.5,
    ('Synthwave', '14 Juno Cloud'): 4.6,
    ('Synthwave', '15 OB Brass'): 1.6,
    ('Synthwave', '16 Laser Avenue Lead'): -12.6,
    ('Synthwave', '17 PWM Memory'): 0.8,
    ('Synthwave', '18 Triangle Cassette'): 2.9,
    ('Synthwave', '19 Berlin Resonance'): 8.5,
    ('Synthwave', '20 Static Horizon'): 4.4,
    ('Voices & Choir', '61 Cathedral Ah'): 8.7,
    ('Voices & Choir', '62 Whispered Oo'): -1.1,
    ('Voices & Choir', '63 Choir of Wires'): 8.0,
    ('Voices & Choir', '64 Singing Bowl Voice'): 0.5,
    ('Voices & Choir', '67 Throat Drone'): -1.4,
    ('Voices & Choir', '68 Synthetic Choir'): 3.1,
    ('Voices & Choir', '96 Machine Prayer'): 2.2,
    ('Wind', 'Flute'): 0.4,
    ('Winds & Glass', '05 Airy Wind'): -0.5,
    ('Winds & Glass', '51 Blown Glass'): 0.1,
    ('Winds & Glass', '52 Frosted Glass Flute'): 1.4,
    ('Winds & Glass', '53 Alpine Flute'): 1.8,
    ('Winds & Glass', '54 Low Bamboo'): -0.9,
    ('Winds & Glass', '55 Bottle Choir'): 1.2,
    ('Winds & Glass', '56 Ocarina Dust'): -0.2,
    ('Winds & Glass', '57 Bass Clarinet'): -0.7,
    ('Winds & Glass', '58 Silver Recorder'): -0.3,
    ('Winds & Glass', '59 Steam Whistle'): -0.3,
    ('Winds & Glass', '60 Glass Harmonica'): -0.6,
    ('Winds & Glass', '76 Desert Air'): 2.4,
    ('Winds & Glass', '80 Moonlit Ice'): 5.4,
    ('Winds & Glass', 'Vorlin Brass'): 3.2,
}
