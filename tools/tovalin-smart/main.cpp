// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin-smart: the command-line companion of Tovalin. It reads drives the way the
// monitor does and prints what it read as JSON, for scripts, bug reports and tests.

#include "drive/drive_logs.h"
#include "drive/smart_reader.h"
#include "drive_commands.h"
#include "history_command.h"
#include "logs_json.h"
#include "metrics_command.h"
#include "platform/linux/block_devices.h"
#include "platform/linux/linux_disk_size.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/linux_drive_models.h"
#include "platform/linux/linux_self_test_starter.h"
#include "platform/linux/machine_drives.h"
#include "platform/linux/whole_disk_count.h"
#include "platform/recorded/recorded_drive_io.h"
#include "platform/recorded/transcript_recordings.h"
#include "platform/transcript/transcript_recorder.h"
#include "power_command.h"
#include "settings/sqlite_settings.h"
#include "smart_json.h"

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

using tovalin::kExitReadFailed;
using tovalin::kExitUsage;

// Writes the help to the stream it is given: standard output when help was asked for, standard
// error from usageError. Main matches the commands by hand and nothing ties this text to them, so
// a change to a command or an exit status there has to be repeated here.
void printUsage(std::ostream& out)
{
    out << "Usage: tovalin-smart [HELPER] list\n"
           "       tovalin-smart [HELPER] read N [--repeat COUNT]\n"
           "       tovalin-smart [HELPER] record N DIR\n"
           "       tovalin-smart [HELPER] power N\n"
           "       tovalin-smart [HELPER] logs N\n"
           "       tovalin-smart [HELPER] selftest N short|extended|conveyance|abort\n"
           "       tovalin-smart decode DIR\n"
           "       tovalin-smart history SERIAL\n"
           "       tovalin-smart [HELPER] metrics [--textfile DIR] [--replay DIR...]\n"
           "\n"
           "  list          the drives: number, device, model text and capacity in GiB\n"
           "  read N        read drive N and print the read as JSON; with --repeat, read it\n"
           "                COUNT times in this one process and print the last read\n"
           "  record N DIR  read drive N and save what it answered into DIR: three sectors\n"
           "                of an ATA drive, two pages of an NVMe drive\n"
           "  power N       ask drive N its power mode with CHECK POWER MODE, which never\n"
           "                wakes a sleeping drive, and print the answer and the commands\n"
           "                sent as JSON (exit status 1 when the drive does not tell)\n"
           "  logs N        read drive N's own logs and print them as JSON: the self-tests\n"
           "                it ran and the errors it logged (exit status 1 when the drive\n"
           "                gave none)\n"
           "  selftest N TEST  start drive N's own short, extended or conveyance\n"
           "                self-test, or stop the one running (abort); the drive runs it in\n"
           "                the background, and `logs N` shows its progress and outcome. Through\n"
           "                the helper this needs an administrator's authorization\n"
           "  decode DIR    decode the recording in DIR (identify.bin, smart.bin and\n"
           "                thresholds.bin, or nvme-identify.bin and nvme-smart-log.bin)\n"
           "                exactly as a live read, and print it as JSON\n"
           "  history SERIAL  print the hourly samples the window kept of the drive with\n"
           "                that serial number (attributes and temperature range, for a\n"
           "                year) as JSON, from the settings database\n"
           "  metrics       read every listed drive once and print Prometheus metrics: the\n"
           "                smartmon collector's series and Tovalin's own (tovalin_*); with\n"
           "                --textfile, write DIR/tovalin.prom whole or not at all, for\n"
           "                node_exporter's textfile collector; with --replay, read recorded\n"
           "                drive folders instead, drive N the N-th. A failed read is\n"
           "                tovalin_read_success 0, its text goes to standard error, and the\n"
           "                exit status is 1 only when the metrics could not be written\n"
           "\n"
           "Drives are numbered from 0 in this order: the whole disks under /sys/block,\n"
           "hd*, then nvme*n*, sd*, vd*; within a kind sdz before sdaa, nvme2n1 before\n"
           "nvme10n1.\n"
           "SATA and PATA disks and SATA disks behind USB bridges that speak SAT get ATA\n"
           "commands; NVMe drives get Identify Controller and the SMART / Health log.\n"
           "selftest sends SMART EXECUTE OFF-LINE IMMEDIATE (B0h/D4h, off-line mode) or\n"
           "NVMe Device Self-test (14h); nothing else that does more than read is sent.\n"
           "Reading needs the rights to send them (root, or CAP_SYS_RAWIO for ATA and\n"
           "CAP_SYS_ADMIN for NVMe).\n"
           "\n"
           "HELPER: --helper reads through tovalin-helper, started with pkexec as the\n"
           "window does when it runs without the rights; --helper-launcher PROGRAM starts\n"
           "the helper with PROGRAM instead of pkexec (PROGRAM gets the helper's path and\n"
           "its mode, read or self-test).\n"
           "\n"
           "Exit status: 0 when the read succeeded, 1 when it failed, 2 on a usage error.\n";
}

