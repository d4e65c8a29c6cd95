#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real window of an ordinary user reading this machine's own disks through tovalin-helper,
which the real pkexec starts as root once the real polkitd allows it.

The test runs as root and does everything in a namespace of its own (mounts and processes), so
the machine's system bus and polkit rules are neither used nor changed: a scratch folder over
/run/dbus holds the socket of a system bus the test starts, one over /etc/polkit-1/rules.d holds
a rule for the user "nobody" and for this build's helper alone, and polkitd serves on that bus.
pkexec, being setuid, ignores DBUS_SYSTEM_BUS_ADDRESS and finds that bus at its fixed place.
Every process the test starts lives in the namespace and dies with it.

The window starts the helper itself on its first read: a disk whose model text neither udev nor
sysfs knows (a virtual machine's virtio disk) is asked for its IDENTIFY data, which only the
helper can read. A start for each answer of the rule:
- allowed: the helper runs as root under pkexec (a child of the window, uid 0, pkexec's
  PKEXEC_UID naming the user) and answers; the window reports no refusal and lists what it
  found, the list saying why it is empty where no disk reports a model;
- refused, and a password asked for with no authentication agent to ask it: no helper runs,
  and the window says once, on screen and on stderr, why it cannot read the drives; the box is
  closed with the mouse.

Exits 77 (skipped) with the reason when the machine cannot do this: not root, no pkexec or
polkitd, no namespaces, or no whole disk to read.

Usage: test_window_through_pkexec.py TOVALIN TOVALIN_HELPER TOVALIN_SMART
       test_window_through_pkexec.py --look   (as the user, inside: what AT-SPI shows, as JSON)
"""

import json
import os
import platform
import pwd
import shutil
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
USER = "nobody"
INSIDE = "TOVALIN_PKEXEC_TEST_INSIDE"
NO_RIGHTS = "Tovalin cannot read the drives' health without administrator rights: "
NOT_ALLOWED = (NO_RIGHTS + "the user is not allowed to read them, or no authentication agent ran "
               "to ask for the password")
EXEC_ACTION = "org.freedesktop.policykit.exec"

failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def skip(reason):
    print("skipped: " + reason, flush=True)
    sys.exit(SKIPPED)


def wait_until(test, limit, step=0.2):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        value = test()
        if value:
            return value
        time.sleep(step)
    return test()


# ---- outside: what the machine must offer, then the same script again in a namespace ----

def outside(tovalin, helper, tool):
    if os.geteuid() != 0:
        skip("needs root: it starts a system bus and polkitd of its own in a private namespace")
    for program in ("/usr/bin/pkexec", "/usr/lib/polkit-1/polkitd"):
        if not os.path.exists(program):
            skip(f"{program} is not installed (scripts/install-deps test)")
    info = os.stat("/usr/bin/pkexec")
    if info.st_uid != 0 or not info.st_mode & 0o4000:
        skip("/usr/bin/pkexec is not setuid root")
    for program in ("unshare", "setpriv", "dbus-daemon", "Xvfb", "xdotool"):
        if shutil.which(program) is None:
            skip(f"{program} is not installed")
    try:
        pwd.getpwnam(USER)
        pwd.getpwnam("polkitd")
    except KeyError as missing:
        skip(f"no user {missing}")
    namespace = ["unshare", "--pid", "--fork", "--kill-child", "--mount-proc",
                 "--propagation", "private"]
    probe = subprocess.run(namespace + ["true"], capture_output=True, text=True, timeout=30)
    if probe.returncode != 0:
        skip("no private mount and process namespace here: " + probe.stderr.strip())
    if os.path.dirname(os.path.realpath(helper)) != os.path.dirname(os.path.realpath(tovalin)):
        sys.exit(f"the window looks for its helper beside itself, not at {helper}")
    # The display stays outside, where Xvfb's lock files mean what they say. The namespace's
    # first process is this script again; when it ends, all in it end.
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    from xsession import Session

    with Session() as session:
        inside = subprocess.run(namespace + [sys.executable, os.path.abspath(__file__), tovalin,
                                             tool], env=dict(session.env, **{INSIDE: "1"}),
                                timeout=280)
    sys.exit(inside.returncode)


# ---- inside, as root: the system bus and polkitd; the user's session and window ----

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=/run/dbus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <deny own="*"/>
    <allow send_type="method_call"/>
    <allow send_type="signal"/>
    <allow send_requested_reply="true" send_type="method_return"/>
    <allow send_requested_reply="true" send_type="error"/>
    <allow receive_type="method_call"/>
    <allow receive_type="method_return"/>
    <allow receive_type="error"/>
    <allow receive_type="signal"/>
  </policy>
  <policy user="polkitd">
    <allow own="org.freedesktop.PolicyKit1"/>
  </policy>
</busconfig>
"""

# The answer for the user running this build's helper as root, and for nothing else: the rest
# is left to the machine's own rules and the actions' defaults.
RULE = """polkit.addRule(function(action, subject) {
    if (subject.user == "%(user)s" && action.id == "%(action)s" &&
            action.lookup("program") == "%(helper)s") {
        polkit.log("test rule: %(answer)s for " + subject.user + " to run " +
                   action.lookup("program"));
        return polkit.Result.%(answer)s;
    }
});
"""


def mount(*arguments):
    subprocess.run(["mount", *arguments], check=True, timeout=30)


def owned_by(path, user, mode=0o700):
    os.makedirs(path, exist_ok=True)
    os.chown(path, user.pw_uid, user.pw_gid)
    os.chmod(path, mode)
    return path


def reachable_by(user, path, test="-x"):
    command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
               "test", test, path]
    return subprocess.run(command, timeout=30).returncode == 0


