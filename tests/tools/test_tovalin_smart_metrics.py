# SPDX-License-Identifier: GPL-3.0-or-later
"""tovalin-smart metrics as Prometheus sees it: the recorded drives read through the real
command, the exposition checked by promtool and parsed by the Prometheus client library,
the values compared with `tovalin-smart decode`'s JSON, the smartmon series compared with
what Debian's smartmon script and smartctl's own attribute table say they must be, the file
read by a real node_exporter, and the example alert rules run by promtool.

Usage: test_tovalin_smart_metrics.py TOOL FIXTURES_DIR RULES_FILE"""

import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

import yaml
from prometheus_client.parser import text_string_to_metric_families

TOOL = FIXTURES = RULES = None
SMARTMON_SCRIPT = "/usr/share/prometheus-node-exporter-collectors/smartmon.sh"
DRIVEDB = "/usr/share/smartmontools/drivedb.h"
STATES = {"OK", "Always passes", "Warning", "Failed In Past", "Failing Now"}
# smartmon's own names that promtool's linter finds fault with; they stay for compatibility.
KNOWN_LINT = re.compile(
    r'^smartmon_power_on_hours_(value|worst|threshold|raw_value) '
    r'use base unit "seconds" instead of "hours"$')


def run_tool(*args, **kwargs):
    return subprocess.run([TOOL, *args], capture_output=True, timeout=120, **kwargs)


def decode(folder):
    run = run_tool("decode", folder)
    return json.loads(run.stdout.decode("utf-8"))


def recorded_folders():
    folders = []
    for kind in ("ata", "nvme"):
        base = os.path.join(FIXTURES, kind)
        folders += [os.path.join(base, d) for d in os.listdir(base)
                    if os.path.isdir(os.path.join(base, d))]
    return sorted(folders)


def samples_of(text):
    """{(name, ((label, value), ...)): value} of an exposition; a sample given twice fails."""
    samples = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            key = (sample.name, tuple(sorted(sample.labels.items())))
            if key in samples:
                raise AssertionError(f"sample given twice: {key}")
            samples[key] = sample.value
    return samples


def select(samples, name, **labels):
    """The samples of `name` whose labels include `labels`: [(labels dict, value)]."""
    found = []
    for (sample_name, sample_labels), value in samples.items():
        as_dict = dict(sample_labels)
        if sample_name == name and all(as_dict.get(k) == v for k, v in labels.items()):
            found.append((as_dict, value))
    return found


def one(samples, name, **labels):
    found = select(samples, name, **labels)
    if len(found) != 1:
        raise AssertionError(f"{len(found)} samples of {name} {labels}")
    return found[0][1]


def smartctl_default_attributes():
    """smartctl's default attribute table: {id: (raw format, name)}."""
    with open(DRIVEDB, encoding="utf-8", errors="replace") as f:
        text = f.read()
    default = text[text.index('{ "DEFAULT"'):]
    default = default[:default.index("},")]
    return {int(i): (fmt, name)
            for i, fmt, name in re.findall(r'"-v (\d+),([^,]+),([^, "]+)', default)}


def smartmon_script():
    with open(SMARTMON_SCRIPT, encoding="utf-8") as f:
        return f.read()


def smartmon_attribute_pattern(script):
    """The script's list of attribute names, as the pattern it greps its lines with."""
    names = script.split("<<'SMARTMONATTRS'\n")[1].split("SMARTMONATTRS")[0].split()
    return re.compile("(" + "|".join(names) + ")")


def shown_raw(fmt, raw):
    """The first number of smartctl's RAW_VALUE column for a raw format of its table."""
    if fmt == "raw48":
        return raw & 0xFFFFFFFFFFFF
    if fmt.startswith("raw16"):
        return raw & 0xFFFF
    if fmt.startswith("raw24"):
        return raw & 0xFFFFFF
    if fmt == "tempminmax":
        low = raw & 0xFF
        return low - 256 if low > 127 else low
    raise AssertionError(f"raw format {fmt} not known to the test")


def promtool_check(text):
    check = subprocess.run(["promtool", "check", "metrics"], input=text.encode("utf-8"),
                           capture_output=True, timeout=120)
    problems = [line for line in (check.stdout + check.stderr).decode().splitlines()
                if line.strip() and not KNOWN_LINT.match(line)]
    return check.returncode, problems


