// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_rebinding.h"

#include <optional>
#include <set>

namespace tovalin {

namespace {

// Whether the row of `state` (listed under `caption` at number `was`) is the drive detection
// found at `n`. A row bound to a disk claims only a read that names that disk. A row whose disk
// never said who it is (its first read failed) has nothing but the number and model text it
// was listed by: it keeps them, and its next read that names a disk binds it.
bool IsRowsDrive(const DriveState& state, const std::string& caption, int was, int n,
                 const DetectedDrive& drive)
{
    if (state.binding.empty()) {
        return n == was && drive.model == caption;
    }
    return !BindingOf(drive.result).empty() && IsSameDrive(state.binding, drive.result);
}

void LoseDrive(DriveListModel& rows, int row)
{
    rows.setDriveNumber(row, -1);
    rows.setTemp(row, "0");
    rows.setStatus(row, std::string());
    rows.setMediaProblems(row, std::string());
    rows.setAsleep(row, false);
    rows.setIdleSince(row, std::string());
}

} // namespace

void RebindRows(MonitorContext& context, int driveCount, const std::map<int, DetectedDrive>& found)
{
    const std::vector<DriveState> before = std::move(context.drives);
    context.setDriveCount(driveCount);
    std::vector<int> numbers; // each row's number before, as the rows change under the walk
    for (int row = 0; row < context.rows.size(); ++row) {
        numbers.push_back(context.rows.row(row).driveNumber);
    }
    std::set<int> taken;
    // Rows bound to a disk claim theirs first, so a row that can go only by its number never
    // takes a disk that another row knows as its own.
    for (const bool boundFirst : {true, false}) {
        for (int row = 0; row < context.rows.size(); ++row) {
            const int was = numbers[static_cast<std::size_t>(row)];
            if (was < 0 || static_cast<std::size_t>(was) >= before.size() ||
                before[static_cast<std::size_t>(was)].binding.empty() == boundFirst) {
                continue;
            }
            DriveState state = before[static_cast<std::size_t>(was)];
            std::optional<int> now;
            for (const auto& [n, drive] : found) {
                if (n < driveCount && taken.count(n) == 0 &&
                    IsRowsDrive(state, context.rows.row(row).caption, was, n, drive)) {
                    now = n;
                    break;
                }
            }
            if (!now) {
                LoseDrive(context.rows, row);
                continue;
            }
            taken.insert(*now);
            const DetectedDrive& drive = found.at(*now);
            state.binding = BindingOf(drive.result); // the kernel's name may be a new one
            state.name = drive.model;
            context.drive(*now) = std::move(state);
            context.rows.setDriveNumber(row, *now);
        }
    }
}

} // namespace tovalin