class Polkit:
    """The system bus at its fixed place and polkitd on it, with the rule for `answer`."""

    def __init__(self, scratch, helper):
        self.scratch = scratch
        self.helper = helper
        self.rules = os.path.join(scratch, "rules.d")
        self.log = os.path.join(scratch, "polkitd.log")
        self.polkitd = None
        bus = owned_by(os.path.join(scratch, "dbus"), pwd.getpwnam("root"), 0o755)
        if not os.path.isdir("/run/dbus"):
            # No system bus was ever here: /run becomes a private one with a dbus folder, all
            # that was in it (what udev knows of the disks) mounted back in place.
            before = owned_by(os.path.join(scratch, "run"), pwd.getpwnam("root"), 0o755)
            mount("--bind", "/run", before)
            mount("-t", "tmpfs", "-o", "mode=755", "tmpfs", "/run")
            for name in os.listdir(before):
                place = os.path.join("/run", name)
                if os.path.isdir(os.path.join(before, name)):
                    os.mkdir(place)
                else:
                    open(place, "w").close()
                mount("--bind", os.path.join(before, name), place)
            os.makedirs("/run/dbus")
        mount("--bind", bus, "/run/dbus")
        owned_by(self.rules, pwd.getpwnam("polkitd"))
        mount("--bind", self.rules, "/etc/polkit-1/rules.d")
        config = os.path.join(scratch, "system-bus.conf")
        with open(config, "w", encoding="utf-8") as out:
            out.write(BUS_CONFIG)
        self.bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                                     "--nopidfile"], stderr=subprocess.DEVNULL)
        if not wait_until(lambda: os.path.exists("/run/dbus/system_bus_socket"), 10):
            sys.exit("the system bus did not start")

    def start(self, answer):
        """polkitd anew with the rule answering `answer` (YES or NO) for the helper."""
        self.stop()
        rule = os.path.join(self.rules, "10-tovalin-window-test.rules")
        with open(rule, "w", encoding="utf-8") as out:
            out.write(RULE % {"user": USER, "action": EXEC_ACTION, "helper": self.helper,
                              "answer": answer})
        polkitd = pwd.getpwnam("polkitd")
        os.chown(rule, polkitd.pw_uid, polkitd.pw_gid)
        with open(self.log, "w", encoding="utf-8") as out:
            # It drops to its own user by itself, as it does when the system starts it.
            self.polkitd = subprocess.Popen(["/usr/lib/polkit-1/polkitd"], stdout=out,
                                            stderr=subprocess.STDOUT)
        if not wait_until(lambda: "Acquired the name org.freedesktop.PolicyKit1" in self.logged(),
                          20):
            sys.exit("polkitd did not start:\n" + self.logged())

    def logged(self):
        with open(self.log, encoding="utf-8", errors="replace") as log:
            return log.read()

    def stop(self):
        if self.polkitd is not None:
            self.polkitd.terminate()
            self.polkitd.wait(timeout=10)
            self.polkitd = None