def copy_drive(source, target, leave_out=()):
    os.makedirs(target)
    for name in os.listdir(source):
        if name not in leave_out and os.path.isfile(os.path.join(source, name)):
            shutil.copy(os.path.join(source, name), target)


def set_model(folder, model_bytes):
    """Puts `model_bytes` into the IDENTIFY model field, stored with each byte pair swapped."""
    path = os.path.join(folder, "identify.bin")
    with open(path, "rb") as f:
        identify = bytearray(f.read())
    model = model_bytes.ljust(40, b" ")
    for i in range(0, 40, 2):
        identify[54 + i], identify[54 + i + 1] = model[i + 1], model[i]
    with open(path, "wb") as f:
        f.write(bytes(identify))


class RecordedDrives(unittest.TestCase):
    """Every recorded drive, ATA and NVMe, through one `metrics --replay` run."""

    @classmethod
    def setUpClass(cls):
        cls.folders = recorded_folders()
        run = run_tool("metrics", "--replay", *cls.folders)
        cls.code, cls.stderr = run.returncode, run.stderr.decode()
        cls.text = run.stdout.decode("utf-8")
        cls.samples = samples_of(cls.text)
        cls.decoded = [decode(folder) for folder in cls.folders]

    def test_run_succeeds_and_promtool_accepts_the_exposition(self):
        # The 32 recorded ATA drives and the 2 NVMe controllers at least: none went missing.
        self.assertGreaterEqual(len(self.folders), 34)
        self.assertEqual(self.code, 0, self.stderr)
        self.assertEqual(self.stderr, "")
        code, problems = promtool_check(self.text)
        self.assertIn(code, (0, 3))  # 3: lint findings, all of them the known ones
        self.assertEqual(problems, [])

    def test_tovalin_series_carry_the_values_of_the_read(self):
        for n, (folder, read) in enumerate(zip(self.folders, self.decoded)):
            with self.subTest(drive=os.path.basename(folder)):
                own = {"drive": str(n), "disk": folder}
                self.assertEqual(one(self.samples, "tovalin_read_success", **own), 1)
                self.assertEqual(one(self.samples, "tovalin_drive_asleep", **own), 0)
                info = select(self.samples, "tovalin_drive_info", **own)
                self.assertEqual(len(info), 1)
                self.assertEqual(
                    {k: info[0][0][k] for k in ("model", "serial", "firmware", "type")},
                    {"model": read["ModelNumber"], "serial": read["SerialNumber"],
                     "firmware": read["FirmwareRev"],
                     "type": "nvme" if "/nvme/" in folder else "sat"})
                self.assertEqual(one(self.samples, "tovalin_failing_attributes", **own),
                                 read["FailingCount"])
                self.assertEqual(one(self.samples, "tovalin_warning_attributes", **own),
                                 read["WarningCount"])
                ids = [a["AttrId"] for a in read["Attributes"]]
                temperature = select(self.samples, "tovalin_temperature_celsius", **own)
                if "/nvme/" in folder or 194 in ids:
                    self.assertEqual([v for _, v in temperature], [read["Temperature"]])
                else:
                    self.assertEqual(temperature, [])
                states = select(self.samples, "tovalin_attribute_state", **own)
                expected = {}
                for a in read["Attributes"]:
                    for state in STATES:
                        expected.setdefault((str(a["AttrId"]), a["AttrName"], state),
                                            1 if state == a["AttrState"] else 0)
                self.assertEqual({(l["id"], l["name"], l["state"]): v for l, v in states},
                                 expected)

    def test_bad_sector_series_read_packed_raw_values_by_their_low_16_bits(self):
        expected = {
            "WDC_WD5000AAKS--00TMA0-12.01C01": {"reallocated": 63, "pending": 529,
                                                "offline_uncorrectable": 0},
            # raw 0x7D000000000, 0x27C51E8F0003, 0xA0AC3CCA0003
            "FUJITSU_MHY2250BH--0085000B": {"reallocated": 0, "pending": 3,
                                            "offline_uncorrectable": 3},
            "Hitachi_HDS721010CLA632": {"reallocated": 43, "reported_uncorrectable": 0,
                                        "pending": 1, "offline_uncorrectable": 0},
            "QEMU_NVMe_Ctrl--TVN-0001": {"media_errors": 0},
        }
        seen = set()
        for n, folder in enumerate(self.folders):
            name = os.path.basename(folder)
            if name not in expected:
                continue
            seen.add(name)
            with self.subTest(drive=name):
                own = {"drive": str(n), "disk": folder}
                kinds = {labels["kind"]: value
                         for labels, value in select(self.samples, "tovalin_bad_sectors", **own)}
                self.assertEqual(kinds, expected[name])
                used = select(self.samples, "tovalin_percentage_used", **own)
                self.assertEqual(len(used), 1 if "/nvme/" in folder else 0)
        self.assertEqual(seen, set(expected))

    def test_smartmon_attribute_series_are_those_the_script_makes_of_smartctl(self):
        table = smartctl_default_attributes()
        pattern = smartmon_attribute_pattern(smartmon_script())
        published = 0
        for folder, read in zip(self.folders, self.decoded):
            if "/nvme/" in folder:
                continue
            with self.subTest(drive=os.path.basename(folder)):
                labels = {"disk": folder, "type": "sat"}
                expected, seen = {}, set()
                for a in read["Attributes"]:
                    if a["AttrId"] in seen or a["AttrId"] not in table:
                        continue
                    seen.add(a["AttrId"])
                    fmt, name = table[a["AttrId"]]
                    name = name.lower().replace("-", "_")
                    if not pattern.search(name):
                        continue
                    key = str(a["AttrId"])
                    expected[(f"smartmon_{name}_value", key)] = a["AttrCurrent"]
                    expected[(f"smartmon_{name}_worst", key)] = a["AttrWorst"]
                    expected[(f"smartmon_{name}_threshold", key)] = a["AttrThreshold"]
                    expected[(f"smartmon_{name}_raw_value", key)] = shown_raw(fmt, a["AttrRaw"])
                got = {}
                for (name, sample_labels), value in self.samples.items():
                    as_dict = dict(sample_labels)
                    if "smart_id" in as_dict and as_dict["disk"] == folder:
                        self.assertEqual({k: as_dict[k] for k in labels}, labels)
                        got[(name, as_dict["smart_id"])] = value
                self.assertEqual(got, expected)
                published += len(expected)
        self.assertGreater(published, 1000)

    def test_smartmon_device_series_have_the_scripts_names_and_labels(self):
        script = smartmon_script()
        info_labels = re.findall(r'(\w+)=\\"', re.search(r'echo "device_info\{(.*)\} 1"', script)[1])
        for n, (folder, read) in enumerate(zip(self.folders, self.decoded)):
            with self.subTest(drive=os.path.basename(folder)):
                kind = "nvme" if "/nvme/" in folder else "sat"
                labels = {"disk": folder, "type": kind}
                info = select(self.samples, "smartmon_device_info", disk=folder)
                self.assertEqual(len(info), 1)
                self.assertEqual(sorted(info[0][0]), sorted(info_labels))
                self.assertEqual(
                    (info[0][0]["device_model"], info[0][0]["serial_number"],
                     info[0][0]["firmware_version"]),
                    (read["ModelNumber"], read["SerialNumber"], read["FirmwareRev"]))
                for name in ("device_smart_available", "device_smart_enabled", "device_active"):
                    self.assertEqual(one(self.samples, "smartmon_" + name, **labels), 1)
                failing_now = any(a["AttrState"] == "Failing Now" for a in read["Attributes"])
                self.assertEqual(one(self.samples, "smartmon_device_smart_healthy", **labels),
                                 0 if failing_now else 1)
                self.assertGreater(one(self.samples, "smartmon_smartctl_run", **labels),
                                   time.time() - 600)
        for (name, _), _ in self.samples.items():
            if name.startswith("smartmon_") and not name.endswith(
                    ("_value", "_worst", "_threshold")):
                with self.subTest(series=name):
                    self.assertRegex(script, re.escape(name[len("smartmon_"):]) + r'\{')

    def test_nvme_drives_agree_with_smartctl(self):
        script = smartmon_script()
        # The script's SCSI branch, which files a few values under ATA attribute ids.
        scsi_ids = dict(re.findall(r'echo "(\w+)_raw_value\{\$\{labels\},smart_id=\\"(-?\d+)',
                                   script))
        for folder in self.folders:
            if "/nvme/" not in folder:
                continue
            with self.subTest(drive=os.path.basename(folder)):
                with open(os.path.join(folder, "smartctl.json"), encoding="utf-8") as f:
                    smart = json.load(f)
                labels = {"disk": folder, "type": "nvme"}
                expected = {
                    "temperature_celsius": smart["temperature"]["current"],
                    "power_on_hours": smart["power_on_time"]["hours"],
                    "power_cycle_count": smart["power_cycle_count"],
                }
                for name, value in expected.items():
                    self.assertEqual(one(self.samples, f"smartmon_{name}_raw_value",
                                         smart_id=scsi_ids[name], **labels), value)
                self.assertEqual(
                    one(self.samples, "smartmon_device_smart_healthy", **labels),
                    1 if smart["smart_status"]["passed"] else 0)
                self.assertEqual(
                    one(self.samples, "smartmon_device_smart_enabled", **labels),
                    1 if smart["smart_support"]["enabled"] else 0)
                info = select(self.samples, "smartmon_device_info", **labels)[0][0]
                self.assertEqual((info["device_model"], info["serial_number"],
                                  info["firmware_version"]),
                                 (smart["model_name"], smart["serial_number"],
                                  smart["firmware_version"]))
                by_id = {name for name, labels in self.samples
                         if dict(labels).get("disk") == folder and "smart_id" in dict(labels)}
                self.assertEqual(by_id, {f"smartmon_{name}_raw_value" for name in expected},
                                 "no ATA attribute series for NVMe")


