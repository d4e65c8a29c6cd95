# SPDX-License-Identifier: GPL-3.0-or-later
"""tovalin-smart.exe under Wine beside the Linux build of the same sources: decode must print
the same bytes for every recorded drive, and the commands that reach drives must end cleanly
on Wine's disks, which take no drive command.
Usage: test_tovalin_smart_windows.py WINE_RUN WINE_PREFIX WINDOWS_TOOL LINUX_TOOL FIXTURES"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

WINE_RUN = WINE_PREFIX = WINDOWS_TOOL = LINUX_TOOL = FIXTURES = None


def windows(*args):
    # Into files, not pipes: Wine's own background processes inherit the program's outputs
    # and would hold a pipe open for seconds after the program ended.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        done = subprocess.run([WINE_RUN, WINE_PREFIX, WINDOWS_TOOL, *args], stdout=out,
                              stderr=err, timeout=120)
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(done.args, done.returncode, out.read(), err.read())


def recorded_drives():
    folders = []
    for kind in ("ata", "nvme"):
        base = os.path.join(FIXTURES, kind)
        folders += sorted(os.path.join(base, name) for name in os.listdir(base)
                          if os.path.isdir(os.path.join(base, name)))
    return folders


class Decode(unittest.TestCase):
    def test_every_recording_decodes_to_the_linux_bytes(self):
        drives = recorded_drives()
        self.assertGreaterEqual(len(drives), 34)
        for folder in drives:
            with self.subTest(drive=os.path.basename(folder)):
                linux = subprocess.run([LINUX_TOOL, "decode", folder], capture_output=True,
                                       timeout=60)
                win = windows("decode", folder)
                self.assertEqual(win.returncode, linux.returncode, win.stderr)
                self.assertEqual(win.stdout, linux.stdout)

    def test_a_broken_recording_fails_alike(self):
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "identify.bin"), "wb") as out:
                out.write(b"\0" * 100)
            linux = subprocess.run([LINUX_TOOL, "decode", folder], capture_output=True)
            win = windows("decode", folder)
            self.assertEqual(linux.returncode, 1)
            self.assertEqual(win.returncode, 1)
            self.assertEqual(win.stdout, linux.stdout)


class WineDisks(unittest.TestCase):
    """Wine numbers its own disks but passes no drive command on to them."""

    def test_list_ends_cleanly(self):
        listed = windows("list")
        self.assertIn(listed.returncode, (0, 1), listed.stderr)
        drives = json.loads(listed.stdout)
        if listed.returncode == 1:
            self.assertEqual(drives, [])
            self.assertIn(b"no physical drive can be opened", listed.stderr)
        for number, drive in enumerate(drives):
            self.assertEqual(drive["DriveNumber"], number)
            self.assertEqual(drive["DevicePath"], "\\\\.\\PhysicalDrive%d" % number)
            self.assertTrue(drive["Capacity"].isdigit())

    def test_a_read_that_wine_cannot_do_says_why(self):
        read = windows("read", "0")
        self.assertEqual(read.returncode, 1, read.stderr)
        self.assertFalse(json.loads(read.stdout)["Result"])
        self.assertRegex(read.stderr.decode(), r"^tovalin-smart: the read failed: \S")

    def test_power_and_metrics_end_cleanly(self):
        power = windows("power", "0")
        self.assertEqual(power.returncode, 1, power.stderr)
        self.assertEqual(json.loads(power.stdout)["Commands"], ["E5"])
        with tempfile.TemporaryDirectory() as folder:
            metrics = windows("metrics", "--textfile", folder)
            self.assertEqual(metrics.returncode, 0, metrics.stderr)
            self.assertTrue(os.path.isfile(os.path.join(folder, "tovalin.prom")))


if __name__ == "__main__":
    WINE_RUN, WINE_PREFIX, WINDOWS_TOOL, LINUX_TOOL, FIXTURES = sys.argv[1:6]
    if not os.access(LINUX_TOOL, os.X_OK):
        sys.exit("the Linux build's %s is missing: build the default preset first" % LINUX_TOOL)
    unittest.main(argv=sys.argv[:1], verbosity=2)
