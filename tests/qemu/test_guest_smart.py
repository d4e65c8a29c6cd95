# SPDX-License-Identifier: GPL-3.0-or-later
"""Tovalin on real Linux block devices: a Debian kernel boots under QEMU with three disks on an
AHCI controller (one of them non-rotating), one on the PIIX IDE controller, a SCSI disk without
ATA pass-through, one virtio disk and two NVMe controllers.
What tovalin-smart reads inside, as root and as an ordinary user through tovalin-helper, and
what the monitor's own start-up, poll and health check make of the same disks (and which
commands they send: CHECK POWER MODE first, then the read), and `tovalin-smart metrics` and
`power` are compared with what smartctl reads from them. The monitor's poll runs for a minute
with a short idle read interval while one rotating disk is used once: the commands each disk
was sent show which disks it left alone to spin down, and for how long.

Usage: test_guest_smart.py TOOL HELPER PROBE WORK_DIR"""

import json
import os
import re
import struct
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402
from prometheus_client.parser import text_string_to_metric_families  # noqa: E402

TOOL = HELPER = PROBE = WORK = None
SMARTMON_SCRIPT = "/usr/share/prometheus-node-exporter-collectors/smartmon.sh"


def smartmon_attributes():
    """The attribute names Debian's smartmon script exports, as the pattern it greps with."""
    with open(SMARTMON_SCRIPT, encoding="utf-8") as f:
        names = f.read().split("<<'SMARTMONATTRS'\n")[1].split("SMARTMONATTRS")[0].split()
    return re.compile("(" + "|".join(names) + ")")


SMARTMON_ATTRIBUTES = smartmon_attributes()
SECTIONS = None
NVME_DISKS = [d for d in guest.DISKS if guest.kind_of(d) == "nvme"]
ATA_DISKS = [d for d in guest.DISKS if guest.kind_of(d) == "ata"]
SCSI_DISKS = [d for d in guest.DISKS if guest.kind_of(d) == "scsi"]
VIRTIO_DISKS = [d for d in guest.DISKS if guest.kind_of(d) == "virtio"]


def setUpModule():
    global SECTIONS
    kernel = guest.Kernel(os.path.join(WORK, "cache"))
    programs = {"tovalin-smart": TOOL, "tovalin-helper": HELPER,
                "tovalin-inventory-probe": PROBE}
    SECTIONS, _ = guest.boot(kernel, programs, os.path.join(WORK, "run"), "test")


def section(name):
    if name not in SECTIONS:
        raise AssertionError(f"the guest wrote no section {name}")
    return SECTIONS[name]


def disk_at(path):
    """The disk of guest.DISKS behind a device path. The kernel names disks of one kind in the
    order they are probed, which varies from boot to boot, so disks are told by what they
    report: an ATA disk by its model, the SCSI disk by its product, an NVMe controller by its
    serial."""
    name = path[len("/dev/"):]
    if name.startswith("vd"):
        return VIRTIO_DISKS[0]
    smart = json.loads(section("smartctl-" + name)[1])
    if name.startswith("nvme"):
        return next(d for d in NVME_DISKS if d["serial"] == smart["serial_number"])
    if smart.get("scsi_product") is not None:
        return next(d for d in SCSI_DISKS if d["product"] == smart["scsi_product"])
    return next(d for d in ATA_DISKS if d["model"] == smart["model_name"])


def numbers(kind):
    """The drive numbers of the guest's disks of one kind, in order."""
    return [d["DriveNumber"] for d in json.loads(section("list")[1])
            if guest.kind_of(disk_at(d["DevicePath"])) == kind]


def attribute_entries(sector):
    """(id, flags, current, worst, raw bytes) of each entry up to the first id 0."""
    entries = []
    for k in range(30):
        entry = sector[2 + 12 * k: 14 + 12 * k]
        if entry[0] == 0:
            break
        entries.append((entry[0], struct.unpack("<H", entry[1:3])[0], entry[3], entry[4],
                        entry[5:11]))
    return entries


def smartctl_of(number):
    device = json.loads(section("list")[1])[number]["DevicePath"][len("/dev/"):]
    return json.loads(section("smartctl-" + device)[1])


def assert_ata_read_agrees(test, read, smart):
    """A read of an ATA disk against smartctl's: identity and every attribute."""
    test.assertTrue(read["Result"])
    test.assertEqual(read["ModelNumber"], smart["model_name"])
    test.assertEqual(read["SerialNumber"], smart["serial_number"])
    test.assertEqual(read["FirmwareRev"], smart["firmware_version"])
    test.assertEqual(read["TotalBytes"], smart["user_capacity"]["bytes"])
    test.assertEqual(read["Verdict"], "passed" if smart["smart_status"]["passed"] else "failing")
    table = smart["ata_smart_attributes"]["table"]
    test.assertEqual([a["AttrId"] for a in read["Attributes"]], [a["id"] for a in table])
    for ours, theirs in zip(read["Attributes"], table):
        test.assertEqual(ours["AttrCurrent"], theirs["value"])
        test.assertEqual(ours["AttrWorst"], theirs["worst"])
        test.assertEqual(ours["AttrThreshold"], theirs["thresh"])
        test.assertEqual(ours["AttrRaw"], theirs["raw"]["value"])
        test.assertEqual(ours["AttrPreFailure"], theirs["flags"]["prefailure"])
        test.assertEqual(ours["AttrErrorRate"], theirs["flags"]["error_rate"])
        test.assertEqual(ours["AttrEventCount"], theirs["flags"]["event_count"])


