// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin-helper: the one part of Tovalin that runs with the rights to reach the drives.
// Started by the window through pkexec, it serves requests on its standard input and output
// until that input closes. It reaches only whole-disk block devices owned by root, sends only
// the commands the program sends, and decodes nothing a drive answers: the window's side
// decides every command and reads every answer.
//
// It runs in one of two modes, named by its one argument, each a polkit action of its own
// (pkexec chooses the action by that argument):
//   read       the commands the drive layer sends, every one of which reads or asks the power
//              mode; the active user may run it without a password;
//   self-test  starting or stopping a drive's own self-test, and nothing else; an administrator
//              authorizes it.

#include "helper_server.h"
#include "platform/linux/block_devices.h"
#include "platform/linux/local_device_door.h"

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>
#include <sys/stat.h>

namespace {

constexpr std::string_view kReadMode = "read";
constexpr std::string_view kSelfTestMode = "self-test";

// A drive is read only when its device is a block device owned by root: what the numbering
// found under /sys/block, not something put in its place.
std::string Refusal(int driveNumber)
{
    const auto name = tovalin::DriveName(driveNumber);
    if (!name) {
        return {}; // no such drive: the open fails with the system's own text
    }
    const std::filesystem::path path = "/dev/" + *name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    if (!S_ISBLK(info.st_mode) || info.st_uid != 0) {
        return "Refused: " + path.string() + " is not a block device owned by root";
    }
    return {};
}

// The window talks to the helper over two pipes. Anything else handed over as its input or
// output (a file, or a socket whose reader takes what is written as written by root) is not
// served.
bool IsPipe(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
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
    if (!IsPipe(0) || !IsPipe(1)) {
        std::cerr << "tovalin-helper: its input and output must be pipes; Tovalin starts it\n";
        return 2;
    }
    tovalin::LocalDeviceDoor door;
    return tovalin::ServeRequests(
        0, 1,
        {door, Refusal,
         mode == kSelfTestMode ? tovalin::HelperMode::SelfTest : tovalin::HelperMode::Read},
        tovalin::kHelperTimeLimit, std::cerr);
}
