#!/usr/bin/env python3
"""Drives the standalone program with real X events (xdotool) on a virtual
display and checks what a musician would see and get:

  1. the preset menu opens; "Marimba" is picked from Factory > Keys & Mallets;
  2. ">" and "<" step away and back (the preset button changes and returns);
  3. Save on a factory preset opens Save As pre-filled with a free name
     beside it ("Keys & Mallets/Marimba 2"), which saves; in Save As a
     factory preset's name and a "Factory/" name are refused;
     "Mine/Test" is saved and its file found;
  4. an envelope point is dragged; Save writes its new time and level;
  5. the other two themes, with the menu and the dialog open;
  6. the window is closed while the preset menu is open, and again while
     the Save As dialog is open: the program must end cleanly (run it on a
     sanitizer build to have memory errors reported and failed on).

  7. (--screens) a broken skin file opens the embedded layout at full size;
  8. (--screens) on a screen of 848 by 600 the window opens at its minimum,
     800 by 489.
  9. (--notice) in each theme, the update check asks a server of ours on
     127.0.0.1, which answers 9.9.9; the notice shows, solid in the theme's
     accent over the theme selector.

Screenshots of every state go to the output folder as PNG. --quick leaves
out step 5 (the suite runs it so).

Usage: tools/editor-walkthrough.py path/to/standalone [--out DIR] [--display :N] [--quick] [--screens] [--notice] [--keep-home]
Needs Xvfb, xdotool, xwd and netpbm (tools/setup.sh installs them).
"""

import argparse
import ctypes
import ctypes.util
import http.server
import math
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import xml.etree.ElementTree as ET

SCREEN = (1920, 1200)
# The standalone window: JUCE's title bar (26 px) and resizable border
# (4 px) around the editor.
BORDER, TITLE_BAR = 4, 26

# Canvas places (the editor opens at canvas size on this screen).
PRESET_BUTTON = (39 + 90, 8 + 12)
PREVIOUS_BUTTON = (10 + 12, 8 + 12)
NEXT_BUTTON = (224 + 12, 8 + 12)
SAVE_BUTTON = (253 + 30, 8 + 12)
SAVE_AS_BUTTON = (318 + 40, 8 + 12)
THEME_SELECTOR = (1544 - 318 + 66, 8 + 12)
ENVELOPE_PANEL = (1048 + 3, 256 + 3)      # "adsr" inset by 3
PLOT = (4, 39, 474, 144)                  # inside the envelope panel
PRESET_BUTTON_AREA = (39, 8, 180, 24)

# The update notice: canvas (W - 316, 8, 140, 24); its left end, clear of
# the centred text. Each theme's accent, in the order the selector lists
# the themes.
NOTICE_END = (1544 - 316 + 4, 8 + 6, 8, 12)
THEME_ACCENTS = (("dark-neon", (0x37, 0xd7, 0xff)), ("studio-light", (0x00, 0x7c, 0x9e)),
                 ("slate-contrast", (0x3b, 0xd9, 0xff)))

LN16 = math.log(16.0)
failures = []


def wait_for(condition, timeout=10.0):
    """Polls: on a busy machine the program may answer an event late."""
    deadline = time.time() + timeout
    while not condition():
        if time.time() > deadline:
            return False
        time.sleep(0.1)
    return True


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


