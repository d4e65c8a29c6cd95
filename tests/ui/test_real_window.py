#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real `tovalin --replay` on a display of its own: Xvfb with a window manager (openbox)
and a notification area (trayer). Two recorded drives, one with a failing attribute, and a
private settings folder. Screenshots of the information page, the attribute page and the
window minimised to the tray, and of the window with larger text, are kept in OUTPUT; the
checks on them catch an empty, cut-off or colourless window.

Usage: test_real_window.py TOVALIN FIXTURES OUTPUT
"""

import json
import os
import sqlite3
import subprocess
import sys
import time
from contextlib import closing

import accessibility as a11y
import pyatspi
from xsession import CAPTION, HEIGHT, WIDTH, Session, count, geometry, screenshot, \
    wait_for_window, x

TOVALIN, FIXTURES, OUTPUT = (os.path.abspath(argument) for argument in sys.argv[1:4])
HEALTHY = os.path.join(FIXTURES, "WDC_WD5000AAKS--00TMA0-12.01C01")
FAILING = os.path.join(FIXTURES, "WDC_WD20EARS-00MVWB0")
HEALTHY_MODEL = "WDC WD5000AAKS-00TMA0"
# The rows' colours on the light theme the session runs (src/ui/row_colours.h).
GREEN, RED, LIGHT_GREY, YELLOW = (0, 110, 0), (192, 0, 0), (224, 224, 224), (255, 255, 0)
WARNING = (150, 70, 0)  # a drive that passes its thresholds but has bad sectors

# Further pages: their shortcut, screenshot and what shows they are not empty.
PAGES = [
    ("ctrl+3", "monitor-settings-page.png", "the monitor settings page is not empty"),
    ("ctrl+4", "preferences-page.png", "the preferences page is not empty"),
    ("ctrl+5", "graph-page.png", "the graph page is not empty"),
    ("ctrl+7", "about-page.png", "the about page is not empty"),
]

failures = []


def expected(folder):
    with open(os.path.join(folder, "expected.json"), encoding="utf-8") as decoded:
        return json.load(decoded)


def raw_of(drive, name):
    return str(next(a["raw"] for a in drive["attributes"] if a["name"] == name))


def shot(name):
    return os.path.join(OUTPUT, name)


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    offscreen = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    usage = subprocess.run([TOVALIN, "--help"], capture_output=True, text=True, timeout=30,
                           env=offscreen)
    check(usage.returncode == 0 and "--replay DIR" in usage.stdout, "--help explains --replay")
    wrong = subprocess.run([TOVALIN, "--replay"], capture_output=True, text=True, timeout=30,
                           env=offscreen)
    check(wrong.returncode == 2 and "needs a folder" in wrong.stderr, "a wrong command line: exit 2")
    # Without any display Qt would abort in its platform plugin: help and a start say so first.
    bare = {k: v for k, v in os.environ.items()
            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    usage = subprocess.run([TOVALIN, "--help"], capture_output=True, text=True, timeout=30,
                           env=bare)
    check(usage.returncode == 0 and "--replay DIR" in usage.stdout, "--help without a display")
    start = subprocess.run([TOVALIN], capture_output=True, text=True, timeout=30, env=bare)
    check(start.returncode == 1 and "needs a graphical session" in start.stderr
          and "tovalin-smart" in start.stderr, "a start without a display says what to use")

    with Session() as session:
        a11y.start_bus(session)
        env = session.env
        command = [TOVALIN, "--replay", HEALTHY, "--replay", FAILING]
        # The first start writes every drive's key once both are read (the window comes first);
        # the second starts with both watched.
        first = session.start(command)
        window, _ = wait_for_window(env)
        check(window is not None, "the first start shows the window")
        check(drive_keys_written(env, 2), "the first start writes the drives' settings")
        first.terminate()
        first.wait(timeout=30)

        program = session.start(command, extra_env=a11y.PROGRAM_ENV)
        window, painted = wait_for_window(env)
        check(window is not None, "the second start shows the window")
        if window is None:
            return
        print(f"measured: window shown {painted:.2f} s after the start")
        x(env, "xdotool", "windowactivate", "--sync", window, check_status=False)
        check(settled(env, window, serial_shown=True), "the start-up's reads come back")

        where = geometry(env, window)
        box = (where["X"], where["Y"], where["X"] + where["WIDTH"], where["Y"] + where["HEIGHT"])
        check(where["WIDTH"] >= 640 and where["HEIGHT"] >= 380,
              f"the window is at least the design's size ({where['WIDTH']} x {where['HEIGHT']})")
        check(box[2] <= WIDTH and box[3] <= HEIGHT and box[0] >= 0 and box[1] >= 0,
              "the window lies whole on the screen")

        info = screenshot(env, shot("information-page.png"))
        check(len(set(info.crop(box).getdata())) > 20, "the information page is not empty")
        check(count(info, box, RED) > 50, "the failing drive's row is red")

        x(env, "xdotool", "key", "--window", window, "ctrl+2")
        time.sleep(1.5)
        attributes = screenshot(env, shot("attribute-page.png"))
        check(count(attributes, box, GREEN) > 200, "the attributes are green")
        check(count(attributes, box, LIGHT_GREY) > 1000, "even attribute rows are light grey")

        rows_chosen_with_the_mouse(env, window, box)
        keyboard_and_screen_reader(env, window)

        for key, name, what in PAGES:
            x(env, "xdotool", "key", "--window", window, key)
            time.sleep(1.5)
            page = screenshot(env, shot(name))
            check(len(set(page.crop(box).getdata())) > 20, what)

        x(env, "xdotool", "windowminimize", "--sync", window, check_status=False)
        time.sleep(1.5)
        tray = screenshot(env, shot("minimised-to-tray.png"))
        for _ in range(10):  # a loaded machine may take a while to embed the icons
            if count(tray, (WIDTH - 200, 0, WIDTH, 32), YELLOW) > 50:
                break
            time.sleep(1)
            tray = screenshot(env, shot("minimised-to-tray.png"))
        hidden = not x(env, "xdotool", "search", "--onlyvisible", "--name", CAPTION,
                       check_status=False).split()
        check(hidden, "minimised, the window is hidden")
        check(count(tray, (WIDTH - 200, 0, WIDTH, 32), YELLOW) > 50,
              "the watched drives' temperature icons are in the tray")
        check(program.poll() is None, "the program runs on in the tray")
        program.terminate()
        program.wait(timeout=30)

        # A desktop with larger text (144 dpi fonts): the window grows with it, still whole on
        # the screen, and its pages still show.
        large = session.start(command, extra_env={"QT_FONT_DPI": "144"})
        window, _ = wait_for_window(env)
        check(window is not None, "with larger text the window shows")
        if window is None:
            return
        x(env, "xdotool", "windowactivate", "--sync", window, check_status=False)
        settled(env, window, serial_shown=False)
        grown = geometry(env, window)
        box = (grown["X"], grown["Y"], grown["X"] + grown["WIDTH"], grown["Y"] + grown["HEIGHT"])
        check(grown["WIDTH"] >= 1.3 * where["WIDTH"] and grown["HEIGHT"] >= 1.3 * where["HEIGHT"],
              f"with larger text the window grows ({grown['WIDTH']} x {grown['HEIGHT']})")
        check(box[2] <= WIDTH and box[3] <= HEIGHT and box[0] >= 0 and box[1] >= 0,
              "with larger text the window lies whole on the screen")
        info = screenshot(env, shot("information-page-large-text.png"))
        check(count(info, box, RED) > 50, "with larger text the failing drive's row is red")
        x(env, "xdotool", "key", "--window", window, "ctrl+2")
        time.sleep(1.5)
        attributes = screenshot(env, shot("attribute-page-large-text.png"))
        check(count(attributes, box, GREEN) > 200, "with larger text the attributes are green")
        shown = geometry(env, window)
        check(shown["X"] >= 0 and shown["X"] + shown["WIDTH"] <= WIDTH,
              f"with larger text the attribute page stays on the screen ({shown['WIDTH']} wide)")
        large.terminate()
        large.wait(timeout=30)


def drive_keys_written(env, drives, limit=60):
    """Waits until the settings name `drives` drives as set up with their default actions."""
    database = os.path.join(env["XDG_CONFIG_HOME"], "tovalin", "settings.db")
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        try:
            with closing(sqlite3.connect(f"file:{database}?mode=ro", uri=True, timeout=1)) as settings:
                done = settings.execute("SELECT count(*) FROM key_values WHERE name = 'CreateReg'"
                                        " AND data = 1").fetchone()[0]
            if done >= drives:
                return True
        except sqlite3.Error:
            pass  # not made yet, or held by the program's write
        time.sleep(0.5)
    return False


def settled(env, window, serial_shown, limit=40):
    """Waits until the start-up's reads are back, as slow as the build may be: the window keeps
    its size for a second and, with `serial_shown`, the information page names a serial number
    (read through AT-SPI)."""
    deadline = time.monotonic() + limit
    last = None
    while time.monotonic() < deadline:
        time.sleep(1)
        size = geometry(env, window)
        shown = True
        if serial_shown:
            app = a11y.application("Tovalin", limit=1)
            shown = app is not None and bool(a11y.find_all(
                app, "label", lambda n: n.startswith("SerialNumber: ") and len(n) > 14))
        if shown and size == last:
            return True
        last = size
    return False


def rows_chosen_with_the_mouse(env, window, box):
    """Rows clicked with the mouse, there and back, on every page that shows a drive: each
    page shows the drive clicked, read through what a screen reader reads."""
    app = a11y.application("Tovalin")
    check(app is not None, "the window is seen through AT-SPI")
    if app is None:
        return
    drives = [expected(HEALTHY), expected(FAILING)]

    def click_row(row):
        drive_list = a11y.find_all(app, "tree")[0].queryTable()
        spot = a11y.centre(drive_list.getAccessibleAt(row, 3))  # the "Status" cell
        x(env, "xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1")
        time.sleep(1.5)  # the page's read comes back from its worker

    def attribute_rows():
        trees = a11y.find_all(app, "tree")
        return a11y.table_rows(trees[1]) if len(trees) > 1 else []

    x(env, "xdotool", "key", "--window", window, "ctrl+1")
    for row in (1, 0, 1):
        click_row(row)
        serials = [label.name for label in a11y.find_all(app, "label", lambda n: n.startswith(
            "SerialNumber: "))]
        check(serials == ["SerialNumber: " + drives[row]["serial"]],
              f"a click on row {row} shows its serial number ({serials})")

    x(env, "xdotool", "key", "--window", window, "ctrl+2")
    for row in (0, 1, 0):
        click_row(row)
        table = attribute_rows()
        shown = [cells[4] for cells in table if cells[0] == "Power Cycle Count"]
        want = raw_of(drives[row], "Power Cycle Count")
        check(shown == [want] and len(table) == drives[row]["attribute_count"],
              f"a click on row {row} shows its attributes (power cycles {shown}, want {want})")
        page = screenshot(env, shot(f"attribute-page-row-{row}.png"))
        if row == 1:  # the healthy-looking drive's row is not selected: its colour shows
            check(count(page, box, WARNING) > 50,
                  "the drive with 63 reallocated and 529 pending sectors is not drawn green")

    # The settings page: a limit typed for each drive stays that drive's.
    x(env, "xdotool", "key", "--window", window, "ctrl+3")
    for row, limit in ((0, "50"), (1, "60")):
        click_row(row)
        limit_box = a11y.find_all(app, "text", "Temperature notice")[0]
        check(a11y.text_of(limit_box) == "", f"row {row} has no limit yet")
        spot = a11y.centre(limit_box)
        x(env, "xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1")
        x(env, "xdotool", "type", "--delay", "50", limit)
        ok = a11y.find_all(app, "push button", "OK")[0]
        spot = a11y.centre(ok)
        x(env, "xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1")
        time.sleep(0.5)
    for row, limit in ((0, "50"), (1, "60"), (0, "50")):
        click_row(row)
        limit_box = a11y.find_all(app, "text", "Temperature notice")[0]
        check(a11y.text_of(limit_box) == limit,
              f"a click on row {row} shows its limit ({a11y.text_of(limit_box)!r})")
    screenshot(env, shot("monitor-settings-row-0.png"))


DRIVE_LINES = 8  # the information page's lines, a ninth for bad sectors
NAVIGATION = ["Infomation", "Monitor", "Setting", "Preference", "Performance", "Apply", "About"]


def keyboard_and_screen_reader(env, window):
    """What a screen reader finds: the navigation's items with the page shown checked, the
    temperature chart with each drive's temperature; and Tab moving the focus through the
    navigation and the drive list of the information page, read through AT-SPI."""
    app = a11y.application("Tovalin")
    if app is None:
        return
    x(env, "xdotool", "key", "--window", window, "ctrl+5")
    time.sleep(1.5)
    charts = a11y.find_all(app, "chart", "Temperature chart")
    described = charts[0].description if charts else ""
    check(HEALTHY_MODEL + ": " in described and "\u00b0C" in described,
          f"the temperature chart says each drive's temperature ({described!r})")

    x(env, "xdotool", "key", "--window", window, "ctrl+1")
    time.sleep(1)
    bars = a11y.find_all(app, "tool bar", "Navigation")
    items = [node for node in a11y.walk(bars[0]) if node.getRoleName() == "push button"] \
        if bars else []
    check([node.name for node in items] == NAVIGATION, "the navigation's items are named")
    checked = [node.name for node in items if a11y.has_state(node, pyatspi.STATE_CHECKED)]
    check(checked == ["Infomation"], f"the page shown is checked in the navigation ({checked})")

    # A round of the information page's Tab stops: the items, the drive list, the page's
    # lines (which a keyboard user selects and copies) and the button that reads the logs.
    reached = []
    for _ in range(30):
        x(env, "xdotool", "key", "--window", window, "Tab")
        time.sleep(0.3)
        node = a11y.focused(app)
        reached.append((node.getRoleName(), node.name) if node else ("", ""))
        if len(reached) > 1 and reached[-1] == reached[0]:
            break
    names = [name for _, name in reached[:-1]]
    first = names.index("Infomation") if "Infomation" in names else 0
    round_ = names[first:] + names[:first]
    lines = [role for role, _ in reached[:-1] if role == "label"]
    check(round_[:len(NAVIGATION) + 1] == NAVIGATION + ["Drive list"]
          and round_[len(NAVIGATION) + 1].startswith("SerialNumber: ")
          and round_[-1] == "Self-tests and error log..."
          and len(lines) == len(round_) - len(NAVIGATION) - 2 >= DRIVE_LINES,
          f"Tab moves the focus through the navigation, the drive list and the page ({reached})")


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