class AtaDisks(unittest.TestCase):
    def test_list_shows_every_drive_in_order_with_model_and_capacity(self):
        code, out, err = section("list")
        self.assertEqual(code, 0, err)
        drives = json.loads(out)
        self.assertEqual([d["DevicePath"] for d in drives],
                         ["/dev/nvme0n1", "/dev/nvme1n1", "/dev/sda", "/dev/sdb", "/dev/sdc",
                          "/dev/sdd", "/dev/sde", "/dev/vda"])
        for number, drive in enumerate(drives):
            self.assertEqual(drive["DriveNumber"], number)
            disk = disk_at(drive["DevicePath"])
            self.assertEqual(drive["Capacity"], str(guest.parse_size(disk["size"]) >> 30))
            if disk.get("scsi"):
                self.assertEqual(drive["Model"], disk["product"])
            elif not disk.get("virtio"):
                smart = json.loads(section("smartctl-" + drive["DevicePath"][5:])[1])
                self.assertEqual(drive["Model"], smart["model_name"])
                self.assertEqual(drive["Capacity"], str(smart["user_capacity"]["bytes"] >> 30))

    def test_read_agrees_with_smartctl_on_identity_and_every_attribute(self):
        models = set()
        for number in numbers("ata"):
            with self.subTest(drive=number):
                code, out, err = section(f"read-{number}")
                self.assertEqual(code, 0, err)
                read = json.loads(out)
                smart = smartctl_of(number)
                assert_ata_read_agrees(self, read, smart)
                models.add(read["ModelNumber"])
                table = smart["ata_smart_attributes"]["table"]

                # The recorded sector itself: the whole flags word and the six raw bytes.
                sector = guest.decode_file(section(f"sector-{number}-smart"))
                entries = attribute_entries(sector)
                self.assertEqual(len(entries), len(table))
                for (ident, flags, current, worst, raw), theirs in zip(entries, table):
                    self.assertEqual(ident, theirs["id"])
                    self.assertEqual(flags, theirs["flags"]["value"])
                    self.assertEqual((current, worst), (theirs["value"], theirs["worst"]))
                    self.assertEqual(raw, theirs["raw"]["value"].to_bytes(6, "little"))
        self.assertEqual(len(models), len(ATA_DISKS), "each disk is told apart by its model")

    def test_record_then_decode_reproduces_read(self):
        for number in numbers("ata"):
            with self.subTest(drive=number):
                read = json.loads(section(f"read-{number}")[1])
                recorded = json.loads(section(f"record-{number}")[1])
                code, out, err = section(f"decode-{number}")
                self.assertEqual(code, 0, err)
                decoded = json.loads(out)
                # The sectors hold no verdict: the drive gave it in registers, not a sector.
                self.assertEqual(decoded.pop("Verdict"), "unknown")
                self.assertEqual(decoded, {k: v for k, v in read.items() if k != "Verdict"})
                self.assertEqual(recorded, read)
                for name in ("identify", "smart", "thresholds"):
                    self.assertEqual(len(guest.decode_file(section(f"sector-{number}-{name}"))),
                                     512)


class NvmeDrives(unittest.TestCase):
    def smartctl_of(self, number):
        device = json.loads(section("list")[1])[number]["DevicePath"][5:]
        self.assertTrue(device.startswith("nvme"), device)
        return json.loads(section("smartctl-" + device)[1])

    def test_read_agrees_with_smartctl(self):
        for number in numbers("nvme"):
            with self.subTest(drive=number):
                code, out, err = section(f"read-{number}")
                self.assertEqual(code, 0, err)
                read = json.loads(out)
                smart = self.smartctl_of(number)
                health = smart["nvme_smart_health_information_log"]
                disk = disk_at(json.loads(section("list")[1])[number]["DevicePath"])
                self.assertTrue(read["Result"])
                self.assertEqual(read["ErrorText"], "")
                self.assertEqual(read["SerialNumber"], disk["serial"])
                self.assertEqual(read["SerialNumber"], smart["serial_number"])
                self.assertEqual(read["ModelNumber"], smart["model_name"])
                self.assertEqual(read["FirmwareRev"], smart["firmware_version"])
                self.assertEqual(read["TotalBytes"], smart.get("nvme_total_capacity", 0))
                self.assertEqual(read["Temperature"], smart["temperature"]["current"])
                self.assertEqual(read["HoursRunning"], smart["power_on_time"]["hours"])
                self.assertEqual(read["PowerCycles"], smart["power_cycle_count"])
                self.assertEqual(read["Verdict"],
                                 "passed" if smart["smart_status"]["passed"] else "failing")

                slots = {a["AttrName"]: a for a in read["Attributes"]}
                self.assertEqual(len(slots), 17)
                for name, key in [("Critical Warning", "critical_warning"),
                                  ("Composite Temperature", "temperature"),
                                  ("Available Spare", "available_spare"),
                                  ("Available Spare Threshold", "available_spare_threshold"),
                                  ("Percentage Used", "percentage_used"),
                                  ("Data Units Read", "data_units_read"),
                                  ("Data Units Written", "data_units_written"),
                                  ("Power Cycles", "power_cycles"),
                                  ("Power On Hours", "power_on_hours"),
                                  ("Media and Data Integrity Errors", "media_errors")]:
                    self.assertEqual(slots[name]["AttrRaw"], health[key], name)

                self.assertEqual(health["critical_warning"], disk.get("critical_warning", 0))
                failing = health["critical_warning"] != 0
                self.assertEqual(slots["Critical Warning"]["AttrState"],
                                 "Failing Now" if failing else "OK")
                self.assertEqual(read["FailingCount"], 1 if failing else 0)
                self.assertEqual(smart["smart_status"]["passed"], not failing)

    def test_record_then_decode_reproduces_read(self):
        for number in numbers("nvme"):
            with self.subTest(drive=number):
                read = json.loads(section(f"read-{number}")[1])
                self.assertEqual(json.loads(section(f"record-{number}")[1]), read)
                code, out, err = section(f"decode-{number}")
                self.assertEqual(code, 0, err)
                self.assertEqual(json.loads(out), read)
                self.assertEqual(len(guest.decode_file(section(f"sector-{number}-nvme-identify"))),
                                 4096)
                self.assertEqual(len(guest.decode_file(section(f"sector-{number}-nvme-smart-log"))),
                                 512)
                self.assertNotIn(f"sector-{number}-identify", SECTIONS)


