# SPDX-License-Identifier: GPL-3.0-or-later
"""Disks attached and detached while the monitor runs: a Debian kernel boots under QEMU with a
SCSI disk on a virtio-scsi controller, first in the drive order, and two ATA disks on an AHCI
controller. Through QEMU's monitor (QMP) the test attaches a second SCSI disk, detaches the
first (each ATA disk's number moves down one), then detaches the second. After each step the
monitor's rows in the guest, bound anew and read by the poll after, must be the whole disks
lsblk lists there, in the drive order, and each ATA disk's row must be bound to its own disk
and show its own read.

Usage: test_guest_hot_plug.py PROBE WORK_DIR"""

import json
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import guest  # noqa: E402

PROBE = WORK = None
DISKS = [
    {"id": "scsi0", "size": "256M", "scsi": True, "vendor": "TOVALIN",
     "product": "FIRST SCSI DISK"},
    {"id": "ahci0", "size": "1G", "bus": "ahci.0", "model": "TOVALIN ATA ONE",
     "serial": "TVH-0001", "ver": "H1"},
    {"id": "ahci1", "size": "1G", "bus": "ahci.1", "model": "TOVALIN ATA TWO",
     "serial": "TVH-0002", "ver": "H2"},
]
ADDED = {"id": "scsi1", "size": "256M", "vendor": "TOVALIN", "product": "ADDED SCSI DISK"}
WHOLE_DISK = re.compile(r"(sd|hd|vd)[a-z]+|nvme[0-9]+n[0-9]+")


def drive_order(name):
    """The drive order of the names this guest has (sd*): shorter names first, then by name."""
    return (len(name), name)


class HotPlug(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        kernel = guest.Kernel(os.path.join(WORK, "cache"))
        cls.run_folder = os.path.join(WORK, "hot-plug")
        cls.guest = guest.RunningGuest(
            kernel, {"tovalin-hot-plug-probe": PROBE, "lsblk": "/usr/bin/lsblk"},
            cls.run_folder, "hotplug", DISKS)
        cls.next_snapshot = 0

    @classmethod
    def tearDownClass(cls):
        cls.guest.stop()
        added = os.path.join(cls.run_folder, ADDED["id"] + ".img")
        if os.path.exists(added):
            os.remove(added)

    def rows_of(self, count):
        """The first of the monitor's next snapshots with `count` rows, and the whole disks
        lsblk listed right after it, in the drive order."""
        while True:
            k = self.next_snapshot
            rows = json.loads(self.guest.wait_for_section(f"rows-{k}")[1])
            listed = json.loads(self.guest.wait_for_section(f"lsblk-{k}")[1])["blockdevices"]
            self.__class__.next_snapshot = k + 1
            disks = sorted((d for d in listed if WHOLE_DISK.fullmatch(d["name"])),
                           key=lambda d: drive_order(d["name"]))
            if len(rows["Rows"]) == count and len(disks) == count:
                return rows, disks

    def check_rows(self, count, serials):
        """The rows are lsblk's disks, in order; the ATA disks' rows (by `serials`, in drive
        order) are bound to their own disks and show their own reads."""
        rows, disks = self.rows_of(count)
        print(f"{count} rows, {rows['AnnouncementToRowsMs']} ms from the announcement to the "
              "rows bound anew", file=sys.stderr)
        self.assertTrue(rows["Listening"])
        self.assertEqual([r["DriveNumber"] for r in rows["Rows"]], list(range(count)))
        self.assertEqual([r["Model"] for r in rows["Rows"]],
                         [(d["model"] or "").strip() for d in disks])
        ata = [(n, r) for n, r in enumerate(rows["Rows"]) if r.get("BoundSerial", "")]
        self.assertEqual([r["BoundSerial"] for _, r in ata], serials)
        for n, row in ata:
            with self.subTest(row=n):
                self.assertEqual(row["BoundDevice"], disks[n]["name"])
                self.assertEqual(row.get("ReadSerial"), row["BoundSerial"])
                self.assertEqual(row.get("ReadDevice"), row["BoundDevice"])
        return rows["Rows"]

    def test_rows_follow_the_disks_as_they_come_and_go(self):
        # The kernel names the ATA disks in the order it finds them, which varies from boot to
        # boot: their order is the first rows' and stays.
        first, _ = self.rows_of(3)
        serials = [r["BoundSerial"] for r in first["Rows"] if r.get("BoundSerial")]
        self.assertEqual(sorted(serials), ["TVH-0001", "TVH-0002"])
        self.__class__.next_snapshot = 0
        before = self.check_rows(3, serials)
        self.assertEqual(before[0]["Model"], "FIRST SCSI DISK")
        numbers = {r["BoundSerial"]: r["DriveNumber"] for r in before if r.get("BoundSerial")}

        image = os.path.join(self.run_folder, ADDED["id"] + ".img")
        with open(image, "wb") as f:
            f.truncate(guest.parse_size(ADDED["size"]))
        self.guest.qmp("blockdev-add", driver="raw", **{"node-name": ADDED["id"]},
                       file={"driver": "file", "filename": image})
        self.guest.qmp("device_add", driver="scsi-hd", id=ADDED["id"], drive=ADDED["id"],
                       bus="scsi.0", vendor=ADDED["vendor"], product=ADDED["product"])
        added = self.check_rows(4, serials)
        self.assertEqual(added[3]["Model"], "ADDED SCSI DISK")

        # The first disk goes: each ATA disk's number moves down one, and its row with it.
        self.guest.qmp("device_del", id="scsi0")
        moved = self.check_rows(3, serials)
        self.assertEqual({r["BoundSerial"]: r["DriveNumber"] for r in moved
                          if r.get("BoundSerial")},
                         {serial: n - 1 for serial, n in numbers.items()})

        self.guest.qmp("device_del", id=ADDED["id"])
        left = self.check_rows(2, serials)
        self.assertEqual(sorted(r["Model"] for r in left), ["TOVALIN ATA ONE", "TOVALIN ATA TWO"])


if __name__ == "__main__":
    PROBE, WORK = sys.argv[1:3]
    started = time.monotonic()
    result = unittest.main(argv=sys.argv[:1], verbosity=2, exit=False).result
    print(f"{time.monotonic() - started:.0f} s", file=sys.stderr)
    sys.exit(0 if result.wasSuccessful() else 1)
