#!/usr/bin/python3
"""The real `tovalin --replay` on a display of its own: Xvfb with a window manager (openbox)
and a notification area (trayer). Two recorded drives, one with a failing attribute, and a
private settings folder. Screenshots of the information page, the attribute page and the
window minimised to the tray are kept in OUTPUT; the checks on them catch an empty, cut-off or
colourless window.

Usage: test_real_window.py TOVALIN FIXTURES OUTPUT
"""

import os
import subprocess
import sys
import tempfile
import time

from PIL import Image

TOVALIN, FIXTURES, OUTPUT = sys.argv[1:4]
HEALTHY = os.path.join(FIXTURES, "WDC_WD5000AAKS--00TMA0-12.01C01")
FAILING = os.path.join(FIXTURES, "WDC_WD20EARS-00MVWB0")
CAPTION = "Larkwell Tovalin Personal"
GREEN, RED, LIGHT_GREY, YELLOW = (0, 128, 0), (255, 0, 0), (224, 224, 224), (255, 255, 0)

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                             "-nolisten", "tcp"], pass_fds=(write,))
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return xvfb, ":" + number.decode().strip()


def x(env, *command, check_status=True):
    return subprocess.run(list(command), env=env, capture_output=True, text=True, timeout=60,
                          check=check_status).stdout


def wait_for_window(env, limit=30):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        found = x(env, "xdotool", "search", "--onlyvisible", "--name", CAPTION,
                  check_status=False).split()
        if found:
            return found[0], time.monotonic() - start
        time.sleep(0.1)
    return None, limit


def geometry(env, window):
    values = {}
    for line in x(env, "xdotool", "getwindowgeometry", "--shell", window).splitlines():
        key, _, value = line.partition("=")
        values[key] = int(value) if value.isdigit() else value
    return values


def screenshot(env, name):
    path = os.path.join(OUTPUT, name)
    x(env, "import", "-window", "root", path)
    return Image.open(path).convert("RGB")


def count(image, box, colour):
    region = image.crop(box)
    return sum(1 for pixel in region.getdata() if pixel == colour)


def main():
    os.makedirs(OUTPUT, exist_ok=True)
    usage = subprocess.run([TOVALIN, "--help"], capture_output=True, text=True, timeout=30,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check(usage.returncode == 0 and "--replay DIR" in usage.stdout, "--help explains --replay")
    wrong = subprocess.run([TOVALIN, "--replay"], capture_output=True, text=True, timeout=30,
                           env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    check(wrong.returncode == 2 and "needs a folder" in wrong.stderr, "a wrong command line: exit 2")

    xvfb, display = start_display()
    helpers = []
    home = tempfile.TemporaryDirectory()
    try:
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                   XDG_CONFIG_HOME=os.path.join(home.name, "config"),
                   XDG_RUNTIME_DIR=os.path.join(home.name, "runtime"))
        os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
        helpers.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL))
        time.sleep(0.5)
        helpers.append(subprocess.Popen(
            ["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
             "--height", "32", "--SetDockType", "true", "--transparent", "false",
             "--tint", "0x336699"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        time.sleep(1)

        command = [TOVALIN, "--replay", HEALTHY, "--replay", FAILING]
        # The first start writes every drive's key; the second starts with both watched.
        first = subprocess.Popen(command, env=env, cwd=home.name)
        window, _ = wait_for_window(env)
        check(window is not None, "the first start shows the window")
        first.terminate()
        first.wait(timeout=30)

        program = subprocess.Popen(command, env=env, cwd=home.name)
        helpers.append(program)
        window, painted = wait_for_window(env)
        check(window is not None, "the second start shows the window")
        if window is None:
            return
        print(f"measured: window shown {painted:.2f} s after the start")
        x(env, "xdotool", "windowactivate", "--sync", window, check_status=False)
        time.sleep(1.5)  # the information page's read comes back from its worker

        where = geometry(env, window)
        box = (where["X"], where["Y"], where["X"] + where["WIDTH"], where["Y"] + where["HEIGHT"])
        check(where["WIDTH"] >= 640 and where["HEIGHT"] >= 380,
              f"the window is at least the design's size ({where['WIDTH']} x {where['HEIGHT']})")
        check(box[2] <= 1280 and box[3] <= 800 and box[0] >= 0 and box[1] >= 0,
              "the window lies whole on the screen")

        info = screenshot(env, "information-page.png")
        check(len(set(info.crop(box).getdata())) > 20, "the information page is not empty")
        check(count(info, box, RED) > 50, "the failing drive's row is red")

        x(env, "xdotool", "key", "--window", window, "ctrl+2")
        time.sleep(1.5)
        attributes = screenshot(env, "attribute-page.png")
        check(count(attributes, box, GREEN) > 200, "the attributes are green")
        check(count(attributes, box, LIGHT_GREY) > 1000, "even attribute rows are light grey")

        x(env, "xdotool", "windowminimize", "--sync", window, check_status=False)
        time.sleep(1.5)
        tray = screenshot(env, "minimised-to-tray.png")
        hidden = not x(env, "xdotool", "search", "--onlyvisible", "--name", CAPTION,
                       check_status=False).split()
        check(hidden, "minimised, the window is hidden")
        check(count(tray, (1280 - 200, 0, 1280, 32), YELLOW) > 50,
              "the watched drives' temperature icons are in the tray")
        check(program.poll() is None, "the program runs on in the tray")
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            try:
                helper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                helper.kill()
        xvfb.terminate()
        xvfb.wait(timeout=10)
        home.cleanup()


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