class DriveLogs(unittest.TestCase):
    """`tovalin-smart logs` after a short self-test of the first ATA disk, directly and through
    the helper, against smartctl's reading of the same logs."""

    def device_of(self, number):
        return json.loads(section("list")[1])[number]["DevicePath"][len("/dev/"):]

    def test_a_self_test_starts_through_a_self_test_helper_only(self):
        number = numbers("ata")[0]
        code, out, err = section("helper-selftest-as-reader")
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("Refused: this helper was started to read the drives", err)
        code, out, err = section("helper-selftest")
        self.assertEqual((code, out.strip()),
                         (0, f"started the self-test of drive {number} "
                             f"({self.device_of(number)}): short"), err)

    def test_ata_logs_agree_with_smartctl(self):
        tested = 0
        for number in numbers("ata"):
            with self.subTest(drive=number):
                code, out, err = section(f"logs-{number}")
                self.assertEqual(code, 0, err)
                logs = json.loads(out)
                smart = json.loads(section("smartctl-logs-" + self.device_of(number))[1])
                theirs = smart["ata_smart_self_test_log"]["standard"].get("table", [])
                ours = logs["SelfTests"]["Entries"]
                self.assertEqual(logs["SelfTests"]["ErrorText"], "")
                self.assertEqual([(e["TypeText"], e["StatusText"], e["LifetimeHours"])
                                  for e in ours],
                                 [(t["type"]["string"], t["status"]["string"],
                                   t["lifetime_hours"]) for t in theirs])
                tested += len(ours)
                self.assertEqual(logs["Errors"]["ErrorCount"],
                                 smart["ata_smart_error_log"]["summary"]["count"])
                self.assertEqual(logs["Errors"]["Entries"], [])
                self.assertIn("SelfTestExecution", logs)
                capabilities = smart["ata_smart_data"]["capabilities"]
                polling = smart["ata_smart_data"].get("self_test", {}).get("polling_minutes", {})
                expected = {"ShortAndExtended": capabilities["self_tests_supported"],
                            "Conveyance": capabilities["conveyance_self_test_supported"]}
                for ours_name, theirs_name in (("ShortMinutes", "short"),
                                               ("ExtendedMinutes", "extended"),
                                               ("ConveyanceMinutes", "conveyance")):
                    if polling.get(theirs_name):
                        expected[ours_name] = polling[theirs_name]
                self.assertEqual(logs["SelfTestAbilities"], expected)
                self.assertEqual(logs["SelfTestExecution"]["Status"],
                                 smart["ata_smart_data"]["self_test"]["status"]["value"])
        self.assertEqual(tested, 1, "the short test the guest ran is in exactly one log")

    def test_through_the_helper_the_logs_are_the_same(self):
        for number in numbers("ata") + numbers("nvme") + numbers("scsi") + numbers("virtio"):
            with self.subTest(drive=number):
                direct = section(f"logs-{number}")
                code, out, err = section(f"helper-logs-{number}")
                self.assertEqual((code, json.loads(out)), (direct[0], json.loads(direct[1])),
                                 err)

    def test_nvme_error_log_and_drives_without_logs(self):
        for number in numbers("nvme"):
            code, out, err = section(f"logs-{number}")
            self.assertEqual(code, 0, err)
            logs = json.loads(out)
            self.assertEqual((logs["Kind"], logs["NvmeErrors"]["ErrorText"]), ("nvme", ""))
            self.assertEqual(logs["NvmeErrors"]["Entries"], [])  # QEMU logs no errors
        for number in numbers("scsi"):  # QEMU's SCSI disk keeps no self-test results page
            code, out, err = section(f"logs-{number}")
            logs = json.loads(out)
            self.assertEqual((code, logs["Kind"], logs["ErrorText"], logs["SelfTestsMissing"]),
                             (1, "scsi", "", "This disk keeps no self-test results"), err)
        for number in numbers("virtio"):
            code, out, err = section(f"logs-{number}")
            self.assertEqual(code, 1, err)
            self.assertNotEqual(json.loads(out)["ErrorText"], "")


