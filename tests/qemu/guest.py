# SPDX-License-Identifier: GPL-3.0-or-later
"""A Debian kernel under QEMU software emulation with emulated disks, running
tovalin-smart and smartctl inside. The kernel package is downloaded with apt-get and only
unpacked, never installed; everything is cached under the work folder."""

import base64
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODULES = ["ahci", "ata_piix", "ata_generic", "sd_mod", "virtio_pci", "virtio_blk", "virtio_scsi",
           "nvme"]
# Loaded by guest-init.sh only after everything else has run: scsi_debug's disk, a SAS disk
# with log pages, then comes after every other sd disk and moves no drive number used before.
LATER_MODULES = ["scsi_debug"]
BUSYBOX = "/bin/busybox"
SMARTCTL = "/usr/sbin/smartctl"

# The disks of the guest: three on one AHCI controller (the third says it does not rotate, as
# a solid state disk does; the others say nothing, so the kernel counts them as rotating), one
# on the PIIX IDE controller, a SCSI disk that does not pass ATA commands through, one virtio
# disk and two NVMe controllers with one namespace each, the second reporting a critical
# warning (bit 2: reliability degraded). Sizes are sparse files, so they cost no space. Drive
# numbers follow the kernel names: nvme0n1, nvme1n1, sda, sdb, sdc, sdd, sde, vda.
DISKS = [
    {"id": "ahci0", "size": "2G", "bus": "ahci.0", "model": "TOVALIN AHCI FIRST DISK",
     "serial": "TVA-0001", "ver": "FW1.01"},
    {"id": "ahci1", "size": "3G", "bus": "ahci.1", "model": "Tovalin Second AHCI Disk 2",
     "serial": "TVA-0002-LONGSERIAL", "ver": "2.02b"},
    {"id": "ahci2", "size": "1G", "bus": "ahci.2", "model": "TOVALIN SOLID STATE DISK",
     "serial": "TVS-0003", "ver": "S3", "rotation_rate": 1},
    {"id": "ide0", "size": "1100M", "bus": "ide.0", "model": "TOVALIN PATA DISK",
     "serial": "TVI-77", "ver": "P1"},
    {"id": "scsi0", "size": "768M", "scsi": True, "vendor": "TOVALIN",
     "product": "NOSAT SCSI DISK"},
    {"id": "virtio0", "size": "1G", "virtio": True},
    {"id": "nvme0", "size": "1536M", "nvme": True, "serial": "TVN-0001"},
    {"id": "nvme1", "size": "512M", "nvme": True, "serial": "TVN-0002-WARN",
     "critical_warning": 4},
]


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def as_root(args):
    return args if os.geteuid() == 0 else ["sudo"] + args


