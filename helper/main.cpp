// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin-helper: the one part of Tovalin that runs with the rights to reach the drives.
// Started by the window through pkexec, it serves read requests on its standard input and
// output until that input closes. It reads only whole-disk block devices owned by root, sends
// them only the commands the drive layer sends (every one of them reads, or asks the power
// mode), and takes nothing from the other side but what to do and which drive.

#include "helper_server.h"
#include "platform/linux/kernel_disk_size.h"
#include "platform/linux/linux_drive_io.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <sys/stat.h>

namespace {

// A drive is read only when its device is a block device owned by root: what the numbering
// found under /sys/block, not something put in its place.
std::string Refusal(tovalin::LinuxDriveIo& drives, int driveNumber)
{
    const auto path = drives.devicePath(driveNumber);
    if (!path) {
        return {}; // no such drive: the read fails with the system's own text
    }
    struct stat info {};
    if (::lstat(path->c_str(), &info) != 0) {
        return {};
    }
    if (!S_ISBLK(info.st_mode) || info.st_uid != 0) {
        return "Refused: " + path->string() + " is not a block device owned by root";
    }
    return {};
}

} // namespace

int main(int argc, char**)
{
    // Nothing from the caller's environment steers the helper: no locale, no search path, no
    // configuration is looked up.
    ::clearenv();
    std::setlocale(LC_ALL, "C");
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    if (argc != 1) {
        std::cerr << "tovalin-helper: takes no arguments; Tovalin starts it\n";
        return 2;
    }
    tovalin::LinuxDriveIo drives;
    tovalin::KernelDiskSizes disks;
    return tovalin::ServeRequests(
        0, 1, {drives, disks, [&drives](int driveNumber) { return Refusal(drives, driveNumber); }},
        tovalin::kHelperTimeLimit, std::cerr);
}