class OddDrives(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovalin-metrics-")
        self.good = os.path.join(FIXTURES, "ata", "SAMSUNG_HS122JC")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_odd_model_texts_and_folder_names_are_escaped(self):
        cases = [
            b'Quote "this" \\ back',
            b'New\nline and \\n literal',
            b'D\xe9j\xe0 vu \xff\x80',
            b'\\"\\',
        ]
        folders, disks = [], []
        for i, model in enumerate(cases):
            # File names are bytes: UTF-8 ones show as they are, others as Latin-1.
            name = f'drive {i} "q" \\ \n'.encode() + (b"\xc3\xa9" if i % 2 else b"\xe9")
            folder = os.fsdecode(os.path.join(os.fsencode(self.folder), name))
            copy_drive(self.good, folder)
            set_model(folder, model)
            folders.append(folder)
            disks.append(os.path.join(self.folder, f'drive {i} "q" \\ \n\xe9'))
        run = run_tool("metrics", "--replay", *folders)
        self.assertEqual(run.returncode, 0, run.stderr)
        text = run.stdout.decode("utf-8")
        code, problems = promtool_check(text)
        self.assertIn(code, (0, 3))
        self.assertEqual(problems, [])
        samples = samples_of(text)
        for n, (folder, disk, model) in enumerate(zip(folders, disks, cases)):
            with self.subTest(model=model):
                expected = decode(folder)["ModelNumber"]
                self.assertEqual(expected, model.decode("latin-1").strip(" "))
                info = select(samples, "tovalin_drive_info", drive=str(n))
                self.assertEqual([(l["model"], l["disk"]) for l, _ in info], [(expected, disk)])
                device = select(samples, "smartmon_device_info", disk=disk)
                self.assertEqual([l["device_model"] for l, _ in device], [expected])

    def test_a_failed_read_is_a_zero_with_its_text_on_standard_error(self):
        broken = os.path.join(self.folder, "broken")
        copy_drive(self.good, broken, leave_out=("smart.bin",))
        error_text = decode(broken)["ErrorText"]
        self.assertIn("smart.bin is missing", error_text)
        run = run_tool("metrics", "--replay", broken, self.good)
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stderr.decode(),
                         f"tovalin-smart: drive 0 ({broken}): the read failed: {error_text}\n")
        samples = samples_of(run.stdout.decode("utf-8"))
        self.assertEqual(one(samples, "tovalin_read_success", drive="0"), 0)
        self.assertEqual(one(samples, "tovalin_read_success", drive="1"), 1)
        info = select(samples, "tovalin_drive_info", drive="0")
        self.assertEqual([(l["model"], l["serial"]) for l, _ in info], [("SAMSUNG HS122JC", "")])
        # Nothing it did not read shows as a value, zero or otherwise.
        of_broken = sorted({name for name, labels in samples
                            if broken in dict(labels).values()})
        self.assertEqual(of_broken,
                         ["tovalin_drive_asleep", "tovalin_drive_info", "tovalin_read_success"])
        self.assertEqual(one(samples, "tovalin_drive_asleep", drive="0"), 0)

    def test_a_drive_without_model_text_is_not_listed_and_keeps_its_number(self):
        nameless = os.path.join(self.folder, "nameless")
        copy_drive(self.good, nameless, leave_out=("identify.bin",))
        other = os.path.join(self.folder, "other")
        copy_drive(self.good, other)
        run = run_tool("metrics", "--replay", self.good, nameless, other)
        self.assertEqual(run.returncode, 0, run.stderr)
        samples = samples_of(run.stdout.decode("utf-8"))
        self.assertEqual(sorted(l["drive"] for l, _ in
                                select(samples, "tovalin_read_success")), ["0", "2"])

    def test_usage_errors(self):
        missing = os.path.join(self.folder, "not-here")
        cases = [
            ["--textfile"],
            ["--textfile", self.folder, "--textfile", self.folder],
            ["--replay"],
            ["--replay", "--textfile", self.folder],
            ["--bogus"],
            ["extra"],
            ["--replay", missing],
            ["--replay", self.good, os.path.join(self.good, "..", "SAMSUNG_HS122JC")],
        ]
        for args in cases:
            with self.subTest(args=args):
                run = run_tool("metrics", *args)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stdout, b"")
                self.assertTrue(run.stderr.startswith(b"tovalin-smart: "), run.stderr)

    def test_a_textfile_folder_that_is_not_there_is_an_error_and_is_not_made(self):
        missing = os.path.join(self.folder, "not-here")
        run = run_tool("metrics", "--replay", self.good, "--textfile", missing)
        self.assertEqual(run.returncode, 1)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(run.stderr.decode(), f"tovalin-smart: {missing} is not a folder\n")
        self.assertFalse(os.path.exists(missing))


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class NodeExporter(unittest.TestCase):
    """A real node_exporter on 127.0.0.1 whose textfile collector reads a temporary folder."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="tovalin-textfile-")
        cls.exporter = None
        for _ in range(5):  # another program may take the free port first
            cls.port = free_port()
            cls.exporter = subprocess.Popen(
                ["prometheus-node-exporter", f"--web.listen-address=127.0.0.1:{cls.port}",
                 "--collector.disable-defaults", "--collector.textfile",
                 f"--collector.textfile.directory={cls.folder}",
                 "--web.disable-exporter-metrics"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline and cls.exporter.poll() is None:
                try:
                    cls.scrape()
                    return
                except OSError:
                    time.sleep(0.1)
            cls.stop_exporter()
        raise RuntimeError("node_exporter did not start")

    @classmethod
    def stop_exporter(cls):
        if cls.exporter is not None:
            cls.exporter.terminate()
            try:
                cls.exporter.wait(timeout=10)
            except subprocess.TimeoutExpired:
                cls.exporter.kill()
                cls.exporter.wait()
            cls.exporter = None

    @classmethod
    def tearDownClass(cls):
        cls.stop_exporter()
        shutil.rmtree(cls.folder)

    @classmethod
    def scrape(cls):
        with urllib.request.urlopen(f"http://127.0.0.1:{cls.port}/metrics", timeout=10) as reply:
            return reply.read().decode("utf-8")

    def setUp(self):
        for name in os.listdir(self.folder):
            os.remove(os.path.join(self.folder, name))
        self.drives = [os.path.join(FIXTURES, "ata", "SAMSUNG_HS122JC"),
                       os.path.join(FIXTURES, "nvme", "QEMU_NVMe_Ctrl--TVN-0002-WARN")]

    def prom_file(self):
        return os.path.join(self.folder, "tovalin.prom")

    def assert_scrape_serves(self, file_text):
        """node_exporter read the file without error and serves exactly its samples."""
        scraped = samples_of(self.scrape())
        self.assertEqual(one(scraped, "node_textfile_scrape_error"), 0)
        mine = samples_of(file_text)
        self.assertEqual({k: v for k, v in scraped.items() if k[0].startswith(
            ("tovalin_", "smartmon_"))}, mine)

    def test_the_file_is_whole_and_node_exporter_serves_its_series(self):
        run = run_tool("metrics", "--textfile", self.folder, "--replay", *self.drives)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, b"")
        self.assertEqual(os.listdir(self.folder), ["tovalin.prom"])
        self.assertEqual(os.stat(self.prom_file()).st_mode & 0o777, 0o644)
        with open(self.prom_file(), encoding="utf-8") as f:
            text = f.read()
        self.assertEqual(len(select(samples_of(text), "tovalin_read_success")), 2)
        self.assert_scrape_serves(text)

    def test_a_write_that_stops_halfway_leaves_the_previous_file(self):
        run = run_tool("metrics", "--textfile", self.folder, "--replay", *self.drives)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(self.prom_file(), "rb") as f:
            before = f.read()
        everything = recorded_folders()
        limit = len(before) + 4096  # the new file, of all drives, is far longer

        def limited(ignore_signal):
            def apply():
                resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
                resource.setrlimit(resource.RLIMIT_CORE, (0, 0))
                if ignore_signal:
                    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            return apply

        # Killed in the middle of its write by the file size limit's signal.
        killed = run_tool("metrics", "--textfile", self.folder, "--replay", *everything,
                          preexec_fn=limited(False))
        self.assertEqual(killed.returncode, -signal.SIGXFSZ)
        with open(self.prom_file(), "rb") as f:
            self.assertEqual(f.read(), before)
        # What the killed run left is not a file the collector reads.
        self.assertTrue(all(not name.endswith(".prom") or name == "tovalin.prom"
                            for name in os.listdir(self.folder)), os.listdir(self.folder))
        self.assert_scrape_serves(before.decode("utf-8"))

        # Told that the file cannot grow: a clear error, and nothing left behind.
        for name in os.listdir(self.folder):
            if name != "tovalin.prom":
                os.remove(os.path.join(self.folder, name))
        failed = run_tool("metrics", "--textfile", self.folder, "--replay", *everything,
                          preexec_fn=limited(True))
        self.assertEqual(failed.returncode, 1)
        self.assertEqual(failed.stderr.decode(),
                         f"tovalin-smart: cannot write {self.prom_file()}: File too large\n")
        self.assertEqual(os.listdir(self.folder), ["tovalin.prom"])
        with open(self.prom_file(), "rb") as f:
            self.assertEqual(f.read(), before)
        self.assert_scrape_serves(before.decode("utf-8"))


    def test_prometheus_scrapes_the_series_and_fires_the_failing_drive_alert(self):
        run = run_tool("metrics", "--textfile", self.folder, "--replay", *self.drives)
        self.assertEqual(run.returncode, 0, run.stderr)
        storage = tempfile.mkdtemp(prefix="tovalin-prometheus-")
        config = os.path.join(storage, "prometheus.yml")
        with open(config, "w", encoding="utf-8") as f:
            json.dump({"global": {"scrape_interval": "1s", "evaluation_interval": "1s"},
                       "rule_files": [RULES],
                       "scrape_configs": [{"job_name": "node", "static_configs": [
                           {"targets": [f"127.0.0.1:{self.port}"]}]}]}, f)
        port = free_port()
        log = open(os.path.join(storage, "log"), "w+b")  # a pipe nobody reads could fill
        server = subprocess.Popen(
            ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={storage}/data",
             f"--web.listen-address=127.0.0.1:{port}"],
            stdout=subprocess.DEVNULL, stderr=log)

        def query(expression):
            url = (f"http://127.0.0.1:{port}/api/v1/query?" +
                   urllib.parse.urlencode({"query": expression}))
            with urllib.request.urlopen(url, timeout=10) as reply:
                return json.load(reply)["data"]["result"]

        try:
            deadline = time.monotonic() + 60
            results = []
            while time.monotonic() < deadline and server.poll() is None:
                try:
                    results = query('ALERTS{alertname="TovalinDriveFailing",alertstate="firing"}')
                except OSError:
                    pass
                if results:
                    break
                time.sleep(0.5)
            log.seek(0)
            self.assertEqual([r["metric"]["disk"] for r in results], [self.drives[1]],
                             log.read().decode(errors="replace"))
            read = {r["metric"]["drive"]: r["value"][1] for r in query("tovalin_read_success")}
            self.assertEqual(read, {"0": "1", "1": "1"})
        finally:
            server.terminate()
            try:
                server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
            log.close()
            shutil.rmtree(storage)


class AlertRules(unittest.TestCase):
    """The example rules on the series of recorded drives."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="tovalin-rules-")

    def tearDown(self):
        shutil.rmtree(self.folder)

    def test_promtool_accepts_the_rules(self):
        check = subprocess.run(["promtool", "check", "rules", RULES], capture_output=True,
                               timeout=120)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

    def promtool_test(self, rules_file, input_series, alert_tests):
        test = {"rule_files": [rules_file], "evaluation_interval": "1m",
                "tests": [{"interval": "1m", "input_series": input_series,
                           "alert_rule_test": alert_tests}]}
        path = os.path.join(self.folder, "test.yml")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(test, f)  # JSON is YAML
        run = subprocess.run(["promtool", "test", "rules", path], capture_output=True,
                             timeout=120)
        self.assertEqual(run.returncode, 0, (run.stdout + run.stderr).decode())

    def series_of(self, folders, instance):
        """Every tovalin_ sample of a metrics run, as a promtool series holding its value."""
        run = run_tool("metrics", "--replay", *folders)
        series = []
        for (name, labels), value in samples_of(run.stdout.decode("utf-8")).items():
            if name.startswith("tovalin_"):
                labels = dict(labels, instance=instance, job="node")
                text = ",".join(f"{k}={json.dumps(v)}" for k, v in sorted(labels.items()))
                series.append({"series": f"{name}{{{text}}}", "values": f"{value:g}x120"})
        return series

    def bare_rules(self):
        """The rules without their annotations, for tests of which alerts fire alone."""
        with open(RULES, encoding="utf-8") as f:
            rules = yaml.safe_load(f)
        for group in rules["groups"]:
            for rule in group["rules"]:
                rule.pop("annotations", None)
        bare = os.path.join(self.folder, "bare.rules.yml")
        with open(bare, "w", encoding="utf-8") as f:
            json.dump(rules, f)
        return bare

    def test_alerts_fire_for_the_drives_the_reads_judge(self):
        ata = os.path.join(FIXTURES, "ata")
        broken = os.path.join(self.folder, "broken")
        copy_drive(os.path.join(ata, "SAMSUNG_HS122JC"), broken, leave_out=("smart.bin",))
        folders = [os.path.join(ata, "Maxtor_96147H8--BAC51KJ0--2"),  # failing
                   os.path.join(ata, "WDC_WD2500JS-75NCB3--10.02E04"),  # warning
                   os.path.join(ata, "SAMSUNG_HS122JC"),
                   os.path.join(FIXTURES, "nvme", "QEMU_NVMe_Ctrl--TVN-0002-WARN"),
                   broken]
        reads = [decode(folder) for folder in folders]
        series = self.series_of(folders, "server-a")
        # The same drives 25 degrees hotter on another machine.
        for entry in self.series_of(folders[:4], "server-b"):
            if entry["series"].startswith("tovalin_temperature_celsius"):
                entry["values"] = f"{float(entry['values'].split('x')[0]) + 25:g}x120"
                series.append(entry)

        def labels(n, instance="server-a", **more):
            return {"drive": str(n), "disk": folders[n], "instance": instance, "job": "node",
                    **more}

        expected = {
            "TovalinDriveFailing": [labels(n, severity="critical")
                                    for n, r in enumerate(reads) if r["FailingCount"] > 0],
            "TovalinDriveWarning": [labels(n, severity="warning")
                                    for n, r in enumerate(reads) if r["WarningCount"] > 0],
            "TovalinDriveHot": [labels(n, instance, severity="warning")
                                for instance, rise in (("server-a", 0), ("server-b", 25))
                                for n, r in enumerate(reads[:4])
                                if r["Temperature"] + rise > 55],
            "TovalinDriveReadFailed": [labels(4, severity="warning")],
        }
        self.assertEqual({k: len(v) for k, v in expected.items()},
                         {"TovalinDriveFailing": 2, "TovalinDriveWarning": 1,
                          "TovalinDriveHot": 3, "TovalinDriveReadFailed": 1})
        self.assertEqual([l["disk"] for l in expected["TovalinDriveFailing"]],
                         [folders[0], folders[3]])
        alert_tests = []
        for name, firing in expected.items():
            # A failing drive alerts at once; the others wait out their "for" first.
            at_once = firing if name == "TovalinDriveFailing" else []
            for eval_time, alerts in (("1m", at_once), ("2h", firing)):
                alert_tests.append({"eval_time": eval_time, "alertname": name,
                                    "exp_alerts": [{"exp_labels": l} for l in alerts]})
        # Which alerts fire, for which drives; the texts are checked below.
        self.promtool_test(self.bare_rules(), series, alert_tests)

    def test_a_file_no_longer_written_alerts(self):
        # server-a's runs stopped at the start; server-b's file is rewritten every 15 minutes.
        path = "/var/lib/prometheus/node-exporter/tovalin.prom"
        series = [{"series": f'node_textfile_mtime_seconds{{file="{path}",instance="{host}",'
                             f'job="node"}}', "values": values}
                  for host, values in (("server-a", "0x240"), ("server-b", "0+60x240"))]
        stale = {"file": path, "instance": "server-a", "job": "node", "severity": "warning"}
        self.promtool_test(self.bare_rules(), series, [
            {"eval_time": "30m", "alertname": "TovalinMetricsStale", "exp_alerts": []},
            {"eval_time": "2h", "alertname": "TovalinMetricsStale",
             "exp_alerts": [{"exp_labels": stale}]}])

    def test_bad_sectors_alert_and_their_growth_alerts_again(self):
        folder = os.path.join(FIXTURES, "ata", "WDC_WD5000AAKS--00TMA0-12.01C01")
        series = [entry for entry in self.series_of([folder], "server-a")
                  if entry["series"].startswith("tovalin_bad_sectors")]
        for entry in series:  # samples a minute apart for 5 hours; 2 more pending after 3
            entry["values"] = entry["values"].replace("x120", "x300")
            if 'kind="pending"' in entry["series"]:
                entry["values"] = "529x180 531x120"
        labels = {"drive": "0", "disk": folder, "instance": "server-a", "job": "node"}
        self.promtool_test(self.bare_rules(), series, [
            {"eval_time": "30m", "alertname": "TovalinBadSectors", "exp_alerts": []},
            {"eval_time": "2h", "alertname": "TovalinBadSectors",
             "exp_alerts": [{"exp_labels": dict(labels, kind=kind, severity="warning")}
                            for kind in ("reallocated", "pending")]},
            {"eval_time": "2h", "alertname": "TovalinBadSectorsGrowing", "exp_alerts": []},
            {"eval_time": "4h", "alertname": "TovalinBadSectorsGrowing",
             "exp_alerts": [{"exp_labels": dict(labels, kind="pending", severity="critical")}]},
        ])

    def test_the_failing_drive_alert_tells_which_drive(self):
        failing = os.path.join(FIXTURES, "ata", "Maxtor_96147H8--BAC51KJ0--2")
        self.promtool_test(RULES, self.series_of([failing], "server-a"), [{
            "eval_time": "5m", "alertname": "TovalinDriveFailing",
            "exp_alerts": [{
                "exp_labels": {"drive": "0", "disk": failing, "instance": "server-a",
                               "job": "node", "severity": "critical"},
                "exp_annotations": {
                    "summary": f"Drive {failing} on server-a is failing",
                    "description": (
                        f"1 attribute(s) of drive 0 ({failing}) are failing now or failed in "
                        "the past: back up its data and replace it. The failing ones: "
                        'tovalin_attribute_state{state=~"Failing Now|Failed In Past"} == 1.'),
                }}]}])


if __name__ == "__main__":
    TOOL, FIXTURES, RULES = (os.path.abspath(arg) for arg in sys.argv[1:4])
    unittest.main(argv=sys.argv[:1], verbosity=2)