class Kernel:
    """vmlinuz and the modules the guest needs, from Debian's current kernel package."""

    def __init__(self, cache):
        self.cache = cache = os.path.abspath(cache)
        os.makedirs(cache, exist_ok=True)
        package = self._package()
        self.root = os.path.join(cache, package)
        if not os.path.isdir(self.root):
            self._unpack(package)
        self.version = package[len("linux-image-"):]
        self.vmlinuz = os.path.join(self.root, "boot", "vmlinuz-" + self.version)
        self.modules = self._module_files(MODULES)
        # A kernel without scsi_debug leaves the guest's SAS disk out; the tests of it then say so.
        self.later_modules = [m for m in self._module_files(LATER_MODULES, required=False)
                              if m not in self.modules]

    def _package(self):
        for attempt in range(2):
            out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                                 capture_output=True, text=True).stdout
            found = re.search(r"Depends: (linux-image-[0-9][^\s]*-amd64)", out)
            if found:
                return found.group(1)
            if attempt == 0:
                subprocess.run(as_root(["apt-get", "update", "-qq"]), check=True)
        raise RuntimeError("apt-cache knows no linux-image-amd64 package")

    def _unpack(self, package):
        download = tempfile.mkdtemp(dir=self.cache)
        try:
            run(["apt-get", "download", package], cwd=download)
            deb = [f for f in os.listdir(download) if f.endswith(".deb")][0]
            staging = self.root + ".partial"
            shutil.rmtree(staging, ignore_errors=True)
            run(["dpkg-deb", "-x", os.path.join(download, deb), staging])
            # Merged-/usr packages keep their modules under usr/lib.
            usr_modules = os.path.join(staging, "usr", "lib", "modules")
            if os.path.isdir(usr_modules) and not os.path.isdir(os.path.join(staging, "lib")):
                os.makedirs(os.path.join(staging, "lib"))
                os.rename(usr_modules, os.path.join(staging, "lib", "modules"))
            version = package[len("linux-image-"):]
            run(["depmod", "-b", staging, version])
            os.rename(staging, self.root)
        finally:
            shutil.rmtree(download, ignore_errors=True)

    def _module_files(self, names, required=True):
        out = subprocess.run(
            ["modprobe", "-a", "-d", self.root, "-S", self.version, "--show-depends"] + names,
            capture_output=True, text=True)
        files = []
        for line in out.stdout.splitlines():
            if line.startswith("insmod "):
                path = line.split()[1]
                if path not in files:
                    files.append(path)
        if not files and required:
            raise RuntimeError("no modules found for the guest: " + out.stderr)
        return files


def libraries_of(binary):
    """The shared libraries a binary loads, the dynamic loader included."""
    out = run(["ldd", binary]).stdout
    libraries = []
    for line in out.splitlines():
        found = re.search(r"(/\S+)", line.split("=>")[-1])
        if found and os.path.exists(found.group(1)):
            libraries.append(found.group(1))
    return libraries


def build_initramfs(kernel, programs, target):
    root = tempfile.mkdtemp(prefix="tovalin-initramfs-")
    try:
        os.chmod(root, 0o755)  # the guest's / : the ordinary user must get through it
        for folder in ("bin", "usr/bin", "usr/sbin", "modules", "proc", "sys", "dev", "tmp",
                       "etc"):
            os.makedirs(os.path.join(root, folder), mode=0o755, exist_ok=True)
        os.chmod(os.path.join(root, "tmp"), 0o1777)
        shutil.copy(BUSYBOX, os.path.join(root, "bin", "busybox"))
        shutil.copy(os.path.join(HERE, "guest-init.sh"), os.path.join(root, "init"))
        os.chmod(os.path.join(root, "init"), 0o755)
        binaries = [SMARTCTL]
        for name, source in programs.items():
            # The helper where the package installs it, so the others find it as installed.
            folder = "usr/libexec/tovalin" if name == "tovalin-helper" else "usr/bin"
            os.makedirs(os.path.join(root, folder), mode=0o755, exist_ok=True)
            shutil.copy(source, os.path.join(root, folder, name))
            binaries.append(source)
        shutil.copy(SMARTCTL, os.path.join(root, "usr", "sbin", "smartctl"))
        # An ordinary user's reads through the helper, which root serves (see with-helper.sh).
        for script in ("with-helper", "fifo-launcher"):
            shutil.copy(os.path.join(HERE, script + ".sh"), os.path.join(root, "usr", "bin", script))
            os.chmod(os.path.join(root, "usr", "bin", script), 0o755)
        for library in set(sum((libraries_of(b) for b in binaries), [])):
            destination = os.path.join(root, library.lstrip("/"))
            os.makedirs(os.path.dirname(destination), exist_ok=True)
            shutil.copy(library, destination)
        with open(os.path.join(root, "etc", "passwd"), "w") as f:
            f.write("root:x:0:0:root:/:/bin/sh\nuser:x:1000:1000:user:/tmp:/bin/sh\n")
        for modules, order_file in ((kernel.modules, "order"), (kernel.later_modules, "later")):
            order = []
            for module in modules:
                name = os.path.basename(module)
                if name.endswith(".xz"):
                    name = name[:-3]
                    with open(os.path.join(root, "modules", name), "wb") as out:
                        subprocess.run(["xz", "-dc", module], stdout=out, check=True)
                else:
                    shutil.copy(module, os.path.join(root, "modules", name))
                order.append(name)
            with open(os.path.join(root, "modules", order_file), "w") as f:
                f.write("".join(name + "\n" for name in order))
        files = subprocess.run(["find", "."], cwd=root, capture_output=True, check=True).stdout
        archive = subprocess.run(["cpio", "-o", "-H", "newc", "--quiet"], cwd=root,
                                 input=files, capture_output=True, check=True).stdout
        with open(target, "wb") as f:
            f.write(subprocess.run(["gzip", "-1"], input=archive, capture_output=True,
                                   check=True).stdout)
    finally:
        shutil.rmtree(root)


