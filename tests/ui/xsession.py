# SPDX-License-Identifier: GPL-3.0-or-later
"""A display of its own for the real program: Xvfb with a window manager (openbox) and a
notification area (trayer), and the X tools the window tests and benchmarks drive it with."""

import os
import subprocess
import tempfile
import time

from PIL import Image

CAPTION = "Larkwell Tovalin Personal"
WIDTH, HEIGHT = 1280, 800


def start_display():
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{WIDTH}x{HEIGHT}x24",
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
        values[key] = int(value) if value.lstrip("-").isdigit() else value
    return values


def screenshot(env, path):
    x(env, "import", "-window", "root", path)
    return Image.open(path).convert("RGB")


def count(image, box, colour):
    region = image.crop(box)
    return sum(1 for pixel in region.getdata() if pixel == colour)



class Session:
    """Xvfb, openbox and trayer, with a private settings folder and runtime folder; ended
    whole when the `with` block ends."""

    def __enter__(self):
        self.xvfb, display = start_display()
        self.helpers = []
        self.home = tempfile.TemporaryDirectory()
        self.env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb",
                        XDG_CONFIG_HOME=os.path.join(self.home.name, "config"),
                        XDG_RUNTIME_DIR=os.path.join(self.home.name, "runtime"))
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        self.start(["openbox"], quiet=True)
        time.sleep(0.5)
        self.start(["trayer", "--edge", "top", "--align", "right", "--widthtype", "request",
                    "--height", "32", "--SetDockType", "true", "--transparent", "false",
                    "--tint", "0x336699"], quiet=True)
        time.sleep(1)
        return self

    def start(self, command, quiet=False, extra_env=None):
        output = subprocess.DEVNULL if quiet else None
        process = subprocess.Popen(command, env=dict(self.env, **(extra_env or {})),
                                   cwd=self.home.name, stdout=output, stderr=output)
        self.helpers.append(process)
        return process

    def __exit__(self, *_):
        for helper in reversed(self.helpers):
            helper.terminate()
            try:
                helper.wait(timeout=10)
            except subprocess.TimeoutExpired:
                helper.kill()
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)
        self.home.cleanup()
