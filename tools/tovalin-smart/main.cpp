// tovalin-smart: the command-line companion of Tovalin. It reads drives the way the
// monitor does and prints what it read as JSON, for scripts, bug reports and tests.

#include "drive/smart_reader.h"
#include "platform/fake/recorded_drive_io.h"
#include "smart_json.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr int kExitReadFailed = 1;
constexpr int kExitUsage = 2;

void printUsage(std::ostream& out)
{
    out << "Usage: tovalin-smart decode DIR\n"
           "\n"
           "  decode DIR   decode the sectors recorded in DIR (identify.bin, smart.bin,\n"
           "               thresholds.bin) and print the read as JSON\n"
           "\n"
           "Exit status: 0 when the read succeeded, 1 when it failed, 2 on a usage error.\n";
}

int printRead(tovalin::DriveIo& io, int driveNumber)
{
    tovalin::TSmartResult result;
    std::string errorText;
    const bool ok = tovalin::ReadSmartResult(io, driveNumber, result, errorText);
    std::cout << tovalin::SmartResultJson(result, ok, errorText);
    if (!ok) {
        std::cerr << "tovalin-smart: the read failed"
                  << (errorText.empty() ? std::string() : ": " + errorText) << "\n";
    }
    return ok ? 0 : kExitReadFailed;
}

int decode(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::cerr << "tovalin-smart: " << folder.string() << " is not a folder\n";
        return kExitUsage;
    }
    tovalin::RecordedDriveIo io(folder);
    return printRead(io, 0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string_view command = argc > 1 ? argv[1] : "";
    if (command == "--help" || command == "-h" || command == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (command == "decode" && argc == 3) {
        return decode(argv[2]);
    }
    printUsage(std::cerr);
    return kExitUsage;
}