def kind_of(disk):
    """The disk's kind: nvme, virtio, scsi or ata."""
    return next((kind for kind in ("nvme", "virtio", "scsi") if disk.get(kind)), "ata")


def qemu_disk_args(folder, disks=None):
    args = ["-device", "ahci,id=ahci", "-device", "virtio-scsi-pci,id=scsi"]
    for number, disk in enumerate(DISKS if disks is None else disks):
        image = os.path.join(folder, disk["id"] + ".img")
        with open(image, "wb") as f:
            f.truncate(parse_size(disk["size"]))
        args += ["-drive", f"if=none,id=d{number},file={image},format=raw"]
        if disk.get("virtio"):
            args += ["-device", f"virtio-blk-pci,drive=d{number}"]
        elif disk.get("scsi"):
            args += ["-device", f"scsi-hd,id={disk['id']},drive=d{number},bus=scsi.0,"
                                f"vendor={disk['vendor']},product={disk['product']}"]
        elif disk.get("nvme"):
            device = f"nvme,drive=d{number},serial={disk['serial']}"
            if "critical_warning" in disk:
                device += f",smart_critical_warning={disk['critical_warning']}"
            args += ["-device", device]
        else:
            device = (f"ide-hd,drive=d{number},bus={disk['bus']},model={disk['model']},"
                      f"serial={disk['serial']},ver={disk['ver']}")
            if "rotation_rate" in disk:
                device += f",rotation_rate={disk['rotation_rate']}"
            args += ["-device", device]
    return args


def parse_size(text):
    units = {"M": 1 << 20, "G": 1 << 30}
    return int(text[:-1]) * units[text[-1]]


def parse_sections(text):
    """{name: (exit code, stdout, stderr)} from what the guest wrote."""
    sections = {}
    pattern = re.compile(r"^@@@BEGIN (\S+) (\d+)\n(.*?)^@@@STDERR\n(.*?)^@@@END \1$",
                         re.S | re.M)
    for found in pattern.finditer(text.replace("\r", "")):
        sections[found.group(1)] = (int(found.group(2)), found.group(3), found.group(4))
    return sections


def decode_file(section):
    return base64.b64decode(section[1])


def boot(kernel, programs, work, mode, timeout=600):
    """Boots the guest once with `programs` ({name in the guest: file}) and returns its
    sections and the console text."""
    os.makedirs(work, exist_ok=True)
    initrd = os.path.join(work, "initrd.gz")
    build_initramfs(kernel, programs, initrd)
    console = os.path.join(work, "console.log")
    results = os.path.join(work, "results.txt")
    for path in (console, results):
        if os.path.exists(path):
            os.remove(path)
    args = ["qemu-system-x86_64", "-m", "1024", "-smp", "1", "-display", "none", "-vga", "none",
            "-no-reboot", "-nic", "none", "-monitor", "none",
            "-serial", f"file:{console}", "-serial", f"file:{results}",
            "-kernel", kernel.vmlinuz, "-initrd", initrd,
            "-append", f"console=ttyS0 panic=-1 quiet tovalin_mode={mode} "
                       f"tovalin_disks={len(DISKS)}"]
    args += qemu_disk_args(work)
    subprocess.run(args, check=True, timeout=timeout, stdin=subprocess.DEVNULL,
                   capture_output=True)
    with open(results, encoding="utf-8", errors="replace") as f:
        text = f.read()
    with open(console, encoding="utf-8", errors="replace") as f:
        console_text = f.read()
    for disk in DISKS:
        os.remove(os.path.join(work, disk["id"] + ".img"))
    os.remove(initrd)
    if "@@@DONE" not in text:
        raise RuntimeError("the guest did not finish; its console said:\n" + console_text[-4000:])
    return parse_sections(text), console_text


