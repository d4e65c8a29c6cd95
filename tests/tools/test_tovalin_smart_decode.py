# SPDX-License-Identifier: GPL-3.0-or-later
"""tovalin-smart decode, as another program sees it: the JSON it prints, its exit codes
and its errors. Usage: test_tovalin_smart_decode.py TOOL CORPUS_DIR"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

TOOL = CORPUS = None

SCALAR_KEYS = [
    "DeviceNumber", "TotalBytes", "SerialNumber", "FirmwareRev", "ModelNumber",
    "Temperature", "TemperatureHigh", "TemperatureLow", "HoursRunning",
    "ReallocatedSectors", "PowerCycles", "FailingCount", "WarningCount", "AttributeCount",
]
ATTRIBUTE_KEYS = [
    "AttrId", "AttrName", "AttrPreFailure", "AttrEventCount", "AttrErrorRate",
    "AttrCurrent", "AttrWorst", "AttrThreshold", "AttrRaw", "AttrState",
]
EXPECTED_NAMES = {
    "ModelNumber": "model", "SerialNumber": "serial", "FirmwareRev": "firmware",
    "TotalBytes": "total_bytes", "Temperature": "temperature",
    "TemperatureLow": "temperature_low", "TemperatureHigh": "temperature_high",
    "HoursRunning": "hours", "PowerCycles": "power_cycles",
    "ReallocatedSectors": "reallocated", "AttributeCount": "attribute_count",
    "FailingCount": "failing_count", "WarningCount": "warning_count",
}
EXPECTED_ATTRIBUTE_NAMES = {
    "AttrId": "id", "AttrName": "name", "AttrPreFailure": "prefailure",
    "AttrEventCount": "event_count", "AttrErrorRate": "error_rate", "AttrCurrent": "current",
    "AttrWorst": "worst", "AttrThreshold": "threshold", "AttrRaw": "raw", "AttrState": "state",
}


# Drives whose attribute 5 packs other data above its low 16 bits: read as the count those bits
# hold, it is below the 501 reallocated sectors that warn, while the whole raw value (as the
# independent decoding reads it) is above.
PACKED_REALLOCATED = {
    "FUJITSU_MHY2120BH--0084000D", "FUJITSU_MHY2120BH--0085000B", "FUJITSU_MHY2250BH--0085000B",
    "FUJITSU_MHZ2160BH_G1--0084000A", "Hitachi_HDS721010CLA632", "IBM_IC25N020ATCS04-0",
}


def decode(folder):
    run = subprocess.run([TOOL, "decode", folder], capture_output=True, timeout=60)
    return run.returncode, run.stdout.decode("utf-8"), run.stderr.decode("utf-8")


class DecodeCorpus(unittest.TestCase):
    def test_every_recorded_drive_matches_its_independent_decoding(self):
        drives = sorted(d for d in os.listdir(CORPUS) if os.path.isdir(os.path.join(CORPUS, d)))
        self.assertEqual(len(drives), 32)
        for drive in drives:
            with self.subTest(drive=drive):
                folder = os.path.join(CORPUS, drive)
                code, out, err = decode(folder)
                self.assertEqual(code, 0, err)
                got = json.loads(out)
                with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
                    expected = json.load(f)
                self.assertEqual(list(got),
                                 SCALAR_KEYS + ["Verdict", "Result", "ErrorText", "Attributes"])
                self.assertEqual(got["Verdict"], "unknown")  # sectors alone hold no verdict
                self.assertIs(got["Result"], True)
                self.assertEqual(got["ErrorText"], "")
                self.assertEqual(got["DeviceNumber"], 0)
                packed = drive in PACKED_REALLOCATED
                if packed:
                    expected["warning_count"] -= 1
                for key, name in EXPECTED_NAMES.items():
                    self.assertEqual(got[key], expected[name], key)
                self.assertEqual(len(got["Attributes"]), expected["attribute_count"])
                for slot, (a, e) in enumerate(zip(got["Attributes"], expected["attributes"])):
                    self.assertEqual(list(a), ATTRIBUTE_KEYS)
                    if packed and e["id"] == 5:
                        self.assertEqual((e["state"], a["AttrState"]), ("Warning", "OK"))
                        e["state"] = "OK"
                    for key, name in EXPECTED_ATTRIBUTE_NAMES.items():
                        self.assertEqual(a[key], e[name], f"slot {slot} {key}")


class DecodeOddInput(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovalin-decode-")
        source = os.path.join(CORPUS, "SAMSUNG_HS122JC")
        for name in ("identify.bin", "smart.bin", "thresholds.bin"):
            shutil.copy(os.path.join(source, name), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def write(self, name, data):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(data)

    def test_texts_keep_every_byte_as_latin1_with_control_characters_escaped(self):
        with open(os.path.join(self.folder, "identify.bin"), "rb") as f:
            identify = bytearray(f.read())
        model = b'D\xe9j\xe0 "Vu"\x01\\\x7f'.ljust(40, b" ")
        for i in range(0, 40, 2):  # stored with each character pair swapped
            identify[54 + i], identify[54 + i + 1] = model[i + 1], model[i]
        self.write("identify.bin", bytes(identify))
        code, out, _ = decode(self.folder)
        self.assertEqual(code, 0)
        self.assertIn('"ModelNumber": "Déjà \\"Vu\\"\\u0001\\\\\\u007f"', out)
        self.assertEqual(json.loads(out)["ModelNumber"], 'Déjà "Vu"\x01\\\x7f')

    def test_missing_or_short_sector_is_a_failed_read_with_a_clear_text(self):
        cases = [
            ("thresholds.bin", None, "SMART Read Threshold Command Failed, Drive: 0 : "
                                     "thresholds.bin is missing"),
            ("smart.bin", b"\x10" * 100, "SMART Read Attr Command Failed, Drive: 0 : "
                                         "smart.bin holds 100 bytes, not one 512-byte sector"),
            ("identify.bin", b"", "Identify Command Failed on Drive: No error bIDEStatus=0000 : "
                                  "identify.bin holds 0 bytes, not one 512-byte sector"),
        ]
        for name, data, text in cases:
            with self.subTest(file=name):
                self.setUp()
                if data is None:
                    os.remove(os.path.join(self.folder, name))
                else:
                    self.write(name, data)
                code, out, err = decode(self.folder)
                self.assertEqual(code, 1)
                got = json.loads(out)
                self.assertIs(got["Result"], False)
                self.assertTrue(got["ErrorText"].startswith(text), got["ErrorText"])
                self.assertEqual(got["AttributeCount"], 0)
                self.assertEqual(got["Attributes"], [])
                self.assertIn(text, err)

    def test_fifo_in_place_of_a_sector_fails_the_read_at_once(self):
        os.remove(os.path.join(self.folder, "smart.bin"))
        os.mkfifo(os.path.join(self.folder, "smart.bin"))
        # A writer that lets a read waiting on the FIFO go, so that such a read ends (and fails
        # the checks) instead of hanging.
        stop = threading.Event()
        def let_readers_go():
            while not stop.is_set():
                try:
                    os.close(os.open(os.path.join(self.folder, "smart.bin"),
                                     os.O_WRONLY | os.O_NONBLOCK))
                except OSError:
                    pass
                time.sleep(0.01)
        writer = threading.Thread(target=let_readers_go)
        writer.start()
        try:
            code, out, err = decode(self.folder)
        finally:
            stop.set()
            writer.join()
        self.assertEqual(code, 1)
        self.assertTrue(json.loads(out)["ErrorText"].startswith(
            "SMART Read Attr Command Failed, Drive: 0 : smart.bin is not a regular file"), out)

    def test_usage_errors(self):
        missing = os.path.join(self.folder, "nothing-here")
        for args in (["decode", missing], ["decode"], [], ["frobnicate"], ["read", "-0"],
                     ["read", "-1"], ["read", "+1"], ["read", " 1"], ["power", "-0"],
                     ["record", "-0", missing]):
            with self.subTest(args=args):
                run = subprocess.run([TOOL] + args, capture_output=True, timeout=60)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, b"")
                self.assertNotEqual(run.stderr, b"")


class DecodeNvme(unittest.TestCase):
    """A folder with an NVMe drive's two pages decodes as that drive, whatever else is there."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovalin-decode-nvme-")
        source = os.path.join(CORPUS, "..", "nvme", "QEMU_NVMe_Ctrl--TVN-0002-WARN")
        for name in ("nvme-identify.bin", "nvme-smart-log.bin", "smartctl.json"):
            shutil.copy(os.path.join(source, name), self.folder)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_recorded_pages_decode_as_smartctl_read_them(self):
        with open(os.path.join(self.folder, "smartctl.json"), encoding="utf-8") as f:
            smart = json.load(f)
        # ATA sectors beside the pages change nothing: the pages say what the drive is.
        for name in ("identify.bin", "smart.bin", "thresholds.bin"):
            shutil.copy(os.path.join(CORPUS, "SAMSUNG_HS122JC", name), self.folder)
        code, out, err = decode(self.folder)
        self.assertEqual(code, 0, err)
        got = json.loads(out)
        self.assertEqual(list(got),
                         SCALAR_KEYS + ["Verdict", "Result", "ErrorText", "Attributes"])
        # An NVMe drive's verdict is its critical warning, as smartctl's.
        self.assertEqual(got["Verdict"], "passed" if smart["smart_status"]["passed"] else "failing")
        self.assertEqual(got["ModelNumber"], smart["model_name"])
        self.assertEqual(got["SerialNumber"], smart["serial_number"])
        self.assertEqual(got["Temperature"], smart["temperature"]["current"])
        self.assertEqual([a["AttrName"] for a in got["Attributes"]][:3],
                         ["Critical Warning", "Composite Temperature", "Available Spare"])
        self.assertEqual(got["Attributes"][0]["AttrState"], "Failing Now")
        self.assertEqual(got["FailingCount"], 1)

    def test_a_missing_page_is_a_failed_read_naming_it(self):
        os.remove(os.path.join(self.folder, "nvme-smart-log.bin"))
        code, out, err = decode(self.folder)
        self.assertEqual(code, 1)
        got = json.loads(out)
        self.assertEqual(got["ErrorText"],
                         "NVMe SMART Log Read Failed: nvme-smart-log.bin is missing")
        self.assertEqual(got["ModelNumber"], "QEMU NVMe Ctrl")
        self.assertEqual(got["Attributes"], [])
        self.assertIn("nvme-smart-log.bin is missing", err)


if __name__ == "__main__":
    TOOL, CORPUS = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
