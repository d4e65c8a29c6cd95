// SPDX-License-Identifier: GPL-3.0-or-later
// The helper's request loop over recorded drives, for tests: the same loop as tovalin-helper,
// never installed. Usage: tovalin-helper-replay [--limit-ms MS] [--hang N] [--power N=MODE]
// [--answer-twice K] DIR... (--hang N: opening drive N never returns; --power N=MODE: drive N
// answers CHECK POWER MODE as standby, idle or active, or fails it with error; --answer-twice
// K: the answer to the K-th request, counted from 1, goes out twice, as from a faulty helper).

#include "helper_server.h"
#include "platform/linux/door_protocol.h"
#include "platform/linux/fd_io.h"
#include "platform/recorded/replayed_drives.h"
#include "support/fake_drive_io.h"
#include "support/recorded_door.h"

#include <cerrno>
#include <csignal>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Passes the answers written to `from` on to `to`, the `repeated`-th one twice.
void ForwardAnswers(int from, int to, int repeated)
{
    for (int count = 1;; ++count) {
        std::array<std::uint8_t, tovalin::kDoorAnswerHeaderSize> header{};
        if (tovalin::ReadUntilFull(from, header.data(), header.size()) != header.size()) {
            return;
        }
        std::vector<std::uint8_t> answer(header.begin(), header.end());
        answer.resize(header.size() + tovalin::DoorAnswerBodySize(header));
        const std::size_t body = answer.size() - header.size();
        if (tovalin::ReadUntilFull(from, answer.data() + header.size(), body) != body) {
            return;
        }
        for (int times = count == repeated ? 2 : 1; times > 0; --times) {
            if (!tovalin::WriteAll(to, answer.data(), answer.size())) {
                return;
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // as tovalin-helper: a window that has gone fails a write
    std::vector<std::filesystem::path> folders;
    std::chrono::milliseconds limit = tovalin::kHelperTimeLimit;
    int hanging = -1;
    std::map<int, std::string> powerModes;
    int answeredTwice = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--limit-ms" && i + 1 < argc) {
            limit = std::chrono::milliseconds(std::stoi(argv[++i]));
        } else if (argument == "--answer-twice" && i + 1 < argc) {
            answeredTwice = std::stoi(argv[++i]);
        } else if (argument == "--hang" && i + 1 < argc) {
            hanging = std::stoi(argv[++i]);
        } else if (argument == "--power" && i + 1 < argc) {
            const std::string given = argv[++i];
            const auto equals = given.find('=');
            if (equals == std::string::npos) {
                std::cerr << "tovalin-helper-replay: --power takes N=MODE\n";
                return 2;
            }
            powerModes[std::stoi(given.substr(0, equals))] = given.substr(equals + 1);
        } else {
            folders.emplace_back(argument);
        }
    }
    tovalin::ReplayedDrives replayed(folders);
    tovalin::FakeDriveIo drives(replayed);
    const std::map<std::string, std::uint8_t> counts = {
        {"standby", 0x00}, {"idle", 0x80}, {"active", 0xFF}};
    for (const auto& [n, mode] : powerModes) {
        if (mode == "error") {
            drives.failStep(n, tovalin::DriveStep::CheckPowerMode, -1, {EIO, 1, 0x51});
        } else if (const auto found = counts.find(mode); found != counts.end()) {
            drives.drive(n).powerModeCount = found->second;
        } else {
            std::cerr << "tovalin-helper-replay: no power mode " << mode << "\n";
            return 2;
        }
    }
    drives.setStepHook([hanging](tovalin::DriveStep step, int n, int) {
        if (n == hanging && step == tovalin::DriveStep::Open) {
            for (;;) {
                std::this_thread::sleep_for(std::chrono::hours(1));
            }
        }
    });
    tovalin::testing::RecordedDoor door(drives, replayed);
    if (answeredTwice == 0) {
        return tovalin::ServeRequests(0, 1, {door, {}}, limit, std::cerr);
    }
    int answers[2];
    if (::pipe(answers) != 0) {
        return 2;
    }
    std::thread forwarding(ForwardAnswers, answers[0], 1, answeredTwice);
    const int code = tovalin::ServeRequests(0, answers[1], {door, {}}, limit, std::cerr);
    ::close(answers[1]);
    forwarding.join();
    return code;
}