def proc_status(pid):
    """The lines of /proc/PID/status as a dictionary; empty when the process is gone."""
    try:
        with open(f"/proc/{pid}/status", encoding="utf-8") as status:
            return dict(line.rstrip("\n").split(":\t", 1) for line in status if ":\t" in line)
    except OSError:
        return {}


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit() and proc_status(entry).get("PPid") == str(pid):
            found.append(int(entry))
    return found


def proc_environ(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as environ:
            return [item.decode(errors="replace") for item in environ.read().split(b"\0")]
    except OSError:
        return []


# The system call number of read(2), as /proc/PID/syscall gives it.
READ_CALL = {"x86_64": "0", "aarch64": "63"}[platform.machine()]


def exe_of(pid):
    try:
        return os.readlink(f"/proc/{pid}/exe")
    except OSError:
        return ""


def waiting_for_request(pid):
    """Whether the process waits in read(2) on its standard input. The window writes its first
    request before it even starts pkexec's authorization, so a helper that waits there for the
    next one has answered it."""
    try:
        with open(f"/proc/{pid}/syscall", encoding="utf-8") as call:
            return call.read().split()[:2] == [READ_CALL, "0x0"]
    except OSError:
        return False


def sanitizer_options(user, home):
    """The sanitizers' options of a sanitizer build's tests, for the user's programs too; a
    suppressions file the user cannot read is copied where the user can."""
    options = {}
    for name in ("ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"):
        parts = []
        for part in os.environ.get(name, "").split(":"):
            key, _, value = part.partition("=")
            if key == "suppressions" and value and not reachable_by(user, value, "-r"):
                copy = os.path.join(home, name.lower() + ".supp")
                shutil.copyfile(value, copy)
                os.chown(copy, user.pw_uid, user.pw_gid)
                part = "suppressions=" + copy
            parts.append(part)
        if os.environ.get(name):
            options[name] = ":".join(parts)
    return options


class Desktop:
    """The user's session on the display: the session bus and the
    accessibility bus run as the user, who alone may use them; the window's screen-reader view
    is read by this script run again as the user."""

    def __init__(self, user, home):
        self.display = dict(os.environ)  # for the X tools, which run as root
        self.processes = []
        self.user = user
        self.env = {
            "HOME": home, "USER": USER, "LOGNAME": USER, "SHELL": "/bin/sh",
            "PATH": "/usr/bin:/bin", "LANG": "C.UTF-8",
            "XDG_CONFIG_HOME": owned_by(os.path.join(home, "config"), user),
            "XDG_CACHE_HOME": owned_by(os.path.join(home, "cache"), user),
            "XDG_DATA_HOME": owned_by(os.path.join(home, "data"), user),
            "XDG_RUNTIME_DIR": owned_by(os.path.join(home, "runtime"), user),
            "TMPDIR": owned_by(os.path.join(home, "tmp"), user),
            "DISPLAY": os.environ["DISPLAY"], "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
        }
        self.env.update(sanitizer_options(user, home))
        socket = os.path.join(self.env["XDG_RUNTIME_DIR"], "bus")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket
        self.start(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                    "--address=" + self.env["DBUS_SESSION_BUS_ADDRESS"]], quiet=True)
        if not wait_until(lambda: os.path.exists(socket), 10):
            sys.exit("the user's session bus did not start")
        self.start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], quiet=True)
        time.sleep(1)

    def as_user(self, command):
        return ["setpriv", f"--reuid={self.user.pw_uid}", f"--regid={self.user.pw_gid}",
                "--clear-groups", "--", *command]

    def start(self, command, quiet=False, stderr=None):
        # A session of its own, as a desktop's programs have: no terminal where pkexec could
        # ask for a password.
        process = subprocess.Popen(self.as_user(command), env=self.env, cwd=self.env["HOME"],
                                   start_new_session=True,
                                   stdout=subprocess.DEVNULL if quiet else None,
                                   stderr=subprocess.DEVNULL if quiet else stderr)
        self.processes.append(process)
        return process

    def stop(self):
        for process in reversed(self.processes):
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()

    def look(self):
        """What a screen reader finds in the window now (see look())."""
        seen = subprocess.run(self.as_user([sys.executable, os.path.abspath(__file__), "--look"]),
                              env=self.env, cwd=self.env["HOME"], capture_output=True, text=True,
                              timeout=120)
        if seen.returncode != 0:
            print(seen.stderr)
            return None
        return json.loads(seen.stdout)


