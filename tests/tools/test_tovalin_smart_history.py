# SPDX-License-Identifier: GPL-3.0-or-later
"""tovalin-smart history, as another program sees it: a settings database whose history rows
are written here from the stored format's description (not by Tovalin), read back as JSON.
Usage: test_tovalin_smart_history.py TOOL"""

import json
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

TOOL = None
APPLICATION_ID = 0x54765374


def varint(number):
    out = bytearray()
    while True:
        byte = number & 0x7F
        number >>= 7
        if number:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def signed(number):
    return varint(((number << 1) ^ (number >> 63)) & 0xFFFFFFFFFFFFFFFF)


def row(attributes):
    """A row: per attribute id, value, worst and raw (or raw change), zigzag-coded."""
    return b"".join(signed(a) + signed(v) + signed(w) + signed(r) for a, v, w, r in attributes)


class History(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.TemporaryDirectory()
        folder = os.path.join(self.home.name, "tovalin")
        os.makedirs(folder)
        self.db = os.path.join(folder, "settings.db")

    def tearDown(self):
        self.home.cleanup()

    def run_tool(self, *args):
        env = dict(os.environ, XDG_CONFIG_HOME=self.home.name)
        return subprocess.run([TOOL, "history", *args], env=env, capture_output=True,
                              text=True, timeout=30)

    def make_history(self):
        with sqlite3.connect(self.db) as db:
            db.execute(f"PRAGMA application_id = {APPLICATION_ID}")
            db.executescript("""
                CREATE TABLE history_drives (id INTEGER PRIMARY KEY, serial TEXT UNIQUE);
                CREATE TABLE history_names (drive, id, name, PRIMARY KEY (drive, id));
                CREATE TABLE history_samples (drive, taken, full, temperature_low,
                    temperature_high, attributes, PRIMARY KEY (drive, taken));""")
            db.execute("INSERT INTO history_drives VALUES (1, 'WD-WCAS1234')")
            db.execute("INSERT INTO history_names VALUES (1, 197, 'Current Pending Sector')")
            db.execute("INSERT INTO history_samples VALUES (1, 1780000000, 1, 31, 36, ?)",
                       (row([(9, 95, 95, 12000), (197, 100, 100, 529)]),))
            # An hour later: only the pending count changed, by +8; then a raw fall of 2.
            db.execute("INSERT INTO history_samples VALUES (1, 1780003600, 0, 33, 40, ?)",
                       (row([(197, 100, 100, 8)]),))
            db.execute("INSERT INTO history_samples VALUES (1, 1780007200, 0, NULL, NULL, ?)",
                       (row([(9, 94, 94, -2)]),))

    def test_samples_rebuilt_from_full_and_change_rows(self):
        self.make_history()
        done = self.run_tool("WD-WCAS1234")
        self.assertEqual(done.returncode, 0, done.stderr)
        printed = json.loads(done.stdout)
        self.assertEqual(printed["serial"], "WD-WCAS1234")
        self.assertEqual(printed["damaged_samples"], 0)
        samples = printed["samples"]
        self.assertEqual([s["time"] for s in samples],
                         ["2026-05-28T20:26:40Z", "2026-05-28T21:26:40Z", "2026-05-28T22:26:40Z"])
        raws = [{a["id"]: a["raw"] for a in s["attributes"]} for s in samples]
        self.assertEqual(raws, [{9: 12000, 197: 529}, {9: 12000, 197: 537}, {9: 11998, 197: 537}])
        self.assertEqual(samples[2]["attributes"][0]["value"], 94)
        self.assertEqual(samples[1]["attributes"][1]["name"], "Current Pending Sector")
        self.assertEqual((samples[1]["temperature_low"], samples[1]["temperature_high"]), (33, 40))
        self.assertNotIn("temperature_low", samples[2])

    def test_unknown_drive_damaged_row_and_foreign_file(self):
        self.make_history()
        unknown = self.run_tool("NOT-HERE")
        self.assertEqual(unknown.returncode, 0)
        self.assertEqual(json.loads(unknown.stdout)["samples"], [])
        self.assertIn("no history is kept", unknown.stderr)

        with sqlite3.connect(self.db) as db:  # the full row cut short: its change rows go too
            db.execute("UPDATE history_samples SET attributes = x'12' WHERE full = 1")
        damaged = self.run_tool("WD-WCAS1234")
        self.assertEqual(damaged.returncode, 0)
        self.assertEqual(json.loads(damaged.stdout)["damaged_samples"], 3)
        self.assertIn("3 damaged samples", damaged.stderr)

        os.remove(self.db)
        with sqlite3.connect(self.db) as db:
            db.execute("CREATE TABLE photos (name TEXT)")
        foreign = self.run_tool("WD-WCAS1234")
        self.assertEqual(foreign.returncode, 1)
        self.assertIn("is not a Tovalin settings database", foreign.stderr)
        self.assertEqual(foreign.stdout, "")


if __name__ == "__main__":
    TOOL = sys.argv.pop(1)
    unittest.main()
