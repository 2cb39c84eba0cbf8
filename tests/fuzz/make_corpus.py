#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (tests/fuzz/corpus/<target>/)
from real inputs: factory presets, state blobs made from them the way the
instrument writes its state, short MIDI phrases and CLAP streams. Run from
anywhere; rewrites the corpus folders.

Input layouts are those of tests/fuzz/FuzzHarness.h."""

import shutil
import struct
import xml.etree.ElementTree as ET
from pathlib import Path
from xml.sax.saxutils import quoteattr

HERE = Path(__file__).resolve().parent
PRESETS = HERE.parent.parent / "resources" / "presets"
CORPUS = HERE / "corpus"

NEWER = "Winds & Glass__60 Glass Harmonica.xml"
OLDER = "Bass__FM 01.xml"
TRANSITIONAL = "Winds & Glass__Vorlin Brass.xml"


def state_blob(preset_file, current_preset, root="PARAMETERS", length=None):
    """The instrument's state: magic, little-endian text length, the XML on
    one line, a zero byte."""
    tree = ET.parse(PRESETS / preset_file).getroot()
    attrs = dict(tree.attrib)
    attrs["vorlinCurrentPreset"] = current_preset
    text = '<?xml version="1.0" encoding="UTF-8"?> <' + root
    text += "".join(f" {k}={quoteattr(v)}" for k, v in attrs.items()) + ">"
    for param in tree:
        text += "<PARAM" + "".join(f" {k}={quoteattr(v)}" for k, v in param.attrib.items()) + "/>"
    text += f"</{root}>"
    data = text.encode("utf-8")
    return struct.pack("<II", 0x21324356, len(data) if length is None else length) + data + b"\0"


def midi_sequence(rate, max_block, flags, ops):
    return bytes([rate, max_block, flags]) + b"".join(ops)


# Ops of fuzzMidi.
def note_on(n, v, ch=0): return bytes([0x00 | ch, n, v])
def note_off(n, ch=0): return bytes([0x30 | ch, n, 64])
def note_on_zero(n): return bytes([0x40, n])
def bend(value): return bytes([0x50, value & 0x7F, value >> 7])
def mod_wheel(v): return bytes([0x60, 0x80, v])
def sysex(payload): return bytes([0x80, len(payload)]) + bytes(payload)
def block(n): return bytes([0x92]) + struct.pack("<H", n - 1)
def param(index, normalised): return bytes([0xC0]) + struct.pack("<HH", index, int(normalised * 65535))
def prepare(rate, max_block): return bytes([0xF0, rate, max_block])


LIMITER, RELEASE_TIME, MASTER = 172, 19 + 7 * 3, 171


# Standard MIDI Files for fuzz-midi-file (first byte: rate and block size).
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def smf(fmt, division, tracks):
    data = b"MThd" + struct.pack(">IHHH", 6, fmt, len(tracks), division)
    for t in tracks:
        data += b"MTrk" + struct.pack(">I", len(t)) + t
    return data


def ev(delta, *body): return vlq(delta) + bytes(body)
END = ev(0, 0xFF, 0x2F, 0)


def write(folder, name, data):
    path = CORPUS / folder / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main():
    if CORPUS.exists():
        shutil.rmtree(CORPUS)

    newer = state_blob(NEWER, "Factory/Winds & Glass/60 Glass Harmonica")
    write("state", "newer-preset", newer)
    write("state", "older-preset-no-name", state_blob(OLDER, ""))
    write("state", "lower-case-root-long-length", state_blob(TRANSITIONAL, "x", root="parameters", length=1 << 20))

    for source, name in ((NEWER, "newer"), (OLDER, "older"), (TRANSITIONAL, "transitional")):
        write("preset", f"{name}.xml", (PRESETS / source).read_bytes())
    write("preset", "old-route-encoding.xml",
          b'<?xml version="1.0" encoding="UTF-8"?>\n\n<PARAMETERS>\n'
          b'  <PARAM id="b1_sharedFilter" value="0.0"/>\n  <PARAM id="b2_sharedFilter" value="2.0"/>\n'
          b'  <PARAM id="b3_sharedFilter" value="3.0"/>\n  <PARAM id="env0_stage4Curve"/>\n'
          b'  <PARAM id="fmRouting" value="2"/>\n</PARAMETERS>\n')

    # 22.05 kHz (so that the release tail is checked), blocks up to 256.
    write("midi", "chord-bend-release", midi_sequence(0, 3, 0, [
        note_on(60, 100), note_on(64, 90), note_on(67, 80), block(256), block(256),
        bend(0x3FFF), mod_wheel(127), block(128), bend(0), bend(0x2000), block(256),
        note_off(60), note_on_zero(64), note_off(67), block(256), block(256), block(256)]))
    # More notes than voices, retriggers, a sysex, a re-prepare at 96 kHz.
    steal = [note_on(36 + (i * 7) % 60, 1 + i * 4) for i in range(30)]
    write("midi", "voice-stealing", midi_sequence(1, 2, 0, steal + [
        block(64), note_on(40, 127), note_on(40, 127), sysex([0x7E, 0x7F, 0x09, 0x01]), block(64),
        prepare(3, 4), block(300), note_off(40), block(512)]))
    # Mono buffer, parameter changes between blocks, limiter against a hot master.
    write("midi", "mono-parameter-changes", midi_sequence(0, 5, 1, [
        param(MASTER, 1.0), param(RELEASE_TIME, 0.0), note_on(48, 127), note_on(55, 127), block(1000),
        param(LIMITER, 0.0), block(1), param(LIMITER, 1.0), block(700), note_off(48), note_off(55), block(1024)]))

    # Preset and state text alone, for fuzz-state-xml: the same shapes cut to
    # a few PARAM elements, since short inputs run many times faster.
    for source, name in ((NEWER, "newer"), (OLDER, "older"), (TRANSITIONAL, "transitional")):
        text = (PRESETS / source).read_bytes()
        head, rest = text.split(b"<PARAM ", 1)
        params = (b"<PARAM " + rest).split(b"\n")
        closing = params[-2] if params[-1] == b"" else params[-1]
        write("state-xml", f"{name}.xml", head + b"\n".join(params[:5]) + b"\n" + closing + b"\n")
    single = newer[8:-1]
    cut = single.index(b"<PARAM ")
    for _ in range(5):
        cut = single.index(b"/>", cut) + 2
    write("state-xml", "state-single-line", single[:cut] + b"</PARAMETERS>")

    # MIDI files for fuzz-midi-file: a conductor track with tempo changes, a
    # retrigger, running status, sysex and an escape packet; SMPTE timing; a
    # RIFF wrapper.
    conductor = ev(0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20) + ev(960, 0xFF, 0x51, 3, 0x06, 0x1A, 0x80) + END
    notes = (ev(0, 0xF0, 3, 0x7E, 0x7F, 0xF7) + ev(0, 0x90, 60, 100) + ev(240, 64, 90) + ev(240, 0x90, 60, 80)
             + ev(0, 0xF7, 2, 0x3C, 0x64) + ev(240, 0x80, 60, 0) + ev(0, 64, 0) + ev(0, 0xE0, 0, 0x60)
             + ev(120, 0xB0, 1, 127) + ev(0, 0xFF, 0x01, 3, *b"txt") + ev(360, 0x90, 67, 70) + ev(480, 67, 0) + END)
    write("midi-file", "two-tracks-tempo", bytes([2]) + smf(1, 480, [conductor, notes]))
    write("midi-file", "smpte-25", bytes([0x0B]) + smf(0, 0xE728, [ev(0, 0x90, 60, 100) + ev(100, 0x80, 60, 0) + END]))
    inner = smf(0, 96, [ev(0, 0xC0, 5) + ev(0, 0x90, 48, 90) + ev(96, 0xD0, 40) + ev(96, 0x80, 48, 0) + END])
    info = b"LIST" + struct.pack("<I", 4) + b"INFO"
    riff = b"RIFF" + struct.pack("<I", 4 + 8 + len(inner) + len(info)) + b"RMID" + b"data" + struct.pack("<I", len(inner)) + inner + info
    write("midi-file", "riff-wrapped", bytes([0x1C]) + riff)

    # CLAP streams: whole, in pieces of up to 64 bytes, byte by byte with faults.
    seed = struct.pack("<I", 0x1234567)
    write("clap-state", "whole", bytes([0x00]) + seed + newer)
    write("clap-state", "small-pieces", bytes([0x01]) + seed + newer)
    write("clap-state", "bytes-with-faults", bytes([0x02 | 0x04 | 0x10]) + seed + state_blob(OLDER, ""))

    # Skin files: the embedded default, the one-line form the program
    # writes, and hand edits at the edges (BOM, clamps, version 1).
    skin = (HERE.parent.parent / "resources" / "VorlinSkin.json").read_bytes()
    write("skin", "embedded-default.json", skin)
    write("skin", "written-studio-light.json",
          b'{"version": 3, "grid": 8, "theme": "Studio Light", "canvasWidth": 1544, "canvasHeight": 944, '
          b'"sections": {"bank-1": {"x": 8, "y": 192, "width": 1032, "height": 240}}, '
          b'"palette": {"accent": 4278222238, "warm": 4290602013}}')
    write("skin", "hand-edited.json",
          b'\xef\xbb\xbf{\n  "version": 1, "theme": \'Slate Contrast\',\n  "canvasWidth": 99999, "canvasHeight": -3,\n'
          b'  "sections": {"Bank-1": {"x": 1e9, "y": "12"}, "bank-1": {}, "\\u00e9": [1, 2,],},\n'
          b'  "palette": {"warm": -1, "text": 1.8446744073709552e19}\n} trailing')
    write("skin", "version-4.json", b'{"version": 4, "palette": {"warm": 1}}')


if __name__ == "__main__":
    main()