// Puts the complaint first, then a blank line and the full usage, all on standard error, so a
// script reading standard output finds nothing to mistake for JSON. It hands back the status
// instead of exiting, and main returns it.
int usageError(const std::string& message)
{
    std::cerr << "tovalin-smart: " << message << "\n\n";
    printUsage(std::cerr);
    return kExitUsage;
}

// The machine's drives, straight from the devices or, with a helper launch, through
// tovalin-helper.
tovalin::DriveSources machineDrives(const std::optional<tovalin::HelperLaunch>& helper)
{
    // A set optional selects the helper even when no launcher was named; without it this process
    // sends the commands itself and needs the rights for them.
    if (helper) {
        return tovalin::MachineDrives(
            tovalin::DriveRoute::ThroughHelper, *helper,
            [](const std::string& reason) { std::cerr << "tovalin-smart: " << reason << "\n"; });
    }
    auto drives = std::make_shared<tovalin::LinuxDriveIo>();
    // The models are built on the same LinuxDriveIo that is handed over first. Initializers in
    // braces run from left to right, so the pointer is copied: a move could leave it null when the
    // second one dereferences it.
    return {drives, std::make_shared<tovalin::LinuxDriveModels>(*drives),
            std::make_shared<tovalin::LinuxDiskOpener>(),
            std::make_shared<tovalin::WholeDiskCount>()};
}

// Takes the disk count and the device paths from this process even when the sources go through the
// helper, which then serves just the model texts and capacities. A machine with no disks still
// gives status 0.
int list(const tovalin::DriveSources& sources)
{
    const tovalin::LinuxDriveIo paths; // device paths need no rights
    tovalin::PrintDriveList(
        static_cast<int>(tovalin::ListWholeDisks().size()),
        [&paths](int n) { return paths.devicePath(n).value_or("").string(); }, *sources.models,
        *sources.disks);
    return 0;
}

// The JSON is printed before the status is decided, so a drive that gave no log still yields
// output for a script to parse.
int logs(tovalin::DriveIo& drives, int driveNumber)
{
    const tovalin::DriveLogs read = tovalin::ReadDriveLogs(drives, driveNumber);
    std::cout << tovalin::DriveLogsJson(read);
    // One log is enough: a drive that gives just nvmeErrors exits with 0, and a failure means that
    // all three are unset.
    const bool any = read.selfTests || read.errors || read.nvmeErrors;
    return any ? 0 : kExitReadFailed;
}

