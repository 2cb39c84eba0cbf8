#!/usr/bin/env python3
"""Editing gestures in the standalone program, with real X events (xdotool)
on a virtual display without a window manager:

  1. the delay time knob is dragged, then Ctrl+Z: back where it was;
  2. typed values in three units through the right-click menu's
     "Enter value...": "440 Hz" (noise cutoff), "-6 dB" (master),
     "1/8" (LFO 1's division, after SYNC);
  3. the delay feedback knob is dragged, then reset from its right-click menu;
  4. after a menu pick the keys reach the window with no click in between
     (there is no window manager to hand them back): two Ctrl+Z right after
     a "Reset to default" and a theme picked from its selector must undo the
     reset and a typed value;
  5. Save As writes the sound; its file holds the values above.

With --screens it then leaves screenshots, in all three themes, of a
control's menu, an envelope point's tooltip and its read-out while dragged,
a resonator handle's tooltip, and the LFO after a waveform change (look at
them; they are not checked).

Usage: tools/editing-gestures.py path/to/standalone [--out DIR] [--screens]
Needs Xvfb, xdotool, xwd and netpbm (tools/setup.sh installs them).
"""

import argparse
import importlib.util
import math
import os
import shutil
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
loader = importlib.util.spec_from_file_location("walkthrough", os.path.join(here, "editor-walkthrough.py"))
walk = importlib.util.module_from_spec(loader)
loader.loader.exec_module(walk)

