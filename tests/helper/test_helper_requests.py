#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The helper's request loop as the window's side never speaks to it: every request that is
not exactly one of Tovalin's ends the helper with a reason on its standard error and nothing
on its standard output; good requests keep being answered.

Usage: test_helper_requests.py TOVALIN_HELPER_REPLAY TOVALIN_HELPER FIXTURE_DIR
"""

import os
import pwd
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

REPLAY, HELPER, FIXTURE = sys.argv[1:4]
failures = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what + ("" if condition else f": {detail}"))
    if not condition:
        failures.append(what)


OPEN, CLOSE, SG_IO, NVME_ADMIN, SIZE = 1, 2, 3, 4, 5
# IDENTIFY DEVICE as ATA PASS-THROUGH(16): PIO data-in of one sector.
IDENTIFY = bytes([0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0xA0, 0xEC, 0])


def request(kind, drive=0, argument=None, handle=0, length=0, tail=b"", magic=b"TD", sequence=0):
    if argument is None:
        argument = 1 if kind == OPEN else 0
    return (magic + bytes([kind, argument]) + struct.pack("<HHII", sequence, drive, handle, length)
            + tail.ljust(16, b"\0"))


def identify(handle):
    return request(SG_IO, argument=16, handle=handle, length=512, tail=IDENTIFY)


def answers(output):
    """The answers in `output`: (the request each one names, its body)."""
    found = []
    while len(output) >= 36:
        size = struct.unpack("<I", output[32:36])[0]
        found.append((output[:32], output[36:36 + size]))
        output = output[36 + size:]
    return found


def talk(data):
    """Sends `data` after one good request; returns the answers' sizes, exit code, stderr."""
    helper = subprocess.Popen([REPLAY, FIXTURE], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
    output, errors = helper.communicate(request(OPEN, 0) + data, timeout=30)
    return [len(body) for _, body in answers(output)], helper.returncode, errors.decode()


sizes, code, errors = talk(identify(1) + request(SIZE, 0) + request(OPEN, 7)
                           + request(CLOSE, handle=1))
check(code == 0 and len(sizes) == 5 and sizes[1] > 512 and all(s >= 3 for s in sizes),
      "good requests are answered, and the helper ends when its input closes", (sizes, code))

sent = [request(OPEN, 0, sequence=0x1234), request(SIZE, 0, sequence=0xFFFF),
        request(OPEN, 1, sequence=7)]
helper = subprocess.run([REPLAY, FIXTURE], input=b"".join(sent), capture_output=True, timeout=30)
check([asked for asked, _ in answers(helper.stdout)] == sent,
      "each answer names the request it answers", answers(helper.stdout))

sizes, code, errors = talk(request(OPEN, 0) + request(OPEN, 4095))
check(code == 0 and len(sizes) == 3, "an open is answered, up to the last drive number",
      (sizes, code))

bad = [
    ("a request cut short", request(OPEN, 0)[:5], "cut short"),
    ("another program's bytes", request(OPEN, 0, magic=b"GE"), "not a request of Tovalin's"),
    ("an unused field set", request(CLOSE, handle=1, length=512), "a close names a handle only"),
    ("an unknown request", request(9, 0), "no such request"),
    ("an unknown kind of drive", request(OPEN, 0, argument=4), "no such door kind"),
    ("a drive number out of range", request(OPEN, 4096), "out of range"),
    ("more data than any answer", identify(1)[:12] + struct.pack("<I", 1 << 20) + IDENTIFY,
     "a SCSI command names"),
    ("a path instead of a number", b"/dev/sda".ljust(32, b"\0"), "not a request of Tovalin's"),
]
for what, data, reason in bad:
    sizes, code, errors = talk(data)
    check(code == 2 and len(sizes) == 1 and reason in errors,
          f"{what} ends the helper with a reason", (sizes, code, errors))

# A drive that hangs for good: its first request is answered when its time is up, every later
# one at once, and none of them leaves another thread stuck in the helper.
helper = subprocess.Popen([REPLAY, "--limit-ms", "50", "--hang", "0", FIXTURE, FIXTURE],
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
texts = []
for kind, drive in [(OPEN, 0), (SIZE, 0)] * 20 + [(OPEN, 1), (SIZE, 1)] * 5:
    helper.stdin.write(request(kind, drive))
    helper.stdin.flush()
    size = struct.unpack("<I", helper.stdout.read(36)[32:])[0]
    texts.append(helper.stdout.read(size))

def thread_count(pid):
    with open(f"/proc/{pid}/status") as status:
        return int(next(l for l in status if l.startswith("Threads:")).split()[1])


# Drive 1's read threads end just after their answers go out: on a loaded machine one or two
# may still be ending when the last answer arrives, so they get a few seconds to go.
threads = thread_count(helper.pid)
for _ in range(100):
    if threads <= 3:
        break
    time.sleep(0.05)
    threads = thread_count(helper.pid)
helper.stdin.close()
helper.wait(timeout=30)
check(b"did not answer within 1 second" in texts[0] and
      all(b"has not answered an earlier request yet" in t for t in texts[1:40]),
      "a hung drive's later requests are answered at once", texts[:3])
# Drive 1 answers each request in time, so the next one, sent at once, is served too.
check(not [t for t in texts[40:] if b"earlier request" in t or b"did not answer" in t],
      "the other drive still reads, one request right after another", texts[40][:80])
# The main thread, the one stuck in drive 0, and at most drive 1's, which may still be ending.
check(threads <= 3, "a hung drive holds one thread, not one per request", threads)

# The caller's resource limits pass through pkexec to the helper. Whatever they are, every
# request is answered and the helper ends only when its input closes.
ASKED = [request(OPEN, 0), identify(1), request(SIZE, 0), request(CLOSE, handle=1)]


def served_under(prefix, replay=REPLAY, fixture=FIXTURE, environment=None):
    helper = subprocess.run(prefix + [replay, fixture], input=b"".join(ASKED),
                            capture_output=True, timeout=60, env=environment)
    return helper.returncode, answers(helper.stdout), helper.stderr.decode()


# A stack limit of 1 TiB, more than a thread of that size could ever have: the reads run as
# without it.
code, got, errors = served_under(["prlimit", "--stack=1099511627776"])
check(code == 0 and [asked for asked, _ in got] == ASKED and
      not [body for _, body in got if b"could not start" in body] and len(got[1][1]) > 512,
      "a huge stack limit leaves every read whole", (code, errors, got[:2]))


def unused_uid():
    """A uid with no account and no process: a user of its own for this test."""
    running = set()
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                running.add(os.stat(f"/proc/{entry}").st_uid)
            except OSError:
                pass
    for uid in range(61000, 62000):
        try:
            pwd.getpwuid(uid)
        except KeyError:
            if uid not in running:
                return uid
    raise RuntimeError("no unused uid")


# No thread to be had (at most one process of the user, the helper itself): every read is
# answered as failed, saying why, and the helper goes on. Root's threads ignore that limit, so
# as root the helper runs as a user of its own, from a folder that user can read. A sanitized
# build's leak check needs a thread of its own at exit, which this limit forbids: it is off here.
no_leak_check = dict(os.environ)
no_leak_check["ASAN_OPTIONS"] = os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
with tempfile.TemporaryDirectory(dir="/tmp") as folder:
    if os.geteuid() == 0:
        os.chmod(folder, 0o755)
        replay = shutil.copy(REPLAY, folder)
        fixture = shutil.copytree(FIXTURE, os.path.join(folder, "drive"))
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                os.chmod(os.path.join(root, name), 0o755)
        uid = unused_uid()
        prefix = ["prlimit", "--nproc=1", "setpriv", f"--reuid={uid}", f"--regid={uid}",
                  "--clear-groups"]
        code, got, errors = served_under(prefix, replay, fixture, no_leak_check)
    else:
        code, got, errors = served_under(["prlimit", "--nproc=1"], environment=no_leak_check)
# The open and the size each need a thread; the command names a handle that never opened.
check(code == 0 and [asked for asked, _ in got] == ASKED and
      all(got[i][1].count(b"could not start") == 1 and
          b"The helper could not start the read: Resource temporarily unavailable" in got[i][1]
          for i in (0, 2)) and b"not open" in got[1][1],
      "a helper that cannot start a thread answers each read as failed and goes on",
      (code, errors, got[:1]))

arguments = subprocess.run([HELPER, "/dev/sda"], capture_output=True, text=True, timeout=30)
check(arguments.returncode == 2 and not arguments.stdout,
      "the installed helper takes no path: only its mode", arguments.stderr)

# Served over pipes only: handed a file or a socket as its input or output, the helper sends
# nothing anywhere and says why. Over pipes that close at once it ends as quietly.
ours, theirs = socket.socketpair()
with tempfile.TemporaryFile() as plain, ours, theirs:
    for what, streams in (("a file as its input", dict(stdin=plain, stdout=subprocess.PIPE)),
                          ("a socket as its output", dict(stdin=subprocess.PIPE, stdout=theirs))):
        refused = subprocess.run([HELPER, "read"], stderr=subprocess.PIPE, timeout=30, **streams)
        check(refused.returncode == 2 and b"must be pipes" in refused.stderr,
              f"the helper refuses {what}", refused.stderr)
piped = subprocess.run([HELPER, "read"], input=b"", capture_output=True, timeout=30)
check(piped.returncode == 0 and not piped.stdout and not piped.stderr,
      "over pipes the helper serves until its input closes", piped.stderr)

sys.exit(1 if failures else 0)