def inside(tovalin, tool):
    # What root reading the disks itself finds: the window lists the disks that have a model.
    listed = subprocess.run([tool, "list"], capture_output=True, text=True, timeout=120)
    if listed.returncode != 0:
        sys.exit("tovalin-smart list failed: " + listed.stderr)
    disks = json.loads(listed.stdout)
    if not disks:
        skip("this machine has no whole disk (sd, hd, vd, nvme) for the window to read")
    models = [drive["Model"] for drive in disks if drive["Model"]]

    user = pwd.getpwnam(USER)
    scratch = tempfile.mkdtemp(prefix="tovalin-pkexec-")
    os.chmod(scratch, 0o755)
    home = owned_by(os.path.join(scratch, "home"), user)
    if not reachable_by(user, tovalin):
        # The build tree lies where the user cannot go (under /root): the window and its helper
        # are run from a folder the user can reach, side by side as in the build tree.
        folder = owned_by(os.path.join(scratch, "bin"), pwd.getpwnam("root"), 0o755)
        for program in (tovalin, os.path.join(os.path.dirname(tovalin), "tovalin-helper")):
            shutil.copy2(program, folder)
        tovalin = os.path.join(folder, "tovalin")
    tovalin = os.path.realpath(tovalin)
    helper = os.path.join(os.path.dirname(tovalin), "tovalin-helper")

    polkit = Polkit(scratch, helper)
    try:
        desktop = Desktop(user, home)
        try:
            for answer, case in REFUSALS:
                refused(desktop, polkit, tovalin, scratch, answer, case)
            allowed(desktop, polkit, tovalin, helper, models, scratch)
        finally:
            desktop.stop()
        if failures:
            for name in [answer + ".stderr" for answer, _ in REFUSALS] + ["YES.stderr",
                                                                          "polkitd.log"]:
                with open(os.path.join(scratch, name), encoding="utf-8", errors="replace") as log:
                    print(f"---- {name}\n{log.read()}")
    finally:
        polkit.stop()
        polkit.bus.terminate()
        polkit.bus.wait(timeout=10)
        shutil.rmtree(scratch, ignore_errors=True)


def start_window(desktop, tovalin, scratch, name):
    errors = open(os.path.join(scratch, name + ".stderr"), "w+", encoding="utf-8")
    program = desktop.start([tovalin], stderr=errors)
    return program, errors


def stop_window(program, errors):
    program.terminate()
    program.wait(timeout=30)
    errors.seek(0)
    text = errors.read()
    errors.close()
    return text


def allowed(desktop, polkit, tovalin, helper, models, scratch):
    from xsession import screenshot, wait_for_window

    polkit.start("YES")
    program, errors = start_window(desktop, tovalin, scratch, "YES")
    window, _ = wait_for_window(desktop.display, limit=60)
    check(window is not None, "allowed: the window shows")

    def answered():
        return next((child for child in children(program.pid)
                     if exe_of(child) == helper and waiting_for_request(child)), None)

    started = wait_until(answered, 60)
    running = [exe_of(child) for child in children(program.pid)]
    check(started is not None, "allowed: the window's child runs this build's helper, which "
          f"answers and waits for the next request ({running})")
    if started is not None:
        status = proc_status(started)
        check(status.get("Uid", "").split() == ["0"] * 4
              and status.get("Gid", "").split() == ["0"] * 4,
              f"allowed: the helper runs as root ({status.get('Uid')}; {status.get('Gid')})")
        window_uids = proc_status(program.pid).get("Uid", "").split()
        check(window_uids == [str(desktop.user.pw_uid)] * 4,
              f"allowed: the window runs as {USER} ({window_uids})")
        check(f"PKEXEC_UID={desktop.user.pw_uid}" in proc_environ(started),
              "allowed: pkexec started the helper for the user (PKEXEC_UID)")
    check(f"test rule: YES for {USER} to run {helper}" in polkit.logged(),
          "allowed: polkitd was asked for the user to run the helper")

    def listed():
        now = desktop.look()
        return now if now and now["rows"] == models else None

    # The drives that report a model, as root reading them itself lists them.
    seen = wait_until(listed, 30, step=1) or desktop.look()
    check(seen is not None, "allowed: the window is seen through AT-SPI")
    if seen is not None:
        check(seen["boxes"] == [], f"allowed: no message box ({seen['boxes']})")
        check(seen["rows"] == models,
              f"allowed: the drive list shows the disks that report a model ({seen['rows']}, "
              f"root reading them sees {models})")
        if not models:
            check(seen["list_text"].startswith("No drive to show: no disk here reports a model"),
                  f"allowed: the empty list says why ({seen['list_text']!r})")
    image = screenshot(desktop.display, os.path.join(scratch, "allowed.png"))
    if seen is not None and seen["list"]:
        left, top, width, height = seen["list"]
        inked = sum(1 for pixel in image.crop((left, top, left + width, top + height)).getdata()
                    if max(pixel) < 100)
        check(inked > 100, f"allowed: the drive list shows text ({inked} dark pixels)")
    check(program.poll() is None and started in children(program.pid),
          "allowed: the window and its helper run on")
    text = stop_window(program, errors)
    check(NO_RIGHTS not in text, "allowed: no refusal on stderr")
    check("authentication agent" not in text, "allowed: pkexec asked nobody for a password")
    if started is not None:
        # Gone, or a zombie of this namespace's first process, which took it over.
        ended = wait_until(lambda: proc_status(started).get("State", "Z").startswith("Z"), 10)
        check(ended, "allowed: the helper ends with the window")


