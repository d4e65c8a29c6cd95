# SPDX-License-Identifier: GPL-3.0-or-later
"""What the poll sends to a rotating disk nobody uses, and what a poll cycle costs: inside the
QEMU guest, the monitor over the guest's disks for a minute as it was before it could tell idle
disks (no I/O counts: every disk read every 2 s), for a minute with the I/O counts but "Let idle
disks spin down" off, then for two minutes with it on and a 20 s idle read interval. The
commands the idle rotating disk was sent are counted in each run's command log and scaled to an
hour: the first run's as they come, the last's from its steady state (after the first read,
which every start-up makes) and from 20 s to the default interval. CPU per poll cycle is the
monitor process's user + system time over the run (after start-up) divided by its poll cycles,
with the part spent reading the disks' I/O counts beside it.
A measurement, not a test.

Usage: qemu_idle_cost.py TOOL HELPER PROBE WORK_DIR"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "qemu"))
import guest  # noqa: E402

DEFAULT_INTERVAL = 30 * 60  # seconds


def run_of(sections, name):
    code, out, err = sections[name]
    if code != 0:
        raise RuntimeError(f"{name} failed: {err}")
    return json.loads(out)["IdleRun"]


def idle_disk(sections, run):
    """The drive number of the rotating ATA disk nobody uses (the guest's idle target)."""
    name = sections["idle-target"][1].strip()
    # Drive numbers follow the names under /sys/block, which the guest listed.
    names = [n for n in sections["block"][1].split() if n.startswith(("nvme", "sd", "vd"))]
    number = str(names.index(name))
    if run["Rotation"][number] != "rotating":
        raise RuntimeError(f"{name} does not rotate")
    return number


def commands(run, number, since=0):
    return sum(len(p["Commands"][number]) for p in run["Polls"][since:])


def cpu_per_cycle(run):
    cycles = len(run["Polls"])
    return 1000 * run["CpuSeconds"] / cycles, 1000 * run["ActivityCpuSeconds"] / cycles, cycles


def main():
    tool, helper, probe, work = sys.argv[1:5]
    kernel = guest.Kernel(os.path.join(work, "cache"))
    sections, _ = guest.boot(kernel, {"tovalin-smart": tool, "tovalin-helper": helper,
                                      "tovalin-inventory-probe": probe},
                             os.path.join(work, "idle"), "idle")
    before, awake, idle = (run_of(sections, name) for name in ("before", "awake", "idle"))
    number = idle_disk(sections, idle)

    sent = commands(before, number)
    per_hour_before = sent * 3600 / before["Seconds"]
    print(f"before (every disk read every {before['PollSeconds']:g} s): {sent} commands to the"
          f" idle rotating disk in {before['Seconds']} s, {len(before['Polls'])} poll cycles:"
          f" {per_hour_before:,.0f} an hour")

    reads = [k for k, p in enumerate(idle["Polls"]) if p["Commands"][number]]
    steady = idle["Seconds"] - idle["Polls"][reads[0]]["At"]
    later = commands(idle, number, reads[0] + 1)
    interval = idle["IntervalSeconds"]
    per_hour_short = later * 3600 / steady
    per_hour_after = per_hour_short * interval / DEFAULT_INTERVAL
    per_read = len(idle["Polls"][reads[0]]["Commands"][number])
    times = ", ".join(f"{idle['Polls'][k]['At']:.1f}" for k in reads)
    print(f"after ({interval} s idle read interval): reads at {times} s of {idle['Seconds']} s,"
          f" {per_read} commands each; {later} commands in the {steady:.1f} s after the first"
          f" read: {per_hour_short:,.0f} an hour at {interval} s, {per_hour_after:.1f} an hour"
          f" scaled to the default {DEFAULT_INTERVAL // 60} minutes"
          f" ({per_hour_after / per_read:.1f} reads)")

    for name, run in (("before (no I/O counts)", before),
                      ("with the I/O counts, idle disks kept awake", awake),
                      ("after (idle disks left alone)", idle)):
        total, sampling, cycles = cpu_per_cycle(run)
        print(f"CPU per poll cycle {name}: {total:.2f} ms over {cycles} cycles"
              f" (reading the I/O counts: {sampling:.3f} ms); skipped ticks"
              f" {run['SkippedTicks']}")


if __name__ == "__main__":
    main()