class FailingDrives(unittest.TestCase):
    def test_virtio_disk_fails_identify_without_crashing(self):
        number = numbers("virtio")[0]
        for name in (f"read-{number}", f"record-{number}"):
            code, out, err = section(name)
            self.assertEqual(code, 1, err)
            read = json.loads(out)
            self.assertFalse(read["Result"])
            self.assertTrue(read["ErrorText"].startswith("Identify Command Failed on Drive: "),
                            read["ErrorText"])
            self.assertEqual(read["AttributeCount"], 0)
        self.assertNotIn(f"sector-{number}-identify", SECTIONS, "a failed record writes nothing")

    def test_scsi_disk_without_log_pages_is_read_and_keeps_a_quiet_row(self):
        # QEMU's scsi-hd answers INQUIRY and READ CAPACITY(16) but no LOG SENSE: its identity
        # and size as smartctl reads them, no attribute, no verdict, nothing raised.
        number = numbers("scsi")[0]
        smart = smartctl_of(number)
        code, out, err = section(f"read-{number}")
        self.assertEqual(code, 0, err)
        read = json.loads(out)
        self.assertTrue(read["Result"], read["ErrorText"])
        self.assertEqual(read["ModelNumber"], smart["scsi_vendor"] + " " + smart["scsi_product"])
        self.assertEqual(read["FirmwareRev"], smart["scsi_revision"])
        self.assertEqual(read["TotalBytes"], smart["user_capacity"]["bytes"])
        self.assertEqual((read["AttributeCount"], read["Verdict"], read["Temperature"]),
                         (0, "unknown", 0))
        inventory = json.loads(section("inventory")[1])
        for step in ("Detected", "Polled", "Checked"):
            row = next(r for r in inventory[step] if r["DriveNumber"] == number)
            self.assertEqual((row["Model"], row["Status"], row["Temp"]),
                             (SCSI_DISKS[0]["product"], "", "0"), step)
        self.assertFalse([m for m in inventory["Desktop"] if SCSI_DISKS[0]["product"] in m[0]])

    def test_missing_drive_fails_to_open(self):
        code, out, _ = section("missing")
        self.assertEqual(code, 1)
        self.assertEqual(json.loads(out)["ErrorText"],
                         "Unable to open physical drive: No such file or directory")

    def test_without_rights_reading_fails_but_models_are_listed(self):
        for name in ("user-read", "user-read-ata"):  # an NVMe drive, an ATA drive
            code, out, err = section(name)
            self.assertEqual(code, 1, err)
            self.assertEqual(json.loads(out)["ErrorText"],
                             "Unable to open physical drive: Permission denied")
        code, out, err = section("user-list")
        self.assertEqual(code, 0, err)
        listed = json.loads(out)
        as_root = json.loads(section("list")[1])
        self.assertEqual([d["Model"] for d in listed], [d["Model"] for d in as_root])
        self.assertEqual(sorted(d["Model"] for d in listed if d["Model"]),
                         sorted(["QEMU NVMe Ctrl"] * len(NVME_DISKS) +
                                [d["model"] for d in ATA_DISKS] +
                                [d["product"] for d in SCSI_DISKS]))


def bad_attributes(read):
    """The names of a read's attributes in a state worth a warning."""
    return [a["AttrName"] for a in read["Attributes"]
            if a["AttrState"] not in ("OK", "Always passes")]


class ThroughHelper(unittest.TestCase):
    """An ordinary user reading through tovalin-helper, which root runs."""

    def test_ata_reads_agree_with_smartctl(self):
        for number in numbers("ata"):
            with self.subTest(drive=number):
                code, out, err = section(f"helper-read-{number}")
                self.assertEqual(code, 0, err)
                assert_ata_read_agrees(self, json.loads(out), smartctl_of(number))

    def test_every_read_and_the_list_equal_the_direct_ones(self):
        self.assertEqual(json.loads(section("helper-list")[1]), json.loads(section("list")[1]))
        for number in range(len(json.loads(section("list")[1]))):
            with self.subTest(drive=number):
                code, out, err = section(f"helper-read-{number}")
                direct = section(f"read-{number}")
                self.assertEqual(code, direct[0], err)
                self.assertEqual(json.loads(out), json.loads(direct[1]))
                # The helper ended by itself when the reader let go of it, and said nothing.
                self.assertIn("helper exit 0\n", err)
                self.assertNotIn("tovalin-helper", err)


