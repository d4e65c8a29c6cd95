# SPDX-License-Identifier: GPL-3.0-or-later
"""What one poll of a drive costs: inside the QEMU guest, the CPU time of 200 reads of one
disk in one tovalin-smart process against 200 runs of `smartctl -A` on the same disk (what a
monitor that shells out to smartctl pays per poll), and the same 200 reads by an ordinary user
through tovalin-helper (the helper's CPU counted too); and one `tovalin-smart metrics` run over
every disk against one `smartctl -A` per disk. A measurement, not a test.

Usage: qemu_poll_cost.py TOOL HELPER WORK_DIR"""

import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "qemu"))
import guest  # noqa: E402


def cpu_seconds(section):
    """user + sys from busybox time's report on standard error."""
    times = {name: int(minutes) * 60 + float(seconds) for name, minutes, seconds in
             re.findall(r"^(real|user|sys)\s+(\d+)m\s*([\d.]+)s", section[2], re.M)}
    return times["user"] + times["sys"], times["real"]


def main():
    tool, helper, work = sys.argv[1:4]
    kernel = guest.Kernel(os.path.join(work, "cache"))
    sections, _ = guest.boot(kernel, {"tovalin-smart": tool, "tovalin-helper": helper},
                             os.path.join(work, "measure"), "measure")
    ours, ours_real = cpu_seconds(sections["tovalin-cpu"])
    theirs, theirs_real = cpu_seconds(sections["smartctl-cpu"])
    helped, helped_real = cpu_seconds(sections["helper-cpu"])
    # One read through a new helper: the cost of starting it, the user's shell and the relay.
    started, _ = cpu_seconds(sections["helper-start-cpu"])
    print(f"200 reads in one tovalin-smart process: {ours:.2f} s CPU ({ours_real:.2f} s wall)")
    print(f"200 reads through tovalin-helper:       {helped:.2f} s CPU ({helped_real:.2f} s wall)")
    print(f"200 runs of smartctl -A:                {theirs:.2f} s CPU ({theirs_real:.2f} s wall)")
    metrics, metrics_real = cpu_seconds(sections["metrics-cpu"])
    every, every_real = cpu_seconds(sections["smartctl-every-disk-cpu"])
    print(f"one metrics run over every disk: {metrics:.2f} s CPU ({metrics_real:.2f} s wall);"
          f" one smartctl -A per disk: {every:.2f} s CPU ({every_real:.2f} s wall)")
    print(f"per poll of one drive: {1000 * ours / 200:.2f} ms against {1000 * theirs / 200:.2f} ms;"
          f" smartctl costs {theirs / max(ours, 1e-9):.0f} times as much")
    print(f"through the helper: {1000 * started:.0f} ms for starting it with one read, then"
          f" {1000 * (helped - started) / 199:.2f} ms per read")


if __name__ == "__main__":
    main()