# The rule's answers that keep the helper from running: a plain no, and a password that no
# authentication agent is there to ask for (the session has none, nor a terminal).
REFUSALS = [("NO", "refused"), ("AUTH_ADMIN", "no agent to ask for the password")]


def refused(desktop, polkit, tovalin, scratch, answer, case):
    from xsession import x

    polkit.start(answer)
    program, errors = start_window(desktop, tovalin, scratch, answer)

    def box_shown():
        seen = desktop.look()
        return seen if seen and seen["boxes"] else None

    seen = wait_until(box_shown, 60, step=1)
    check(seen is not None and [box["text"] for box in seen["boxes"]] == [NOT_ALLOWED],
          f"{case}: a message box says why the drives cannot be read ({seen and seen['boxes']})")
    check(f"test rule: {answer} for {USER} to run {polkit.helper}" in polkit.logged(),
          f"{case}: polkitd was asked for the user to run the helper")
    check(not [child for child in children(program.pid) if exe_of(child) == polkit.helper],
          f"{case}: no helper runs for the window")
    if seen is not None and seen["boxes"] and seen["boxes"][0]["ok"]:
        spot = seen["boxes"][0]["ok"]
        x(desktop.display, "xdotool", "mousemove", str(spot[0]), str(spot[1]), "click", "1")
        closed = wait_until(lambda: (desktop.look() or {"boxes": [1]})["boxes"] == [], 20, step=1)
        check(closed, f"{case}: a click on OK closes the box")
    check(program.poll() is None, f"{case}: the window runs on")
    text = stop_window(program, errors)
    check(text.count(NO_RIGHTS) == 1 and "tovalin: " + NOT_ALLOWED in text,
          f"{case}: stderr says it once ({text.count(NO_RIGHTS)} times)")


# ---- as the user: what a screen reader finds ----

def look():
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import accessibility as a11y

    app = a11y.application("Tovalin", limit=30)
    if app is None:
        sys.exit("the window is not seen through AT-SPI")
    trees = a11y.find_all(app, "tree", "Drive list")
    boxes = []
    for index in range(app.childCount):
        top = app.getChildAtIndex(index)
        if top is None or top.getRoleName() not in ("dialog", "alert"):
            continue
        labels = [a11y.text_of(node) for node in a11y.find_all(top, "label")]
        buttons = a11y.find_all(top, "push button", "OK")
        boxes.append({"text": next((text for text in labels if text), ""),
                      "ok": a11y.centre(buttons[0]) if buttons else None})
    listing = trees[0] if trees else None
    area = None
    if listing is not None:
        # Below the column headers, where the rows or the empty list's text are.
        whole = listing.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
        headers = [node.queryComponent().getExtents(a11y.pyatspi.DESKTOP_COORDS)
                   for node in a11y.find_all(listing, "table column header")]
        top = max([box.y + box.height for box in headers] + [whole.y])
        area = [whole.x, top, whole.width, whole.y + whole.height - top]
    print(json.dumps({
        "rows": [row[0] for row in a11y.table_rows(listing)] if listing else None,
        "list_text": listing.description if listing else "",
        "list": area,
        "boxes": boxes,
    }))


if __name__ == "__main__":
    if sys.argv[1:] == ["--look"]:
        look()
    elif os.environ.get(INSIDE):
        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        inside(*(os.path.abspath(argument) for argument in sys.argv[1:3]))
        sys.exit(1 if failures else 0)
    else:
        outside(*(os.path.abspath(argument) for argument in sys.argv[1:4]))
