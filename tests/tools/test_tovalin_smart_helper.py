# SPDX-License-Identifier: GPL-3.0-or-later
"""tovalin-smart --helper: reads through a helper started by a launcher, as the window reads
without the rights. The helper here is the replaying build, serving recorded drives, so the
read through it must print exactly what decoding the recording prints.

Usage: test_tovalin_smart_helper.py TOOL REPLAYING_HELPER CORPUS_DIR"""

import json
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = REPLAY = CORPUS = None
DRIVES = ["SAMSUNG_HS122JC", "Biwintech_SSD_SX500"]
NO_RIGHTS = "Tovalin cannot read the drives' health without administrator rights: "


def run(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=60)


class ThroughHelper(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        # The first drive number this machine has no disk for: its kind is told locally (an
        # unknown number is an ATA drive), its answers come from the helper alone.
        self.number = len(json.loads(run("list").stdout))

    def tearDown(self):
        self.folder.cleanup()

    def launcher(self, body):
        path = os.path.join(self.folder.name, "launcher")
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body + "\n")
        os.chmod(path, 0o755)
        return ["--helper-launcher", path]

    def serving(self, drive, options=""):
        """A launcher whose helper serves `drive` as drive self.number."""
        folder = os.path.join(CORPUS, drive)
        return self.launcher(f"exec {REPLAY} {options} " + " ".join([folder] * (self.number + 1)))

    def test_power_question_through_the_helper_sends_check_power_mode_alone(self):
        for mode, shown, count in (("standby", "standby", 0), ("idle", "idle", 0x80),
                                   ("active", "active or idle", 0xFF)):
            with self.subTest(mode=mode):
                asked = run(*self.serving(DRIVES[0], f"--power {self.number}={mode}"), "power",
                            str(self.number))
                self.assertEqual(asked.returncode, 0, asked.stderr)
                self.assertEqual(json.loads(asked.stdout),
                                 {"DriveNumber": self.number, "PowerMode": shown, "Count": count,
                                  "ErrorText": "", "Commands": ["E5"]})
        failed = run(*self.serving(DRIVES[0], f"--power {self.number}=error"), "power",
                     str(self.number))
        self.assertEqual(failed.returncode, 1)
        answer = json.loads(failed.stdout)
        self.assertEqual((answer["PowerMode"], answer["Commands"]), ("unknown", ["E5"]))
        self.assertNotIn("Count", answer)
        self.assertNotEqual(answer["ErrorText"], "")

    def test_read_and_record_through_the_helper_equal_the_decoded_recording(self):
        for drive in DRIVES:
            with self.subTest(drive=drive):
                decoded = run("decode", os.path.join(CORPUS, drive))
                read = run(*self.serving(drive), "read", str(self.number))
                self.assertEqual((read.returncode, read.stderr), (0, ""))
                self.assertEqual(json.loads(read.stdout), json.loads(decoded.stdout))

                saved = os.path.join(self.folder.name, "saved-" + drive)
                recorded = run(*self.serving(drive), "record", str(self.number), saved)
                self.assertEqual(recorded.returncode, 0, recorded.stderr)
                self.assertEqual(json.loads(run("decode", saved).stdout),
                                 json.loads(decoded.stdout))

    def test_a_helper_that_cannot_start_fails_the_reads_and_is_reported_once(self):
        read = run(*self.launcher("exit 127"), "read", str(self.number), "--repeat", "3")
        self.assertEqual(read.returncode, 1)
        result = json.loads(read.stdout)
        self.assertFalse(result["Result"])
        self.assertIn(NO_RIGHTS, result["ErrorText"])
        reports = [line for line in read.stderr.splitlines() if line.startswith(
            "tovalin-smart: " + NO_RIGHTS)]
        self.assertEqual(len(reports), 1, read.stderr)

    def test_helper_options_are_checked(self):
        for args in (["--helper-launcher"], ["--helperx", "list"],
                     ["--helper", "decode", CORPUS],
                     ["--helper", "metrics", "--replay", os.path.join(CORPUS, DRIVES[0])]):
            with self.subTest(args=args):
                self.assertEqual(run(*args).returncode, 2)


if __name__ == "__main__":
    TOOL, REPLAY, CORPUS = sys.argv[1:4]
    unittest.main(argv=sys.argv[:1], verbosity=2)
