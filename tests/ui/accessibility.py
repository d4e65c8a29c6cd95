# SPDX-License-Identifier: GPL-3.0-or-later
"""What a screen reader sees of a program on the test display: a private session bus with the
accessibility bus on it, and look-ups in the program's AT-SPI tree. Tests read the texts the
window shows through it, and find where a control is to click it with the mouse."""

import os
import subprocess
import time

import pyatspi

# Qt publishes its widgets to AT-SPI only when asked to, or when a screen reader runs.
PROGRAM_ENV = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}


def start_bus(session):
    """Starts a session bus and the accessibility bus launcher for `session` (an xsession
    Session, which ends them with the rest), and points this process and the session's
    programs at them."""
    socket = os.path.join(session.home.name, "session-bus")
    address = "unix:path=" + socket
    session.start(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address],
                  quiet=True)
    start = time.monotonic()
    while not os.path.exists(socket) and time.monotonic() - start < 10:
        time.sleep(0.05)
    session.env["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ["DBUS_SESSION_BUS_ADDRESS"] = address
    os.environ["DISPLAY"] = session.env["DISPLAY"]
    session.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], quiet=True)
    time.sleep(1)


def application(name, limit=20):
    start = time.monotonic()
    while time.monotonic() - start < limit:
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def showing(node):
    try:
        return node.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:  # a node that went away while we looked
        return False


def walk(node, only_showing=True):
    """Every node below `node`, depth first; with `only_showing`, the parts on screen."""
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is None or (only_showing and not showing(child)):
            continue
        yield child
        yield from walk(child, only_showing)


def named(node, name):
    if name is None:
        return True
    return name(node.name) if callable(name) else node.name == name


def find_all(root, role, name=None):
    """The nodes on screen of `role` whose name is `name` (a text, a test, or None for any)."""
    return [node for node in walk(root) if node.getRoleName() == role and named(node, name)]


def text_of(node):
    try:
        text = node.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return node.name


def centre(node):
    """The middle of a node on the screen, for xdotool."""
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x + box.width // 2, box.y + box.height // 2


def table_rows(tree):
    """The rows of a tree or table as lists of cell texts, in order."""
    table = tree.queryTable()
    return [[text_of(table.getAccessibleAt(row, column)) for column in range(table.nColumns)]
            for row in range(table.nRows)]


def has_state(node, state):
    try:
        return node.getState().contains(state)
    except Exception:  # a node that went away while we looked
        return False


def focused(root):
    """The node on screen that has the keyboard focus, the outermost one, or None. A list's
    current cell says it is focused even while the focus is elsewhere: cells count last."""
    nodes = [node for node in walk(root) if has_state(node, pyatspi.STATE_FOCUSED)]
    nodes.sort(key=lambda node: node.getRoleName() == "table cell")
    return nodes[0] if nodes else None
