// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin-helper: the one part of Tovalin that runs with the rights to reach the drives.
// Started by the window through pkexec, it serves requests on its standard input and output
// until that input closes. It reaches only whole-disk block devices owned by root and takes
// nothing from the other side but what to do and which drive.
//
// It runs in one of two modes, named by its one argument, each a polkit action of its own
// (pkexec chooses the action by that argument):
//   read       the commands the drive layer sends, every one of which reads or asks the power
//              mode; the active user may run it without a password;
//   self-test  starting or stopping a drive's own self-test, and nothing else; an administrator
//              authorizes it.

#include "helper_server.h"
#include "platform/linux/kernel_disk_size.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/linux_self_test_starter.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr std::string_view kReadMode = "read";
constexpr std::string_view kSelfTestMode = "self-test";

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

int main(int argc, char** argv)
{
    // Nothing from the caller's environment steers the helper: no locale, no search path, no
    // configuration is looked up.
    ::clearenv();
    std::setlocale(LC_ALL, "C");
    ::umask(077);
    std::signal(SIGPIPE, SIG_IGN);
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != kReadMode && mode != kSelfTestMode) {
        std::cerr << "tovalin-helper: takes one argument, \"read\" or \"self-test\"; Tovalin "
                     "starts it\n";
        return 2;
    }
    tovalin::LinuxDriveIo drives;
    tovalin::KernelDiskSizes disks;
    tovalin::LinuxSelfTestStarter selfTests;
    return tovalin::ServeRequests(
        0, 1,
        {drives, disks, [&drives](int driveNumber) { return Refusal(drives, driveNumber); },
         mode == kSelfTestMode ? &selfTests : nullptr},
        tovalin::kHelperTimeLimit, std::cerr);
}