# Canvas places in the embedded skin's layout.
DELAY_TIME = (606, 102)
DELAY_FEEDBACK = (658, 102)
NOISE_CUTOFF = (222, 102)
MASTER = (832, 104)
LFO_SYNC = (1052 + 339 + 32, 60 + 7 + 12)
LFO_DIVISION = (1052 + 197 + 69, 60 + 7 + 12)
LFO_WAVEFORM = (1052 + 131 + 32, 60 + 7 + 12)
LFO_AREA = (1048, 56, 488, 192)
HANDLE = (229 + 7 + 720 * math.log(440 / 20) / math.log(1000), 197 + 14)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("standalone")
    parser.add_argument("--out", default="editing-gestures")
    parser.add_argument("--screens", action="store_true")
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed (tools/setup.sh installs it)" % tool)

    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vorlin-gestures-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    display = walk.Display(None, work)
    app = None
    try:
        app = walk.Standalone(display, args.standalone, home, os.path.join(work, "app.log"))
        xdo = display.xdo

        def drag(point, dy, hold=None):
            x, y = app.at(point)
            xdo("mousemove", "--sync", x, y)
            time.sleep(0.2)
            xdo("mousedown", "1")
            for k in range(1, 11):
                xdo("mousemove", "--sync", x, y + dy * k / 10)
                time.sleep(0.05)
            if hold:
                hold()
            xdo("mouseup", "1")
            time.sleep(0.4)

        def menu(point, *keys):
            x, y = app.at(point)
            xdo("mousemove", "--sync", x, y)
            time.sleep(0.2)
            before = display.grab()
            xdo("click", "3")
            display.settled(before)
            app.menu_key(*keys)
            time.sleep(0.5)

        def enter_value(point, text):
            menu(point, "Down", "Return")          # the first item: Enter value...
            app.key("ctrl+a")
            xdo("type", "--delay", "60", "--", text)   # "-6 dB" is no option
            time.sleep(0.3)
            app.key("Return", settle=0.8)

        def shot(name, area=None):
            image = display.grab()
            if area is None:
                area = (0, 0) + walk.SCREEN
            walk.save_png(walk.crop(image, *area), os.path.join(args.out, name + ".png"))

        # 1. A drag, undone with the keys.
        before = display.grab()
        drag(DELAY_TIME, -60)
        walk.check(walk.changed_bands(before, display.grab()) != [], "the delay time knob moved")
        app.key("ctrl+z", settle=0.6)

        # 2. Three typed values; the last after a menu, so Ctrl+Z below also
        # proves the keys came back.
        enter_value(NOISE_CUTOFF, "440 Hz")
        enter_value(MASTER, "-6 dB")
        app.click(LFO_SYNC)
        enter_value(LFO_DIVISION, "1/8")

        # 3. A drag, then "Reset to default" (second item).
        drag(DELAY_FEEDBACK, -50)
        menu(DELAY_FEEDBACK, "Down", "Down", "Return")

        # 4. After a menu pick the keys reach the window with no click: a
        # typed -12 dB, reset from the menu, then two Ctrl+Z back to -6 dB.
        enter_value(MASTER, "-12 dB")
        menu(MASTER, "Down", "Down", "Return")
        walk.choose_theme(app, 1)                  # a pick from a selector's list, too
        app.key("ctrl+z", settle=0.6)
        app.key("ctrl+z", settle=0.6)
        app.click(walk.THEME_SELECTOR, settle=0.8)
        app.key("Up")
        app.key("Return", settle=1.0)

        # 5. The sound as saved.
        app.click(walk.SAVE_AS_BUTTON, settle=1.0)
        app.key("ctrl+a")
        app.type("Check/Gestures")
        app.key("Return", settle=1.0)
        saved = os.path.join(home, ".local", "share", "Vorlin V2", "Presets", "Check", "Gestures.xml")
        if walk.check(walk.wait_for(lambda: os.path.isfile(saved)), "Save As wrote " + saved):
            v = walk.preset_values(saved)
            walk.check(abs(v["delayTime"] - 250.0) < 0.01, "Ctrl+Z undid the drag: delay time %.3f ms" % v["delayTime"])
            walk.check(abs(v["noiseCutoff"] - 440.0) < 0.5, "\"440 Hz\" typed: noise cutoff %.2f" % v["noiseCutoff"])
            walk.check(abs(v["masterVol"] + 6.0) < 0.01, "\"-6 dB\" typed; \"-12 dB\" and its reset undone by keys after the menu: master %.3f" % v["masterVol"])
            walk.check(int(v["lfo1_division"]) == 3, "\"1/8\" typed: LFO 1 division %s" % v["lfo1_division"])
            walk.check(v["lfo1_sync"] >= 0.5, "SYNC on")
            walk.check(abs(v["delayFeedback"] - DEFAULT_FEEDBACK) < 1e-4,
                       "reset from the menu: delay feedback %.4f" % v["delayFeedback"])

        if args.screens:
            values = walk.preset_values(saved)
            _, _, points, _, _ = walk.envelope_geometry(values)
            for theme in range(3):
                if theme:
                    walk.choose_theme(app, 1)
                tag = "theme%d" % (theme + 1)
                x, y = app.at(MASTER)
                xdo("mousemove", "--sync", x, y)
                time.sleep(0.2)
                xdo("click", "3")
                time.sleep(0.8)
                shot(tag + "-menu")
                app.key("Escape", settle=0.5)
                x, y = app.at(points[2])
                xdo("mousemove", "--sync", x - 1, y)
                xdo("mousemove", "--sync", x, y)
                time.sleep(1.0)
                shot(tag + "-envelope-tooltip")
                drag(points[2], 12, hold=lambda: (time.sleep(0.5), shot(tag + "-envelope-readout")))
                app.key("ctrl+z", settle=0.5)
                x, y = app.at(HANDLE)
                xdo("mousemove", "--sync", x - 1, y)
                xdo("mousemove", "--sync", x, y)
                time.sleep(1.0)
                shot(tag + "-handle-tooltip")
                drag(HANDLE, -15, hold=lambda: (time.sleep(0.5), shot(tag + "-handle-readout")))
                app.key("ctrl+z", settle=0.5)
                app.click(LFO_WAVEFORM, settle=0.8)
                app.key("Down", "Return")
                time.sleep(0.8)
                shot(tag + "-lfo-after-waveform", tuple(app.at(LFO_AREA[:2])) + LFO_AREA[2:])
    finally:
        if app is not None:
            app.close_window()
            if app.wait() is None:
                walk.failures.append("the program did not end when its window closed")
        display.close()
        shutil.rmtree(work, ignore_errors=True)

    if walk.failures:
        print("FAILED:\n  " + "\n  ".join(walk.failures))
        sys.exit(1)
    print("all gestures did what they should")


DEFAULT_FEEDBACK = 0.35

if __name__ == "__main__":
    main()