class Display:
    def __init__(self, name, work, screen=SCREEN):
        """A fresh Xvfb: on display `name`, or on one it picks itself when None."""
        self.screen = screen
        log = open(os.path.join(work, "xvfb.log"), "a")
        if name is None:
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % screen, "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=log, pass_fds=(write_end,))
            os.close(write_end)
            with os.fdopen(read_end) as announced:
                number = announced.readline().strip()
            if not number:
                raise RuntimeError("Xvfb did not start")
            name = ":" + number
        else:
            self.server = subprocess.Popen(
                ["Xvfb", name, "-screen", "0", "%dx%dx24" % screen, "-nolisten", "tcp", "-noreset"],
                stdout=subprocess.DEVNULL, stderr=log)
        self.name = name
        self.env = dict(os.environ, DISPLAY=name)
        for _ in range(100):
            if self.server.poll() is not None:
                raise RuntimeError("Xvfb could not start on %s (in use?)" % name)
            if subprocess.run(["xdotool", "getdisplaygeometry"], env=self.env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
                break
            time.sleep(0.1)
        else:
            raise RuntimeError("Xvfb did not start on " + name)
        # A window manager would have made these; JUCE only uses atoms that
        # exist when it starts, and without WM_PROTOCOLS it ignores a close.
        intern_atoms(name, [b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS"])

    def xdo(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True,
                              stdout=subprocess.PIPE, text=True).stdout

    def grab(self):
        """The whole screen as (width, height, RGB bytes)."""
        xwd = subprocess.run(["xwd", "-root", "-silent"], env=self.env, check=True, stdout=subprocess.PIPE).stdout
        ppm = subprocess.run(["xwdtopnm"], input=xwd, check=True, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL).stdout
        return parse_ppm(ppm)

    def settled(self, before, timeout=8.0):
        """The screen once it differs from `before` and has stopped changing
        (or as it is when the time runs out)."""
        deadline = time.time() + timeout
        last = self.grab()
        while time.time() < deadline:
            time.sleep(0.15)
            now = self.grab()
            if now[2] != before[2] and now[2] == last[2]:
                return now
            last = now
        return last

    def close(self):
        self.server.terminate()
        self.server.wait()


def parse_ppm(data):
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6", "unexpected screen format %r" % fields
    width, height, maxval = int(fields[1]), int(fields[2]), int(fields[3])
    if maxval < 256:
        return width, height, data[pos + 1:pos + 1 + width * height * 3]
    # Two bytes a sample, most significant first: keep the high byte.
    return width, height, data[pos + 1:pos + 1 + width * height * 6:2]


def crop(image, x, y, w, h):
    width, _, pixels = image
    rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
    return w, h, b"".join(rows)


def save_png(image, path):
    width, height, pixels = image
    ppm = b"P6\n%d %d\n255\n" % (width, height) + pixels
    with open(path, "wb") as out:
        subprocess.run(["pnmtopng"], input=ppm, stdout=out, check=True, stderr=subprocess.DEVNULL)


class VersionServer:
    """Answers every request with a newer version, on 127.0.0.1 only."""

    def __init__(self, version):
        outer = self
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                outer.requests += 1
                body = (version + "\n").encode()
                self.send_response(200)
                self.send_header("Content-Type", "text/plain")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.httpd = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.address = "http://127.0.0.1:%d/vorlin/latest_version.txt" % self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Standalone:
    def __init__(self, display, binary, home, log, update_address=None):
        self.display = display
        env = dict(display.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   VORLIN_NO_UPDATE_CHECK="1")
        if update_address:
            del env["VORLIN_NO_UPDATE_CHECK"]
            env["VORLIN_UPDATE_CHECK_ADDRESS"] = update_address
        self.log_path = log
        self.process = subprocess.Popen([binary], env=env, stdout=open(log, "w"), stderr=subprocess.STDOUT)
        self.window = None
        for _ in range(300):
            if self.process.poll() is not None:
                raise RuntimeError("the program exited at start; see " + log)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Vorlin V2$"], env=display.env,
                                   stdout=subprocess.PIPE, text=True).stdout.split()
            if found:
                self.window = int(found[0])
                break
            time.sleep(0.1)
        if self.window is None:
            self.process.kill()
            self.process.wait()
            raise RuntimeError("no window appeared; see " + log)
        time.sleep(1.5)   # first paint
        geometry = dict(line.split("=") for line in display.xdo("getwindowgeometry", "--shell", self.window).split())
        self.origin = (int(geometry["X"]) + BORDER, int(geometry["Y"]) + BORDER + TITLE_BAR)
        self.size = (int(geometry["WIDTH"]), int(geometry["HEIGHT"]))

    def at(self, canvas_point):
        return self.origin[0] + round(canvas_point[0]), self.origin[1] + round(canvas_point[1])

    def click(self, canvas_point, settle=0.6):
        x, y = self.at(canvas_point)
        self.display.xdo("mousemove", "--sync", x, y)
        time.sleep(0.15)
        self.display.xdo("click", "1")
        time.sleep(settle)

    def key(self, *keys, settle=0.25):
        for k in keys:
            self.display.xdo("key", "--clearmodifiers", k)
            time.sleep(settle)

    def menu_key(self, *keys):
        """Presses keys in an open menu, each once the screen has answered the
        last: JUCE opens a sub-menu a moment after the key, and a key sent
        before then is lost. Returns the screen before and after the last."""
        before = after = self.display.grab()
        for k in keys:
            before = after
            self.display.xdo("key", "--clearmodifiers", k)
            after = self.display.settled(before)
        return before, after

    def type(self, text):
        self.display.xdo("type", "--delay", "60", text)
        time.sleep(0.3)

    def close_window(self):
        """Asks the window to close as a window manager would (WM_DELETE_WINDOW)."""
        send_delete_window(self.display.name, self.window)

    def wait(self, seconds=20):
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            return None

    def log(self):
        with open(self.log_path, errors="replace") as f:
            return f.read()


def xlib():
    x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return x11


def intern_atoms(display_name, names):
    x11 = xlib()
    connection = x11.XOpenDisplay(display_name.encode())
    for atom in names:
        x11.XInternAtom(connection, atom, 0)
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def send_delete_window(display_name, window):
    x11 = xlib()

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("message", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display_name.encode())
    event = Event()
    event.message.type = 33   # ClientMessage
    event.message.window = window
    event.message.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.message.format = 32
    event.message.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def changed_bands(before, after, min_pixels=20):
    """Bands of rows (x0, y0, x1, y1) where two screen grabs differ."""
    width, height, a = before
    b = after[2]
    rows = {}
    for y in range(height):
        line_a, line_b = a[y * width * 3:(y + 1) * width * 3], b[y * width * 3:(y + 1) * width * 3]
        if line_a == line_b:
            continue
        xs = [x for x in range(width) if line_a[x * 3:x * 3 + 3] != line_b[x * 3:x * 3 + 3]]
        if len(xs) >= min_pixels:
            rows[y] = (min(xs), max(xs))
    bands, current = [], None
    for y in sorted(rows):
        x0, x1 = rows[y]
        if current and y - current[3] <= 1:
            current = [min(current[0], x0), current[1], max(current[2], x1), y]
        else:
            if current:
                bands.append(current)
            current = [x0, y, x1, y]
    if current:
        bands.append(current)
    return bands


def preset_values(path):
    root = ET.parse(path).getroot()
    return {p.get("id"): float(p.get("value")) for p in root.iter("PARAM") if p.get("value") is not None}


def envelope_geometry(values):
    """Screen-independent canvas points and handles of envelope 0, as the editor draws them."""
    x0, y0, w, h = PLOT
    ox, oy = ENVELOPE_PANEL

    def tx(t):
        u = 0.0 if not t > 0 else 15.0 if t > 10 else 1.5 * t
        return ox + x0 + w * math.log(1 + u) / LN16

    def ly(v):
        return oy + y0 + h - v * h

    times = [values["env0_stage%dTime" % k] for k in range(1, 9)]
    levels = [values["env0_stage%dLevel" % k] for k in range(1, 9)]
    curves = [values["env0_stage%dCurve" % k] for k in range(1, 9)]
    points, handles, start = [], [], 0.0
    for j in range(8):
        end = start + times[j]
        points.append((tx(end), ly(levels[j] if j < 7 else 0.0)))
        s = points[j - 1] if j else (ox + x0, oy + y0 + h)
        e = points[j]
        handles.append((tx(start + times[j] / 2), s[1] + (e[1] - s[1]) * 0.5 ** (2 ** (-3 * curves[j]))))
        start = end
    return times, levels, points, handles, tx


def time_at(canvas_x):
    x0, _, w, _ = PLOT
    f = (canvas_x - ENVELOPE_PANEL[0] - x0) / w
    return 0.0 if f < 0 else 10.0 if f > 1 else (math.exp(f * LN16) - 1) / 1.5


def choose_theme(app, index_from_current):
    app.click(THEME_SELECTOR, settle=0.8)
    for _ in range(index_from_current):
        app.key("Down")
    app.key("Return", settle=1.0)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("standalone")
    parser.add_argument("--out", default="editor-walkthrough")
    parser.add_argument("--display", default=None, help="X display for Xvfb (default: one Xvfb finds free)")
    parser.add_argument("--quick", action="store_true", help="leave out the walk through the other two themes")
    parser.add_argument("--screens", action="store_true",
                        help="also take the window at its minimum size and with a broken skin file")
    parser.add_argument("--notice", action="store_true",
                        help="also show the update notice in each theme, answered by a server on 127.0.0.1")
    parser.add_argument("--keep-home", action="store_true", help="leave the scratch home folder in the output folder")
    args = parser.parse_args()

    for tool in ("Xvfb", "xdotool", "xwd", "xwdtopnm", "pnmtopng"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed (tools/setup.sh installs it)" % tool)

    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="vorlin-walkthrough-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    display = Display(args.display, work)
    shots = []

    def shot(app, name, area=None):
        image = app.display.grab()
        if area is None:
            area = (max(app.origin[0] - BORDER, 0), max(app.origin[1] - BORDER - TITLE_BAR, 0), app.size[0], app.size[1])
        path = os.path.join(args.out, name + ".png")
        save_png(crop(image, *area), path)
        shots.append(path)
        return image

    def button_pixels(app, image):
        # Inside the button's rim: the name and category only. The rim shows
        # keyboard focus, which moves to the window some time after a menu
        # closes (sooner or later on a loaded machine).
        x, y = app.at(PRESET_BUTTON_AREA[:2])
        return crop(image, x + 3, y + 3, PRESET_BUTTON_AREA[2] - 6, PRESET_BUTTON_AREA[3] - 6)[2]

    preset_folder = os.path.join(home, ".local", "share", "Vorlin V2", "Presets")
    apps = []
    try:
        app = Standalone(display, args.standalone, home, os.path.join(work, "app1.log"))
        apps.append(app)
        check(app.size == (1544 + 2 * BORDER, 944 + 2 * BORDER + TITLE_BAR), "window at canvas size: %s" % (app.size,))
        start = shot(app, "01-start")

        # 1. The menu, Factory > Keys & Mallets > Marimba.
        app.click(PRESET_BUTTON, settle=1.0)
        shot(app, "02-menu", (0, 0) + SCREEN)
        app.menu_key("Down", "Right")            # Factory, and its first category
        app.menu_key(*["Down"] * 3)              # Bass, Experimental, Foundations, Keys & Mallets
        app.menu_key("Right")                    # Keys & Mallets, its first preset highlighted
        app.menu_key(*["Down"] * 7)              # past the seven numbered ones to Bell Organ
        bell_organ, menu = app.menu_key("Down")  # Marimba
        bands = changed_bands(bell_organ, menu)
        if len(bands) == 1:
            # The sub-menu opened with nothing highlighted: that Down reached
            # Bell Organ.
            bell_organ, menu = app.menu_key("Down")
            bands = changed_bands(bell_organ, menu)
        shot(app, "03-menu-keys-marimba", (0, 0) + SCREEN)
        # The highlight moved down one row: the lower changed band is Marimba.
        if check(len(bands) >= 2, "the highlight moved from Bell Organ to Marimba (%d bands)" % len(bands)):
            row = max(bands, key=lambda band: band[1])
            x, y = (row[0] + row[2]) // 2, (row[1] + row[3]) // 2
            display.xdo("mousemove", "--sync", x, y)
            time.sleep(0.3)
        shown = lambda: button_pixels(app, display.grab())
        # On a loaded machine the menu may still be settling under the pointer
        # and drop the first click; a click that lands picks Marimba once and
        # closes the menu, so a second one (on the canvas) changes nothing.
        for _ in range(3):
            display.xdo("click", "1")
            if wait_for(lambda: shown() != button_pixels(app, start), timeout=4.0):
                break
        check(shown() != button_pixels(app, start), "the preset button changed after the pick")
        marimba = shot(app, "04-marimba")

        # 2. Step away and back. The first click after the menu closed can be
        # lost on a loaded machine: click again only when nothing changed.
        def click_until(point, condition):
            for _ in range(3):
                app.click(point, settle=0.3)
                if wait_for(condition, timeout=4.0):
                    return True
            return False

        check(click_until(NEXT_BUTTON, lambda: shown() != button_pixels(app, marimba)), "\">\" shows another preset")
        shot(app, "05-next")
        check(click_until(PREVIOUS_BUTTON, lambda: shown() == button_pixels(app, marimba)), "\"<\" shows Marimba again")
        shot(app, "06-previous")

        # 3. Save on a factory preset: Save As, pre-filled with a free name
        # beside it, which saves as it is.
        app.click(SAVE_BUTTON, settle=1.0)
        shot(app, "07-save-on-factory-opens-save-as")
        app.key("Return", settle=1.0)
        suggested = os.path.join(preset_folder, "Keys & Mallets", "Marimba 2.xml")
        check(wait_for(lambda: os.path.isfile(suggested)), "Save on a factory preset: the suggested name saved " + suggested)
        # Save As refuses a factory preset's name and a "Factory/" folder.
        app.click(SAVE_AS_BUTTON, settle=1.0)
        app.key("ctrl+a")
        app.type("Keys & Mallets/Marimba")
        app.key("Return", settle=0.8)
        shot(app, "08-refused-factory-name")
        check(not os.path.exists(os.path.join(preset_folder, "Keys & Mallets", "Marimba.xml")),
              "no file under a factory preset's name")
        app.key("ctrl+a")
        app.type("Factory/Keys/Mine")
        app.key("Return", settle=0.8)
        shot(app, "09-refused-factory-folder")
        check(not os.path.exists(os.path.join(preset_folder, "Factory")), "nothing written under Factory/")
        app.key("ctrl+a")
        app.type("Mine/Test")
        app.key("Return", settle=1.0)
        shot(app, "10-saved-mine-test")
        saved = os.path.join(preset_folder, "Mine", "Test.xml")
        check(wait_for(lambda: os.path.isfile(saved)), "Save As \"Mine/Test\" wrote " + saved)

        # 4. Drag an envelope point whose neighbourhood holds no handle.
        if os.path.isfile(saved):
            times, levels, points, handles, tx = envelope_geometry(preset_values(saved))
            candidates = [j for j in range(0, 7)
                          if all(math.dist(points[j], hd) > 14 for hd in handles)
                          and all(math.dist(points[j], p) > 14 for i, p in enumerate(points) if i != j)]
            if check(candidates, "an envelope point free of handles: %s" % candidates):
                j = candidates[-1]
                px, py = points[j]
                plot_bottom = ENVELOPE_PANEL[1] + PLOT[1] + PLOT[3]
                target = (px + 25, py + 30 if py + 30 < plot_bottom else py - 30)
                sx, sy = app.at((px, py))
                display.xdo("mousemove", "--sync", sx, sy)
                time.sleep(0.2)
                display.xdo("mousedown", "1")
                for step in range(1, 6):
                    fx = px + (target[0] - px) * step / 5
                    fy = py + (target[1] - py) * step / 5
                    display.xdo("mousemove", "--sync", *app.at((fx, fy)))
                    time.sleep(0.08)
                shot(app, "11-dragging-envelope-point")
                display.xdo("mouseup", "1")
                time.sleep(0.5)
                shot(app, "12-dragged-envelope-point")
                written = os.stat(saved).st_mtime_ns
                app.click(SAVE_BUTTON, settle=1.0)
                check(wait_for(lambda: os.stat(saved).st_mtime_ns != written), "Save rewrote " + saved)
                after = preset_values(saved)
                # Where the pointer really was, in canvas pixels (whole screen pixels).
                press = (sx - app.origin[0], sy - app.origin[1])
                end = tuple(a - o for a, o in zip(app.at(target), app.origin))
                others_total = sum(times) - times[j]
                expected_time = min(max(times[j] + time_at(end[0]) - time_at(press[0]), 0.0005), max(10 - others_total, 0.0005))
                plot_top = ENVELOPE_PANEL[1] + PLOT[1]
                expected_level = min(1.0, max(0.0, 1 - (end[1] - plot_top) / PLOT[3]))
                new_time = after["env0_stage%dTime" % (j + 1)]
                new_level = after["env0_stage%dLevel" % (j + 1)]
                check(abs(new_time - expected_time) < 0.02 + 0.02 * expected_time,
                      "point %d: time %.4f s -> %.4f s (expected %.4f)" % (j, times[j], new_time, expected_time))
                check(abs(new_level - expected_level) < 0.02,
                      "point %d: level %.3f -> %.3f (expected %.3f)" % (j, levels[j], new_level, expected_level))
                others = [k for k in range(8) if k != j]
                check(all(abs(after["env0_stage%dTime" % (k + 1)] - times[k]) < 1e-6 for k in others),
                      "the other stages kept their times")

        # 5. The other themes, with the menu and the dialog open.
        for index, name in () if args.quick else ((1, "studio-light"), (2, "slate-contrast")):
            choose_theme(app, 1)
            shot(app, "13-%d-%s" % (index, name))
            app.click(PRESET_BUTTON, settle=1.0)
            app.menu_key("Down", "Right")
            app.menu_key(*["Down"] * 4)
            app.menu_key("Right", "Down")
            shot(app, "14-%d-%s-menu" % (index, name), (0, 0) + SCREEN)
            shot(app, "14-%d-%s-menu-window" % (index, name))
            app.key("Escape")
            app.key("Escape")
            app.key("Escape", settle=0.5)
            app.click(SAVE_AS_BUTTON, settle=1.0)
            shot(app, "15-%d-%s-save-as" % (index, name))
            app.key("Escape", settle=0.6)
        if not args.quick:
            choose_theme(app, 1)                   # back to Dark Neon

        # 6a. Close the window while the menu is open.
        app.click(PRESET_BUTTON, settle=1.0)
        app.menu_key("Down", "Right")
        shot(app, "16-closing-with-menu-open", (0, 0) + SCREEN)
        app.close_window()
        status = app.wait()
        log = app.log()
        check(status == 0, "closed with the menu open: exit status %s" % status)
        check("Sanitizer" not in log and "runtime error" not in log, "closed with the menu open: no sanitizer report")
        if status != 0 or "Sanitizer" in log:
            print(log[-4000:])

        # 6b. Again with the Save As dialog open.
        app = Standalone(display, args.standalone, home, os.path.join(work, "app2.log"))
        apps.append(app)
        app.click(SAVE_AS_BUTTON, settle=1.0)
        app.type("Mine/Late")
        shot(app, "17-closing-with-dialog-open")
        app.close_window()
        status = app.wait()
        log = app.log()
        check(status == 0, "closed with the dialog open: exit status %s" % status)
        check("Sanitizer" not in log and "runtime error" not in log, "closed with the dialog open: no sanitizer report")
        check(not os.path.exists(os.path.join(preset_folder, "Mine", "Late.xml")), "closing saved nothing")
        if status != 0 or "Sanitizer" in log:
            print(log[-4000:])
        if args.notice:
            # 9. The update notice in each theme. The notice covers the
            # theme selector, so each theme is chosen in a first run and the
            # notice shown in a second.
            server = VersionServer("9.9.9")
            try:
                for index, (name, accent) in enumerate(THEME_ACCENTS):
                    notice_home = os.path.join(work, "notice-home-%d" % index)
                    os.makedirs(notice_home)
                    if index:
                        app = Standalone(display, args.standalone, notice_home, os.path.join(work, "notice-theme.log"))
                        apps.append(app)
                        choose_theme(app, index)
                        app.close_window()
                        check(app.wait() == 0, "notice, %s: theme chosen and closed cleanly" % name)
                    asked = server.requests
                    # The pointer off the window: a hovered button is drawn lighter.
                    display.xdo("mousemove", "--sync", 2, SCREEN[1] - 2)
                    app = Standalone(display, args.standalone, notice_home, os.path.join(work, "notice.log"),
                                     update_address=server.address)
                    apps.append(app)
                    check(wait_for(lambda: server.requests > asked), "notice, %s: the check asked our server" % name)

                    def end_pixels():
                        x, y = app.at(NOTICE_END[:2])
                        return crop(app.display.grab(), x, y, NOTICE_END[2], NOTICE_END[3])[2]

                    def solid():
                        pixels = end_pixels()
                        return all(max(abs(pixels[i + c] - accent[c]) for c in range(3)) <= 4
                                   for i in range(0, len(pixels), 3))
                    check(wait_for(solid), "notice, %s: shown in front of the theme selector, solid in the accent" % name)
                    shot(app, "20-%d-%s-update-notice" % (index, name))
                    app.close_window()
                    check(app.wait() == 0, "notice, %s: closed cleanly" % name)
            finally:
                server.close()
        if args.screens:
            # 7. A broken skin file: the embedded layout at full canvas.
            broken_home = os.path.join(work, "broken-home")
            skin_folder = os.path.join(broken_home, ".config", "Halvoric Audio", "Vorlin V2")
            os.makedirs(skin_folder)
            with open(os.path.join(skin_folder, "VorlinSkin.json"), "w") as broken:
                broken.write('{"canvasWidth": 1100, "canvasHeight": 1000, "sections": {"bank-1": ')
            app = Standalone(display, args.standalone, broken_home, os.path.join(work, "app3.log"))
            apps.append(app)
            check(app.size == (1544 + 2 * BORDER, 944 + 2 * BORDER + TITLE_BAR),
                  "broken skin: the embedded canvas %s" % (app.size,))
            shot(app, "18-broken-skin")
            app.close_window()
            check(app.wait() == 0, "broken skin: closed cleanly")

            # 8. A screen just large enough for the minimum size: the
            # standalone fits itself with its 48 px margin.
            small = Display(None, work, screen=(848, 600))
            try:
                small_home = os.path.join(work, "small-home")
                os.makedirs(small_home)
                app = Standalone(small, args.standalone, small_home, os.path.join(work, "app4.log"))
                apps.append(app)
                check(app.size == (800 + 2 * BORDER, 489 + 2 * BORDER + TITLE_BAR),
                      "small screen: the window at the minimum 800 by 489: %s" % (app.size,))
                shot(app, "19-minimum-size")
                app.close_window()
                check(app.wait() == 0, "minimum size: closed cleanly")
            finally:
                for started in apps:
                    if started.display is small and started.process.poll() is None:
                        started.process.kill()
                        started.process.wait()
                small.close()
    finally:
        for started in apps:
            if started.process.poll() is None:
                started.process.kill()
                started.process.wait()
        display.close()
        if args.keep_home:
            shutil.copytree(home, os.path.join(args.out, "home"), dirs_exist_ok=True)
        shutil.rmtree(work, ignore_errors=True)

    print("screenshots: " + ", ".join(os.path.basename(s) for s in shots))
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
