#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Builds the Debian package from a built tree with cpack and checks it as Debian would:
every installed file is in it, the desktop entry and the AppStream metainfo validate, the
programs are hardened, lintian finds no error, and an install and a purge into a scratch root
enable the metrics timer and then leave no link behind.

Usage: test_package.py BUILD_DIR
"""

import glob
import os
import subprocess
import sys
import tempfile
from xml.etree import ElementTree

EXPECTED = [
    "./usr/bin/tovalin",
    "./usr/bin/tovalin-smart",
    "./usr/libexec/tovalin/tovalin-helper",
    "./usr/share/polkit-1/actions/org.tovalin.helper.policy",
    "./usr/share/applications/org.tovalin.Tovalin.desktop",
    "./usr/share/metainfo/org.tovalin.Tovalin.metainfo.xml",
    "./usr/share/icons/hicolor/scalable/apps/org.tovalin.Tovalin.svg",
    "./usr/share/icons/hicolor/16x16/apps/org.tovalin.Tovalin.png",
    "./usr/share/icons/hicolor/48x48/apps/org.tovalin.Tovalin.png",
    "./usr/share/icons/hicolor/256x256/apps/org.tovalin.Tovalin.png",
    "./usr/share/man/man1/tovalin.1.gz",
    "./usr/share/man/man1/tovalin-smart.1.gz",
    "./usr/share/doc/tovalin/copyright",
    "./usr/share/doc/tovalin/changelog.gz",
    "./usr/lib/systemd/system/tovalin-metrics.service",
    "./usr/lib/systemd/system/tovalin-metrics.timer",
    "./usr/share/tovalin/prometheus/tovalin.rules.yml",
]
METRICS_COMMAND = "/usr/bin/tovalin-smart metrics --textfile /var/lib/prometheus/node-exporter"

failures = []


def check(condition, what, detail=""):
    print(("ok   " if condition else "FAIL ") + what)
    if not condition:
        failures.append(what)
        if detail:
            print(detail)


def run(*command):
    return subprocess.run(list(command), capture_output=True, text=True, timeout=600)


def main():
    build = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as out:
        made = run("cpack", "-G", "DEB", "-B", out, "--config",
                   os.path.join(build, "CPackConfig.cmake"))
        packages = glob.glob(os.path.join(out, "tovalin_*_amd64.deb"))
        check(made.returncode == 0 and len(packages) == 1, "cpack builds tovalin_<version>_amd64.deb",
              made.stdout + made.stderr)
        if not packages:
            return
        package = packages[0]

        listing = run("dpkg-deb", "-c", package).stdout
        files = {line.split()[-1] for line in listing.splitlines() if line.strip()}
        missing = [path for path in EXPECTED if path not in files]
        check(not missing, "the package holds every installed file", f"missing: {missing}")

        control = run("dpkg-deb", "-f", package, "Depends").stdout
        for library in ("libqt6widgets6", "libcurl4", "libsqlite3-0", "libudev1",
                        "qt6-qpa-plugins"):
            check(library in control, f"it depends on {library}", control)

        root = os.path.join(out, "root")
        run("dpkg-deb", "-x", package, root)
        desktop = run("desktop-file-validate",
                      os.path.join(root, "usr/share/applications/org.tovalin.Tovalin.desktop"))
        check(desktop.returncode == 0 and not desktop.stdout.strip(),
              "desktop-file-validate passes", desktop.stdout + desktop.stderr)
        metainfo = run("appstreamcli", "validate", "--no-net",
                       os.path.join(root, "usr/share/metainfo/org.tovalin.Tovalin.metainfo.xml"))
        check(metainfo.returncode == 0, "appstreamcli validate passes",
              metainfo.stdout + metainfo.stderr)
        policy = ElementTree.parse(
            os.path.join(root, "usr/share/polkit-1/actions/org.tovalin.helper.policy"))
        # pkexec takes the first action whose path matches and whose argv1, when it names one,
        # matches too: an action without argv1 would answer for the self-test mode as well.
        actions = {}
        for action in policy.findall("action"):
            notes = {note.get("key"): note.text for note in action.findall("annotate")}
            defaults = {child.tag: child.text for child in action.find("defaults")}
            actions[action.get("id")] = (notes, defaults)
        check(all(notes.get("org.freedesktop.policykit.exec.path") ==
                  "/usr/libexec/tovalin/tovalin-helper" and
                  notes.get("org.freedesktop.policykit.exec.argv1") for notes, _ in
                  actions.values()),
              "every polkit action names the installed helper and its mode", str(actions))
        check({name: (notes.get("org.freedesktop.policykit.exec.argv1"), defaults)
               for name, (notes, defaults) in actions.items()} ==
              {"org.tovalin.helper": ("read", {"allow_any": "auth_admin",
                                               "allow_inactive": "auth_admin",
                                               "allow_active": "yes"}),
               "org.tovalin.helper.self-test": ("self-test", {"allow_any": "auth_admin",
                                                              "allow_inactive": "auth_admin",
                                                              "allow_active": "auth_admin_keep"})},
              "the active user reads without a password; a self-test needs an admin, once",
              str(actions))

        check_metrics_units(root)
        if hardened(build):
            check_hardening(root)
        else:
            print("skip hardening-check: a sanitizer build, made without the hardening flags")
        check_install_and_purge(package, out)

        lint = run("lintian", "--fail-on", "error", package)
        errors = [line for line in lint.stdout.splitlines() if line.startswith("E:")]
        check(lint.returncode == 0 and not errors, "lintian reports no error",
              lint.stdout + lint.stderr)


def hardened(build):
    """Whether the build was made with the hardening flags (the sanitizer presets turn them off:
    their runtime replaces the fortified calls)."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        return "TOVALIN_HARDENING:BOOL=OFF" not in cache.read()