class SasDisk(unittest.TestCase):
    """The guest kernel's scsi_debug disk, a SAS disk with log pages, loaded after everything
    else ran: read directly, through the helper, recorded and decoded, and by smartctl -x."""

    @classmethod
    def setUpClass(cls):
        if "sas-disk" not in SECTIONS:
            raise unittest.SkipTest("the guest kernel has no scsi_debug module")
        number, cls.name = section("sas-disk")[1].split()
        cls.number = int(number)
        code, out, err = section("sas-smartctl")
        cls.smart = json.loads(out)

    def read(self, name):
        code, out, err = section(name)
        self.assertEqual(code, 0, err)
        read = json.loads(out)
        self.assertTrue(read["Result"], read["ErrorText"])
        return read

    def test_read_agrees_with_smartctl_on_every_field_both_report(self):
        read, smart = self.read("sas-read"), self.smart
        self.assertEqual(read["ModelNumber"], smart["scsi_vendor"] + " " + smart["scsi_product"])
        self.assertEqual(read["FirmwareRev"], smart["scsi_revision"])
        self.assertEqual(read["SerialNumber"], smart.get("serial_number", ""))
        self.assertEqual(read["TotalBytes"], smart["user_capacity"]["bytes"])
        self.assertEqual(read["Verdict"], "passed" if smart["smart_status"]["passed"] else "failing")
        slots = {a["AttrName"]: a["AttrRaw"] for a in read["Attributes"]}
        both = {}
        if "temperature" in smart:  # the temperature page, as smartctl -A shows it
            self.assertEqual(read["Temperature"], smart["temperature"]["current"])
            both["Temperature"] = smart["temperature"]["current"]
            if "drive_trip" in smart["temperature"]:
                both["Reference Temperature"] = smart["temperature"]["drive_trip"]
        environment = smart.get("scsi_environmental_reports", {}).get("temperature_1")
        if environment:
            for ours, theirs in (("Environmental Temperature", "current"),
                                 ("Lifetime Maximum Temperature", "lifetime_maximum"),
                                 ("Lifetime Minimum Temperature", "lifetime_minimum"),
                                 ("Maximum Temperature Since Power On", "maximum_since_power_on"),
                                 ("Minimum Temperature Since Power On", "minimum_since_power_on")):
                both[ours] = environment[theirs]
            self.assertEqual((read["TemperatureHigh"], read["TemperatureLow"]),
                             (environment["lifetime_maximum"], environment["lifetime_minimum"]))
        if "scsi_grown_defect_list" in smart:
            both["Grown Defects"] = smart["scsi_grown_defect_list"]
        for ours, theirs in (("Read", "read"), ("Write", "write"), ("Verify", "verify")):
            counters = smart.get("scsi_error_counter_log", {}).get(theirs)
            if counters:
                both[ours + " Errors Corrected"] = counters["total_errors_corrected"]
                both[ours + " Errors Uncorrected"] = counters["total_uncorrected_errors"]
        cycles = smart.get("scsi_start_stop_cycle_counter", {})
        for ours, theirs in (("Specified Start-Stop Cycles",
                              "specified_cycle_count_over_device_lifetime"),
                             ("Accumulated Start-Stop Cycles", "accumulated_start_stop_cycles"),
                             ("Specified Load-Unload Cycles",
                              "specified_load_unload_count_over_device_lifetime"),
                             ("Accumulated Load-Unload Cycles", "accumulated_load_unload_cycles")):
            if theirs in cycles:
                both[ours] = cycles[theirs]
        self.assertTrue(both, "smartctl reports no field of the log pages")
        self.assertEqual({name: slots.get(name) for name in both}, both)
        self.assertEqual(bad_attributes(read), [])  # a healthy disk raises nothing

    def test_through_the_helper_and_a_recording_the_read_is_the_same(self):
        direct = self.read("sas-read")
        for name in ("sas-helper-read", "sas-record", "sas-decode"):
            with self.subTest(section=name):
                self.assertEqual(self.read(name), direct)
        self.assertIn("helper exit 0\n", section("sas-helper-read")[2])

    def test_its_logs_are_its_self_test_results_as_smartctl_has_them(self):
        code, out, err = section("sas-logs")
        logs = json.loads(out)
        self.assertEqual((logs["Kind"], logs["ErrorText"]), ("scsi", ""))
        theirs = sorted(k for k in self.smart if k.startswith("scsi_self_test_"))
        ours = logs.get("SelfTests", {}).get("Entries", [])
        self.assertEqual(len(ours), len(theirs))
        if not theirs:
            self.assertEqual(logs["SelfTestsMissing"], "This disk keeps no self-test results")
        for entry, key in zip(ours, theirs):
            self.assertEqual(entry["TypeText"], self.smart[key]["code"]["string"])
        self.assertEqual(code, 0 if theirs else 1, err)  # 1: the disk keeps no log
        helper = section("sas-helper-logs")
        self.assertEqual((helper[0], json.loads(helper[1])), (code, logs), helper[2])

    def test_not_asked_its_power_mode_and_in_the_metrics(self):
        code, out, _ = section("sas-power")
        answer = json.loads(out)
        self.assertEqual((code, answer["PowerMode"], answer["Commands"]), (1, "unknown", []))
        code, out, err = section("sas-metrics")
        self.assertEqual(code, 0, err)
        samples = {(sample.name, tuple(sorted(sample.labels.items()))): sample.value
                   for family in text_string_to_metric_families(out)
                   for sample in family.samples}
        disk = "/dev/" + self.name

        def of(name):
            return [(dict(labels), value) for (n, labels), value in samples.items()
                    if n == name and dict(labels).get("disk") == disk]

        self.assertEqual([v for _, v in of("tovalin_read_success")], [1])
        self.assertEqual([labels["type"] for labels, _ in of("tovalin_drive_info")], ["scsi"])
        self.assertEqual([v for _, v in of("tovalin_temperature_celsius")],
                         [self.read("sas-read")["Temperature"]])
        self.assertEqual([v for _, v in of("tovalin_failing_attributes")], [0])


