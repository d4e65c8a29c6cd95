// The helper's request loop over recorded drives, for tests: the same loop as tovalin-helper,
// never installed. Usage: tovalin-helper-replay [--limit-ms MS] [--hang N] DIR...
// (--hang N: a read of drive N never returns).

#include "helper_server.h"
#include "platform/fake/replayed_drives.h"

#include <iostream>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::filesystem::path> folders;
    std::chrono::milliseconds limit = tovalin::kHelperTimeLimit;
    int hanging = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--limit-ms" && i + 1 < argc) {
            limit = std::chrono::milliseconds(std::stoi(argv[++i]));
        } else if (argument == "--hang" && i + 1 < argc) {
            hanging = std::stoi(argv[++i]);
        } else {
            folders.emplace_back(argument);
        }
    }
    tovalin::ReplayedDrives drives(folders);
    drives.drives()->setStepHook([hanging](tovalin::DriveStep step, int n, int) {
        if (n == hanging && step == tovalin::DriveStep::Open) {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
    });
    return tovalin::ServeRequests(0, 1, {*drives.drives(), drives, {}}, limit, std::cerr);
}