class RunningGuest:
    """The guest booted in the background with QEMU's monitor (QMP) on a socket, for a test that
    changes its hardware while it runs: disks attached and detached."""

    def __init__(self, kernel, programs, work, mode, disks, timeout=600):
        os.makedirs(work, exist_ok=True)
        self.work = work
        self.disks = disks
        self.deadline = time.monotonic() + timeout
        self.initrd = os.path.join(work, "initrd.gz")
        build_initramfs(kernel, programs, self.initrd)
        self.console = os.path.join(work, "console.log")
        self.results = os.path.join(work, "results.txt")
        self.socket_path = os.path.join(work, "qmp.sock")
        for path in (self.console, self.results, self.socket_path):
            if os.path.exists(path):
                os.remove(path)
        args = ["qemu-system-x86_64", "-m", "1024", "-smp", "1", "-display", "none", "-vga",
                "none", "-no-reboot", "-nic", "none", "-monitor", "none",
                "-qmp", f"unix:{self.socket_path},server=on,wait=off",
                "-serial", f"file:{self.console}", "-serial", f"file:{self.results}",
                "-kernel", kernel.vmlinuz, "-initrd", self.initrd,
                "-append", f"console=ttyS0 panic=-1 quiet tovalin_mode={mode} "
                           f"tovalin_disks={len(disks)}"]
        args += qemu_disk_args(work, disks)
        self.process = subprocess.Popen(args, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        self.qmp_socket = None
        self.qmp_lines = None

    def sections(self):
        with open(self.results, encoding="utf-8", errors="replace") as f:
            return parse_sections(f.read())

    def wait_for_section(self, name):
        """The section once the guest has written it whole."""
        while time.monotonic() < self.deadline:
            if self.process.poll() is not None:
                break
            if os.path.exists(self.results):
                found = self.sections().get(name)
                if found is not None:
                    return found
            time.sleep(0.2)
        with open(self.console, encoding="utf-8", errors="replace") as f:
            raise RuntimeError(f"the guest wrote no section {name}; its console said:\n"
                               + f.read()[-4000:])

    def qmp(self, command, **arguments):
        """One QMP command; its answer's "return", or an exception with its error."""
        if self.qmp_socket is None:
            self.qmp_socket = socket.socket(socket.AF_UNIX)
            self.qmp_socket.connect(self.socket_path)
            self.qmp_lines = self.qmp_socket.makefile("r", encoding="utf-8")
            json.loads(self.qmp_lines.readline())  # the greeting
            self.qmp("qmp_capabilities")
        message = {"execute": command}
        if arguments:
            message["arguments"] = arguments
        self.qmp_socket.sendall((json.dumps(message) + "\n").encode())
        while True:
            answer = json.loads(self.qmp_lines.readline())
            if "return" in answer:
                return answer["return"]
            if "error" in answer:
                raise RuntimeError(f"{command}: {answer['error']}")
            # an event: read on

    def stop(self):
        try:
            if self.process.poll() is None:
                self.qmp("quit")
        except (OSError, RuntimeError, ValueError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        if self.qmp_socket is not None:
            self.qmp_socket.close()
        for path in [self.initrd] + [os.path.join(self.work, d["id"] + ".img")
                                     for d in self.disks]:
            if os.path.exists(path):
                os.remove(path)