class MonitorInventory(unittest.TestCase):
    """The monitor's start-up, first poll and health check on the guest's drives."""

    def inventory(self, name):
        code, out, err = section(name)
        self.assertEqual(code, 0, err)
        return json.loads(out)

    def test_every_drive_gets_its_row_with_what_its_read_gives(self):
        listed = [d for d in json.loads(section("list")[1]) if d["Model"]]
        inventory = self.inventory("inventory")
        self.assertEqual(inventory["DriveNames"],
                         [d["Model"] for d in json.loads(section("list")[1])])
        for step in ("Detected", "Restarted", "Polled", "Checked"):
            rows = inventory[step]
            with self.subTest(step=step):
                self.assertEqual([r["DriveNumber"] for r in rows],
                                 [d["DriveNumber"] for d in listed])
                for row, drive in zip(rows, listed):
                    read = json.loads(section(f"read-{drive['DriveNumber']}")[1])
                    self.assertEqual(row["Model"], drive["Model"])
                    self.assertEqual(row["Capacity"], drive["Capacity"] + " GB")
                    self.assertEqual(row["Temp"], str(read["Temperature"]))
                    expected = ("" if not read["Attributes"] else
                                "Warning" if bad_attributes(read) else "OK")
                    self.assertEqual(row["Status"], expected, row)
                    self.assertEqual(row["Watched"], step != "Detected")
        self.assertTrue(inventory["PollFinished"])
        self.assertTrue(inventory["HealthCheckFinished"])
        self.assertEqual(inventory["Dialogs"], [])
        self.assertEqual(inventory["Helper"], [])

    def test_each_drive_with_a_bad_attribute_raises_its_own_pop_ups(self):
        # With the default actions every attribute in a bad state pops up, under its drive's
        # model, with its drive number where two drives share the model (the NVMe twins); the
        # emulated ATA disks report their airflow temperature near its threshold.
        listed = json.loads(section("list")[1])
        models = [d["Model"] for d in listed]
        expected = []
        for drive in listed:
            read = json.loads(section(f"read-{drive['DriveNumber']}")[1])
            label = drive["Model"]
            if models.count(label) > 1:
                label += f" (drive {drive['DriveNumber']})"
            expected += [[label, name + " waring"] for name in bad_attributes(read)]
        warned = [label for label, text in expected if text == "Critical Warning waring"]
        self.assertEqual(len(warned), 1)
        self.assertRegex(warned[0], r"^QEMU NVMe Ctrl \(drive [01]\)$")
        self.assertEqual(self.inventory("inventory")["Desktop"], expected)

    def test_through_the_helper_the_monitor_sees_the_same(self):
        root = self.inventory("inventory")
        user = self.inventory("user-inventory")
        for key in ("DriveNames", "Detected", "Restarted", "Polled", "Checked", "Desktop",
                    "Dialogs", "Helper"):
            self.assertEqual(user[key], root[key], key)


class Metrics(unittest.TestCase):
    """`tovalin-smart metrics` over the guest's disks against smartctl's reads of them."""

    @classmethod
    def setUpClass(cls):
        code, out, err = section("metrics")
        if code != 0:
            raise AssertionError(err)
        cls.samples = {}
        for family in text_string_to_metric_families(out):
            for sample in family.samples:
                cls.samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value

    def value(self, name, **labels):
        found = [v for (n, l), v in self.samples.items()
                 if n == name and all(dict(l).get(k) == x for k, x in labels.items())]
        self.assertEqual(len(found), 1, f"{name} {labels}")
        return found[0]

    def info_of(self, name, disk):
        return [dict(l) for (n, l) in self.samples if n == name and dict(l)["disk"] == disk]

    def info(self, name, disk):
        found = self.info_of(name, disk)
        self.assertEqual(len(found), 1, f"{name} {disk}")
        return found[0]

    def test_disks_are_named_as_smartctl_scan_names_them(self):
        # As the smartmon script labels its series: an NVMe drive by its controller.
        scanned = {line.split()[0] for line in section("smartctl-scan")[1].splitlines()
                   if line.startswith("/dev/")}
        labelled = {dict(l)["disk"] for (n, l) in self.samples if n == "tovalin_read_success"}
        self.assertEqual(labelled, scanned)

    def test_every_readable_disk_agrees_with_smartctl(self):
        for drive in json.loads(section("list")[1]):
            number, path = drive["DriveNumber"], drive["DevicePath"]
            kind = guest.kind_of(disk_at(path))
            if kind not in ("ata", "nvme"):
                continue
            disk = re.sub(r"n\d+$", "", path) if kind == "nvme" else path
            with self.subTest(disk=disk):
                smart = json.loads(section("smartctl-" + path[len("/dev/"):])[1])
                read = json.loads(section(f"read-{number}")[1])
                info = self.info("smartmon_device_info", disk)
                self.assertEqual((info["device_model"], info["serial_number"],
                                  info["firmware_version"]),
                                 (smart["model_name"], smart["serial_number"],
                                  smart["firmware_version"]))
                self.assertEqual(self.value("smartmon_device_smart_healthy", disk=disk),
                                 smart["smart_status"]["passed"])
                self.assertEqual(self.value("tovalin_read_success", disk=disk), 1)
                self.assertEqual(self.value("tovalin_drive_asleep", disk=disk), 0)
                # A temperature only where the drive reports one: attribute 194 or NVMe's.
                if kind == "nvme" or 194 in [a["AttrId"] for a in read["Attributes"]]:
                    self.assertEqual(self.value("tovalin_temperature_celsius", disk=disk),
                                     read["Temperature"])
                else:
                    self.assertFalse(self.info_of("tovalin_temperature_celsius", disk))
                self.assertEqual(self.value("tovalin_failing_attributes", disk=disk),
                                 read["FailingCount"])
                if kind == "nvme":
                    for name, theirs in (("temperature_celsius", smart["temperature"]["current"]),
                                         ("power_on_hours", smart["power_on_time"]["hours"]),
                                         ("power_cycle_count", smart["power_cycle_count"])):
                        self.assertEqual(self.value(f"smartmon_{name}_raw_value", disk=disk),
                                         theirs, name)
                    continue
                self.assertEqual(self.value("smartmon_device_smart_available", disk=disk),
                                 smart["smart_support"]["available"])
                self.assertEqual(self.value("smartmon_device_smart_enabled", disk=disk),
                                 smart["smart_support"]["enabled"])
                for row in smart["ata_smart_attributes"]["table"]:
                    name = row["name"].lower().replace("-", "_")
                    ident = str(row["id"])
                    if not SMARTMON_ATTRIBUTES.search(name):
                        continue  # an attribute the smartmon script does not export
                    for suffix, theirs in (("value", row["value"]), ("worst", row["worst"]),
                                           ("threshold", row["thresh"]),
                                           ("raw_value", int(row["raw"]["string"].split()[0]))):
                        self.assertEqual(
                            self.value(f"smartmon_{name}_{suffix}", disk=disk, smart_id=ident),
                            theirs, f"{name} {suffix}")

    def test_a_scsi_disk_without_log_pages_is_read_with_no_attribute(self):
        disk = next(d["DevicePath"] for d in json.loads(section("list")[1])
                    if guest.kind_of(disk_at(d["DevicePath"])) == "scsi")
        self.assertEqual(self.value("tovalin_read_success", disk=disk), 1)
        self.assertEqual(self.info("tovalin_drive_info", disk)["type"], "scsi")
        self.assertFalse(self.info_of("tovalin_temperature_celsius", disk))
        self.assertFalse([n for (n, l) in self.samples
                          if dict(l).get("disk") == disk and n.startswith("tovalin_attribute")])


