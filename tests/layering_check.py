#!/usr/bin/env python3
"""Fails when a file includes across a layer it must not cross.

The engine and everything under it compile without the editor: a file in
source/voice, engine, presets, skin, update or fit that includes an editor
header fails, and so does voice DSP that includes a JUCE GUI module (the
voices are plain C++). The editor may include anything; source/PluginEntry.cpp
is where the engine meets the editor.

Usage: layering_check.py [SOURCE_DIR]   (default: the repository's source/)
Prints each crossing as FILE:LINE: the include, and why; exit status 1 if any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')
BELOW_THE_EDITOR = ("voice", "engine", "presets", "skin", "update", "fit")
GUI_MODULES = ("juce_gui_basics", "juce_gui_extra", "juce_graphics", "juce_opengl", "juce_audio_utils")


def crossings(source):
    for folder, _, files in os.walk(source):
        layer = os.path.relpath(folder, source).split(os.sep)[0]
        for name in sorted(files):
            if not name.endswith((".h", ".hpp", ".cpp")):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    where = "%s:%d: %s" % (os.path.relpath(path, source), number, target)
                    if layer in BELOW_THE_EDITOR and target.startswith("editor/"):
                        yield where + " (the %s layer includes the editor)" % layer
                    if layer == "voice" and target.split("/")[0] in GUI_MODULES:
                        yield where + " (voice DSP includes a JUCE GUI module)"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "source")
    if not os.path.isdir(source):
        sys.exit("no folder %s" % source)
    found = list(crossings(source))
    for c in found:
        print(c)
    if found:
        print("%d include(s) cross a layer" % len(found))
        return 1
    print("layers hold: nothing below the editor includes it; voice DSP includes no GUI module")
    return 0


if __name__ == "__main__":
    sys.exit(main())