// Sends one start or abort command through the starter. Success means that the drive took the
// command, not that a test has passed; the outcome is read later with the logs command.
int selfTest(tovalin::SelfTestStarter& tests, int driveNumber, tovalin::SelfTestKind kind)
{
    const tovalin::SelfTestStart started = tests.start(driveNumber, kind);
    if (!started.status.ok) {
        std::cerr << "tovalin-smart: drive " << driveNumber << " did not take the "
                  << tovalin::SelfTestKindName(kind)
                  << " self-test command: " << started.status.systemText << "\n";
        return kExitReadFailed;
    }
    std::cout << (kind == tovalin::SelfTestKind::Abort ? "stopped the self-test of drive "
                                                       : "started the self-test of drive ")
              << driveNumber << " (" << started.deviceName << ")";
    // An abort ends whichever test is running, so there is no kind to name after the device.
    if (kind != tovalin::SelfTestKind::Abort) {
        std::cout << ": " << tovalin::SelfTestKindName(kind);
    }
    std::cout << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // These are views into argv, so erasing elements below leaves the other views valid. The
    // command itself stays in the list, which is why read 0 has size 2.
    std::vector<std::string_view> args(argv + 1, argv + argc);
    std::optional<tovalin::HelperLaunch> helper;
    // Helper options are taken off the front, before the command; after it, --helper is an
    // ordinary argument. An unknown spelling such as --helpers also enters the loop and ends in a
    // usage error.
    while (!args.empty() && args[0].starts_with("--helper")) {
        // Repeated options add to one launch, so a --helper after --helper-launcher keeps the
        // program already set.
        if (!helper) {
            helper.emplace();
        }
        // With --helper-launcher sudo read 0, the erase in this branch drops the option and the
        // one after the branches drops sudo, leaving read 0. As the last word the option has no
        // program, fails the size test and becomes a usage error.
        if (args[0] == "--helper-launcher" && args.size() >= 2) {
            helper->launcher = std::filesystem::path(args[1]);
            args.erase(args.begin());
        } else if (args[0] != "--helper") {
            return usageError("cannot make sense of " + std::string(args[0]));
        }
        args.erase(args.begin());
    }
    const std::string_view command = args.empty() ? "" : args[0];
    // Help is answered before any source is built, so it needs neither rights nor the helper.
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(std::cout);
        return 0;
    }
    // Exact counts matter here: list with a word too many matches no branch and reaches the usage
    // error at the end.
    if (command == "list" && args.size() == 1) {
        return list(machineDrives(helper));
    }
    if (command == "metrics") {
        auto options = tovalin::ParseMetricsOptions(std::span(args).subspan(1));
        // The parser knows nothing of the helper, so its clash with --replay is found here and
        // reported like the parser's own errors.
        if (helper && !options.replayFolders.empty()) {
            options.usageError = "--replay reads recordings, not drives through the helper";
        }
        // The sources are handed over as a function because RunMetrics calls it just when there
        // are no replay folders; a replay therefore opens no drive and starts no helper.
        return options.usageError.empty()
                   ? tovalin::RunMetrics(options, [&] { return machineDrives(helper); })
                   : usageError(options.usageError);
    }
    // History reads the settings database and decode a folder, so a helper option fits neither and
    // sends the line on to the usage error.
    if (command == "history" && args.size() == 2 && !helper) {
        return tovalin::PrintHistory(tovalin::DefaultSettingsFile(), args[1], std::cout, std::cerr);
    }
    if (command == "decode" && args.size() == 2 && !helper) {
        return tovalin::DecodeCommand(std::filesystem::path(args[1]));
    }
    if (command == "selftest" && args.size() == 3) {
        // Both words are parsed before a starter is made, so a mistyped kind neither starts the
        // helper nor reaches a drive.
        const auto driveNumber = tovalin::ParseWholeNumber(args[1]);
        const auto kind = tovalin::SelfTestKindNamed(args[2]);
        if (!driveNumber || !kind) {
            return usageError("selftest takes a drive number and short, extended, conveyance "
                              "or abort");
        }
        const auto tests =
            helper ? tovalin::MachineSelfTests(tovalin::DriveRoute::ThroughHelper, *helper,
                                               [](const std::string& reason) {
                                                   std::cerr << "tovalin-smart: " << reason << "\n";
                                               })
                   : std::make_shared<tovalin::LinuxSelfTestStarter>();
        return selfTest(*tests, *driveNumber, *kind);
    }
    // These four commands share the drive number and the sources; the branches inside tell them
    // apart by name and exact word count.
    if ((command == "read" || command == "record" || command == "power" || command == "logs") &&
        args.size() >= 2) {
        const auto driveNumber = tovalin::ParseWholeNumber(args[1]);
        if (!driveNumber) {
            return usageError("a drive number is a whole number from 0: " + std::string(args[1]));
        }
        // Held in a local until the command returns, because the commands work on the drive object
        // by reference.
        const auto sources = machineDrives(helper);
        if (command == "power" && args.size() == 2) {
            return tovalin::RunPowerQuestion(*sources.drives, *driveNumber);
        }
        if (command == "logs" && args.size() == 2) {
            return logs(*sources.drives, *driveNumber);
        }
        if (command == "record" && args.size() == 3) {
            return tovalin::RecordCommand(*sources.drives, *driveNumber,
                                          std::filesystem::path(args[2]));
        }
        if (command == "read" && args.size() == 2) {
            return tovalin::ReadCommand(*sources.drives, *driveNumber, 1);
        }
        if (command == "read" && args.size() == 4 && args[2] == "--repeat") {
            const auto repeat = tovalin::ParseWholeNumber(args[3]);
            // Zero is refused because the command prints the last read, and without a read there
            // would be none.
            if (!repeat || *repeat == 0) {
                return usageError("--repeat takes a whole number from 1");
            }
            return tovalin::ReadCommand(*sources.drives, *driveNumber, *repeat);
        }
    }
    // An unknown command arrives here, and so does a known one with the wrong number of words,
    // such as power 0 1.
    return usageError(command.empty() ? "no command given" : "cannot make sense of the arguments");
}