class SleepingDrives(unittest.TestCase):
    """CHECK POWER MODE on the emulated disks, which always answer "active or idle" (FFh)."""

    def test_ata_disks_tell_their_mode_as_smartctl_reads_it(self):
        for number in numbers("ata"):
            with self.subTest(drive=number):
                code, out, err = section(f"power-{number}")
                self.assertEqual(code, 0, err)
                self.assertEqual(json.loads(out),
                                 {"DriveNumber": number, "PowerMode": "active or idle",
                                  "Count": 255, "ErrorText": "", "Commands": ["E5"]})
                device = json.loads(section("list")[1])[number]["DevicePath"][len("/dev/"):]
                self.assertRegex(section("smartctl-power-" + device)[1],
                                 r"Power mode is:\s+ACTIVE or IDLE")

    def test_other_drives_cannot_tell_and_nvme_and_scsi_drives_are_not_asked(self):
        for kind, commands in (("scsi", []), ("nvme", [])):
            for number in numbers(kind):
                with self.subTest(drive=number):
                    code, out, _ = section(f"power-{number}")
                    answer = json.loads(out)
                    self.assertEqual((code, answer["PowerMode"], answer["Commands"]),
                                     (1, "unknown", commands))
                    self.assertNotEqual(answer["ErrorText"], "")

    def test_through_the_helper_the_answers_are_the_same(self):
        for number in range(len(json.loads(section("list")[1]))):
            with self.subTest(drive=number):
                direct = section(f"power-{number}")
                code, out, err = section(f"helper-power-{number}")
                self.assertEqual((code, json.loads(out)), (direct[0], json.loads(direct[1])), err)

    def test_the_poll_and_the_health_check_ask_first_and_read_an_awake_drive(self):
        read = ["EC", "B0/D0", "B0/D1", "B0/DA"]  # S.M.A.R.T. is on: no SMART ENABLE OPERATIONS
        asking = json.loads(section("inventory")[1])
        waking = json.loads(section("inventory-awake")[1])  # "Don't wake sleeping drives" off
        helped = json.loads(section("user-inventory")[1])
        for step in ("PollCommands", "HealthCheckCommands"):
            with self.subTest(step=step):
                for number in numbers("ata"):
                    self.assertEqual(asking[step][str(number)], ["E5"] + read)
                    self.assertEqual(waking[step][str(number)], read)
                for number in numbers("nvme"):
                    self.assertEqual(asking[step][str(number)], [])
                # A SAS/SCSI disk is read with SCSI commands and never asked its power mode.
                scsi = str(numbers("scsi")[0])
                self.assertEqual(asking[step][scsi][0], "inquiry")
                self.assertEqual(asking[step][scsi], waking[step][scsi])
                self.assertEqual(helped[step], asking[step])
        self.assertEqual(waking["Checked"], asking["Checked"])


