// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin-smart.exe: the command-line companion of Tovalin on Windows. It reads the physical
// drives the way the monitor does and prints what it read as JSON, for scripts, bug reports
// and tests, and Prometheus metrics for the Windows exporter's textfile collector.

#include "drive_commands.h"
#include "metrics_output.h"
#include "platform/windows/system_drive_api.h"
#include "platform/windows/system_message.h"
#include "platform/windows/windows_disk_size.h"
#include "platform/windows/windows_drive_io.h"
#include "power_command.h"

#include <fcntl.h>
#include <io.h>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {

using tovalin::kExitReadFailed;
using tovalin::kExitUsage;

// Covers just the commands that main below accepts, which include no helper options, logs,
// self-tests or history. The text is kept by hand, so it has to change together with the branches
// in main. Doubled backslashes print as single ones.
void printUsage(std::ostream& out)
{
    out << "Usage: tovalin-smart list\n"
           "       tovalin-smart read N [--repeat COUNT]\n"
           "       tovalin-smart record N DIR\n"
           "       tovalin-smart power N\n"
           "       tovalin-smart decode DIR\n"
           "       tovalin-smart metrics [--textfile DIR] [--replay DIR...]\n"
           "\n"
           "  list          the drives: number, device, model text and capacity in GiB\n"
           "  read N        read drive N and print the read as JSON; with --repeat, read it\n"
           "                COUNT times in this one process and print the last read\n"
           "  record N DIR  read drive N and save what it answered into DIR: three sectors\n"
           "                of an ATA drive, two pages of an NVMe drive\n"
           "  power N       ask drive N its power mode with CHECK POWER MODE, which never\n"
           "                wakes a sleeping drive, and print the answer and the commands\n"
           "                sent as JSON (exit status 1 when the drive does not tell)\n"
           "  decode DIR    decode the recording in DIR (identify.bin, smart.bin and\n"
           "                thresholds.bin, or nvme-identify.bin and nvme-smart-log.bin)\n"
           "                exactly as a live read, and print it as JSON\n"
           "  metrics       read every drive once and print Prometheus metrics; with\n"
           "                --textfile, write DIR\\tovalin.prom whole or not at all, for the\n"
           "                Windows exporter's textfile collector; with --replay, read recorded\n"
           "                drive folders instead, drive N the N-th\n"
           "\n"
           "Drive N is \\\\.\\PhysicalDriveN. ATA drives get IDENTIFY and the SMART commands\n"
           "through the disk driver's S.M.A.R.T. requests, or ATA pass-through where the\n"
           "driver has only that; NVMe drives get Identify Controller and the SMART / Health\n"
           "log through storage property queries. Reading needs an administrator.\n"
           "\n"
           "Exit status: 0 when the read succeeded, 1 when it failed, 2 on a usage error.\n";
}

// Everything goes to standard error, complaint before usage, which leaves standard output empty
// for a script that expects JSON or metrics. The returned status becomes the exit status of main.
int usageError(const std::string& message)
{
    std::cerr << "tovalin-smart: " << message << "\n\n";
    printUsage(std::cerr);
    return kExitUsage;
}

// Puts the Win32 device prefix, two backslashes, a dot and a backslash, before the drive's name.
// The listing, its error message and the metrics labels share this function, so they name a drive
// alike.
std::string devicePath(int driveNumber)
{
    return "\\\\.\\" + tovalin::PhysicalDriveName(driveNumber);
}

// Lists every drive Windows numbers. A machine without one that can be opened (no rights, or
// no physical drives at all, as under Wine) lists none and says why.
int list(tovalin::Win32DriveApi& api)
{
    // One WindowsDriveIo gives both the count and the model texts, while the capacities come from
    // the opener. Both work on the caller's api.
    tovalin::WindowsDriveIo drives(api);
    tovalin::WindowsDiskOpener disks(api);
    const int count = drives.driveCount();
    tovalin::PrintDriveList(count, devicePath, drives, disks);
    // The count alone carries no reason, so drive 0 is opened for its error code, which
    // SystemMessage turns into text. The empty listing has gone out by then, and the failure
    // status tells a script that this was no successful list.
    if (count == 0) {
        std::uint32_t error = 0;
        api.openPhysicalDrive(0, error);
        std::cerr << "tovalin-smart: no physical drive can be opened (" << devicePath(0) << ": "
                  << tovalin::SystemMessage(error) << ")\n";
        return kExitReadFailed;
    }
    return 0;
}

// Recorded folders are looked at first, so a replay builds no drive object and needs no
// administrator.
int metrics(tovalin::Win32DriveApi& api, const tovalin::MetricsOptions& options)
{
    if (!options.replayFolders.empty()) {
        return tovalin::RunReplayMetrics(options);
    }
    tovalin::WindowsDriveIo drives(api);
    // One object fills three roles here: it answers the reads, gives the listed models and counts
    // the drives.
    const tovalin::MetricsSource source{drives, drives, drives, devicePath};
    // Reading ends before anything is given out. A drive that fails to read becomes a sample of 0
    // in the metrics, so the exit status tells just whether they could be written.
    return tovalin::GiveOutMetrics(tovalin::ReadListedDrives(source, std::cerr), options);
}

} // namespace

int main(int argc, char** argv)
{
    // The JSON and the metrics are the same bytes as on Linux: line feeds, not CR LF.
    _setmode(_fileno(stdout), _O_BINARY);
    std::vector<std::string_view> args(argv + 1, argv + argc);
    const std::string_view command = args.empty() ? "" : args[0];
    // Lives in main so that it outlasts each drive object built on it in the branches and
    // functions below.
    tovalin::SystemDriveApi api;
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (command == "list" && args.size() == 1) {
        return list(api);
    }
    if (command == "metrics") {
        // The parser gets the words after metrics. An error text in the result stops the run
        // before a drive is opened.
        const auto options = tovalin::ParseMetricsOptions(std::span(args).subspan(1));
        return options.usageError.empty() ? metrics(api, options) : usageError(options.usageError);
    }
    if (command == "decode" && args.size() == 2) {
        return tovalin::DecodeCommand(std::filesystem::path(args[1]));
    }
    // Three commands share the drive number. It is parsed before the drive object is made, and the
    // branches inside then check the exact word count.
    if ((command == "read" || command == "record" || command == "power") && args.size() >= 2) {
        const auto driveNumber = tovalin::ParseWholeNumber(args[1]);
        if (!driveNumber) {
            return usageError("a drive number is a whole number from 0: " + std::string(args[1]));
        }
        tovalin::WindowsDriveIo drives(api);
        if (command == "power" && args.size() == 2) {
            return tovalin::RunPowerQuestion(drives, *driveNumber);
        }
        if (command == "record" && args.size() == 3) {
            return tovalin::RecordCommand(drives, *driveNumber, std::filesystem::path(args[2]));
        }
        if (command == "read" && args.size() == 2) {
            return tovalin::ReadCommand(drives, *driveNumber, 1);
        }
        // The accepted form has four words, as in read 0 --repeat 5; read 0 --repeat matches no
        // branch and ends in the usage error below.
        if (command == "read" && args.size() == 4 && args[2] == "--repeat") {
            const auto repeat = tovalin::ParseWholeNumber(args[3]);
            // At least one read is needed, since the last one is what gets printed.
            if (!repeat || *repeat == 0) {
                return usageError("--repeat takes a whole number from 1");
            }
            return tovalin::ReadCommand(drives, *driveNumber, *repeat);
        }
    }
    // Reached by an unknown command and by a known one with too few or too many words, such as
    // list 0.
    return usageError(command.empty() ? "no command given" : "cannot make sense of the arguments");
}
