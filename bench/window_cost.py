#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real `tovalin --replay` of two recorded drives under Xvfb (openbox, trayer): time from
the start to the window shown, CPU over SECONDS with the window shown and with it hidden in
the tray, and peak resident memory.

Usage: window_cost.py TOVALIN FIXTURES [SECONDS]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "ui"))
from xsession import Session, wait_for_window, x  # noqa: E402


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def peak_memory_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def main():
    tovalin, fixtures = (os.path.abspath(argument) for argument in sys.argv[1:3])
    seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    drives = [os.path.join(fixtures, name) for name in
              ("WDC_WD5000AAKS--00TMA0-12.01C01", "WDC_WD20EARS-00MVWB0")]
    command = [tovalin] + [part for drive in drives for part in ("--replay", drive)]
    with Session() as session:
        first = session.start(command)  # writes the drives' keys: both watched from now on
        wait_for_window(session.env)
        first.terminate()
        first.wait(timeout=30)

        program = session.start(command)
        window, shown_after = wait_for_window(session.env)
        time.sleep(3)  # start-up's reads and the first polls
        before = cpu_seconds(program.pid)
        time.sleep(seconds)
        shown = cpu_seconds(program.pid) - before
        x(session.env, "xdotool", "windowminimize", "--sync", window, check_status=False)
        time.sleep(2)
        before = cpu_seconds(program.pid)
        time.sleep(seconds)
        hidden = cpu_seconds(program.pid) - before
        print(f"window shown {shown_after:.2f} s after the start; CPU over {seconds} s: "
              f"shown {shown:.2f} s ({100 * shown / seconds:.2f} % of a core), hidden "
              f"{hidden:.2f} s ({100 * hidden / seconds:.2f} %); peak resident memory "
              f"{peak_memory_kib(program.pid) / 1024:.1f} MiB")


if __name__ == "__main__":
    main()