class IdleDisks(unittest.TestCase):
    """The monitor's poll for a minute with a 20 s idle read interval, as root and as an
    ordinary user through the helper, while someone reads the first rotating ATA disk once
    (dd, 4 KiB, direct) between two of the monitor's idle reads of it. Each poll cycle says
    when it started, the I/O counts the monitor saw in sysfs and the commands each drive was
    sent."""

    RUNS = ("idle", "user-idle")
    READ = ["E5", "EC", "B0/D0", "B0/D1", "B0/DA"]  # CHECK POWER MODE, then the read
    # Poll ticks fall about every 2 s: one this close to an interval's end may see it ended
    # or not, so either is right there.
    MARGIN = 0.5

    def run_of(self, name):
        code, out, err = section(name)
        self.assertEqual(code, 0, err)
        probe = json.loads(out)
        self.assertEqual((probe["Dialogs"], probe["Helper"]), ([], []), name)
        run = probe["IdleRun"]
        self.assertEqual(run["IntervalSeconds"], 20)
        polls = run["Polls"]
        self.assertGreater(polls[-1]["At"] - polls[0]["At"], 2 * run["IntervalSeconds"],
                           "the run spans two idle intervals")
        return run

    def rows(self):
        """The drive numbers the monitor lists (with a model), by kind."""
        listed = json.loads(section("list")[1])
        return {d["DriveNumber"]: guest.kind_of(disk_at(d["DevicePath"])) for d in listed
                if d["Model"]}

    def target(self):
        name = section("idle-target")[1].strip()
        return next(d["DriveNumber"] for d in json.loads(section("list")[1])
                    if d["DevicePath"] == "/dev/" + name)

    def check_reads(self, run, number):
        """Walks the polls of one rotating disk as the idle rule goes: it must be read at its
        first poll, at the first poll after its I/O count moved and at the first poll an
        interval after its last read, and must be sent nothing at any other poll. Returns the
        polls that read it."""
        interval = run["IntervalSeconds"]
        last_at = last_io = None
        reads = []
        for k, poll in enumerate(run["Polls"]):
            at, io, commands = poll["At"], poll["Io"][str(number)], poll["Commands"][str(number)]
            self.assertIsNotNone(io, "the kernel counts the disk's I/O")
            if last_at is None or io != last_io or at - last_at >= interval + self.MARGIN:
                must = True
            elif at - last_at < interval - self.MARGIN:
                must = False
            else:
                must = None
            where = f"poll {k} at {at:.1f} s, last read at {last_at}"
            if must is False:
                self.assertEqual(commands, [], where)
            elif must:
                self.assertNotEqual(commands, [], where)
            if commands:
                last_at, last_io = at, io
                reads.append(k)
        return reads

    def test_the_kernel_tells_which_disks_rotate(self):
        for name in self.RUNS:
            rotation = self.run_of(name)["Rotation"]
            for number, kind in self.rows().items():
                disk = disk_at(json.loads(section("list")[1])[number]["DevicePath"])
                with self.subTest(run=name, drive=number):
                    expected = ("non-rotating" if kind == "nvme" or disk.get("rotation_rate") == 1
                                else "rotating")
                    self.assertEqual(rotation[str(number)], expected)

    def test_a_non_rotating_disk_is_read_at_every_poll(self):
        for name in self.RUNS:
            run = self.run_of(name)
            for number in numbers("ata"):
                if run["Rotation"][str(number)] != "non-rotating":
                    continue
                with self.subTest(run=name, drive=number):
                    self.assertEqual([p["Commands"][str(number)] for p in run["Polls"]],
                                     [self.READ] * len(run["Polls"]))

    def test_an_idle_rotating_disk_is_sent_nothing_between_interval_ends(self):
        target = self.target()
        for name in self.RUNS:
            run = self.run_of(name)
            for number, kind in self.rows().items():
                if run["Rotation"][str(number)] != "rotating":
                    continue
                with self.subTest(run=name, drive=number):
                    counts = {p["Io"][str(number)] for p in run["Polls"]}
                    # The monitor's own commands are not counted: only the dd moves a count.
                    self.assertEqual(len(counts), 2 if number == target else 1, counts)
                    reads = self.check_reads(run, number)
                    if number != target:
                        # The first poll and the end of each of the two intervals, no more.
                        self.assertEqual(len(reads), 3, reads)
                    if kind == "ata":
                        for k in reads:
                            self.assertEqual(run["Polls"][k]["Commands"][str(number)], self.READ)

    def test_a_used_disk_is_read_at_the_next_poll(self):
        number = str(self.target())
        for name in self.RUNS:
            with self.subTest(run=name):
                run = self.run_of(name)
                polls = run["Polls"]
                moved = next(k for k in range(1, len(polls))
                             if polls[k]["Io"][number] != polls[k - 1]["Io"][number])
                # The count had not moved at the poll before: the dd came between the two.
                self.assertEqual(polls[moved]["Commands"][number], self.READ)
                before = [k for k in range(moved) if polls[k]["Commands"][number]]
                since = polls[moved]["At"] - polls[before[-1]]["At"]
                self.assertLess(since, run["IntervalSeconds"] - self.MARGIN,
                                "read because it was used, not because the interval ended")
                self.assertEqual(polls[moved + 1]["Commands"][number], [],
                                 "then left alone again")


if __name__ == "__main__":
    TOOL, HELPER, PROBE, WORK = sys.argv[1:5]
    unittest.main(argv=sys.argv[:1], verbosity=2)