def check_hardening(root):
    """Every program, above all the root helper, built with Debian's hardening flags: PIE, a
    stack protector, fortified calls, read-only relocations bound at start. Control-flow
    protection is not asked for: Debian 12 builds nothing with it, so a program linked against
    its start files and libraries cannot carry the mark, whatever its own objects have."""
    for program in ("usr/bin/tovalin", "usr/bin/tovalin-smart",
                    "usr/libexec/tovalin/tovalin-helper"):
        report = run("hardening-check", "--nocfprotection", os.path.join(root, program))
        check(report.returncode == 0, f"hardening-check passes on {program}",
              report.stdout + report.stderr)


def check_install_and_purge(package, out):
    """dpkg installs the package into a scratch root, running its maintainer scripts outside a
    chroot (with DPKG_ROOT, as Debian's systemd helper supports), then purges it."""
    root = os.path.join(out, "scratch-root")
    admin = os.path.join(root, "var/lib/dpkg")
    for folder in ("info", "updates", "triggers"):
        os.makedirs(os.path.join(admin, folder))
    for name in ("status", "available"):
        open(os.path.join(admin, name), "w").close()
    dpkg = ["dpkg", "--root=" + root, "--force-script-chrootless", "--force-depends",
            "--force-not-root", "--log=/dev/null"]
    installed = run(*dpkg, "--install", package)
    check(installed.returncode == 0, "dpkg installs the package", installed.stdout + installed.stderr)
    wants = os.path.join(root, "etc/systemd/system/timers.target.wants/tovalin-metrics.timer")
    check(os.path.islink(wants), "the install enables the metrics timer")
    purged = run(*dpkg, "--purge", "tovalin")
    check(purged.returncode == 0, "dpkg purges the package", purged.stdout + purged.stderr)
    links = [os.path.join(folder, name) for folder, folders, files in os.walk(root)
             for name in files + folders if os.path.islink(os.path.join(folder, name))]
    check(not links, "the purge leaves no link behind", str(links))
    left = [os.path.join(folder, name) for folder, _, files in os.walk(os.path.join(root, "usr"))
            for name in files]
    check(not left, "the purge leaves no file of the package", str(left))


def check_metrics_units(root):
    """The timer and its service as systemd itself reads them, with the service pointed at the
    packaged program (systemd checks that it is there), and its exposure as systemd rates it."""
    units = os.path.join(root, "usr/lib/systemd/system")
    with open(os.path.join(units, "tovalin-metrics.service"), encoding="utf-8") as f:
        service = f.read()
    exec_lines = [line for line in service.splitlines() if line.startswith("ExecStart=")]
    check(exec_lines == ["ExecStart=" + METRICS_COMMAND],
          "the service runs tovalin-smart metrics into node_exporter's textfile folder",
          str(exec_lines))
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "tovalin-metrics.service"), "w", encoding="utf-8") as f:
            f.write(service.replace("ExecStart=/usr/bin/tovalin-smart",
                                    "ExecStart=" + os.path.join(root, "usr/bin/tovalin-smart")))
        with open(os.path.join(units, "tovalin-metrics.timer"), encoding="utf-8") as f:
            timer = f.read()
        with open(os.path.join(folder, "tovalin-metrics.timer"), "w", encoding="utf-8") as f:
            f.write(timer)
        names = [os.path.join(folder, name)
                 for name in ("tovalin-metrics.service", "tovalin-metrics.timer")]
        verify = run("systemd-analyze", "verify", "--man=no", *names)
        check(verify.returncode == 0 and not verify.stdout.strip() and not verify.stderr.strip(),
              "systemd-analyze verify finds nothing wrong with the units",
              verify.stdout + verify.stderr)
        # 0 to 100: ten times the exposure level that systemd prints. A service with root's
        # rights and nothing taken away rates 96.
        security = run("systemd-analyze", "security", "--offline=true", "--threshold=20",
                       names[0])
        check(security.returncode == 0, "systemd rates the service's exposure 2.0 or lower",
              security.stdout + security.stderr)
    check("OnUnitActiveSec=15min" in timer and "WantedBy=timers.target" in timer,
          "the timer runs the service every 15 minutes once enabled", timer)


if __name__ == "__main__":
    main()
    sys.exit(1 if failures else 0)
