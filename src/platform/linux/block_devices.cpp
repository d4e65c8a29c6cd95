// SPDX-License-Identifier: GPL-3.0-or-later
#include "block_devices.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace tovalin {

namespace {

// The cast matters: std::isdigit is undefined for negative values, which a plain char can hold.
bool isDigit(char c)
{
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Returns the longest stretch of digits or of non-digits starting at `at`, and moves `at` past it.
// `at` must be inside the text, since its character is read first. "10n1" gives "10", "n" and "1"
// over three calls.
std::string_view nextRun(std::string_view text, std::size_t& at)
{
    const std::size_t start = at;
    const bool digits = isDigit(text[at]);
    while (at < text.size() && isDigit(text[at]) == digits) {
        ++at;
    }
    return text.substr(start, at - start);
}

// -1, 0 or 1 for two runs of the same kind.
int compareRuns(std::string_view a, std::string_view b)
{
    // Looking at one run is enough: the caller passes two non-empty runs of the same kind.
    if (isDigit(a[0])) {
        // Without leading zeros, the longer digit run is the larger number, so nothing is
        // converted and no length can overflow. "007" becomes "7", and "0" becomes empty, which
        // sorts below every other number.
        const auto trim = [](std::string_view s) {
            const auto first = s.find_first_not_of('0');
            return first == std::string_view::npos ? std::string_view() : s.substr(first);
        };
        a = trim(a);
        b = trim(b);
    }
    // Length decides first for letters too: "z" comes before "aa", as sdz does before sdaa.
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

// The kind of disk a name belongs to: "nvme", or the two letters of sd, hd and vd.
std::string_view family(std::string_view name)
{
    return name.substr(0, name.starts_with("nvme") ? 4 : 2);
}

// Walks both names run by run until one pair differs. For "2n1" and "10n1" the first pair is "2"
// and "10", and the shorter "2" settles it.
bool naturalLess(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool aDigits = isDigit(a[i]);
        const bool bDigits = isDigit(b[j]);
        if (aDigits != bDigits) {
            return bDigits; // letters before digits
        }
        const int order = compareRuns(nextRun(a, i), nextRun(b, j));
        if (order != 0) {
            return order < 0;
        }
    }
    // At least one name is used up here, so the one with nothing left comes first. Two equal names
    // give false, as std::sort requires of its comparison.
    return a.size() - i < b.size() - j;
}

} // namespace

bool IsWholeDiskName(std::string_view name)
{
    // regex_match must cover the whole name, which is what keeps partitions out: "sda1" and
    // "nvme0n1p1" both have a tail the pattern does not allow.
    static const std::regex kWholeDisk("(sd|hd|vd)[a-z]+|nvme[0-9]+n[0-9]+");
    return std::regex_match(name.begin(), name.end(), kWholeDisk);
}

bool IsWholeDiskEvent(std::string_view action, std::string_view name)
{
    return (action == "add" || action == "remove") && IsWholeDiskName(name);
}

bool IsNvmeNamespaceName(std::string_view name)
{
    static const std::regex kNamespace("nvme[0-9]+n[0-9]+");
    return std::regex_match(name.begin(), name.end(), kNamespace);
}

std::optional<std::string> NvmeControllerName(const std::string& name,
                                              const std::filesystem::path& sysBlock)
{
    static const std::regex kController("nvme[0-9]+");
    std::error_code error;
    // Reads the link's own text without following it; only the last component counts, so a target
    // ending in "/nvme0" gives "nvme0".
    const auto target = std::filesystem::read_symlink(sysBlock / name / "device", error);
    if (error) {
        return std::nullopt;
    }
    std::string controller = target.filename().string();
    if (!std::regex_match(controller, kController)) {
        return std::nullopt;
    }
    return controller;
}

bool DriveNameLess(std::string_view a, std::string_view b)
{
    // Plain text order of the prefixes puts hd before nvme, sd and vd. The prefix is then cut off
    // so that only the rest is compared by runs.
    const std::string_view familyA = family(a);
    const std::string_view familyB = family(b);
    if (familyA != familyB) {
        return familyA < familyB;
    }
    return naturalLess(a.substr(familyA.size()), b.substr(familyB.size()));
}

std::vector<std::string> ListWholeDisks(const std::filesystem::path& sysBlock)
{
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened sets `error` and yields no entries, so the result is an empty
    // list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(sysBlock, error)) {
        std::string name = entry.path().filename().string();
        if (IsWholeDiskName(name)) {
            names.push_back(std::move(name));
        }
    }
    // Directory order is unspecified, and a position in this list is a drive number, so the sort
    // is what makes the numbers repeatable.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return DriveNameLess(a, b); });
    return names;
}

std::optional<std::string> DriveName(int driveNumber, const std::filesystem::path& sysBlock)
{
    if (driveNumber < 0) {
        return std::nullopt;
    }
    // The folder is listed anew on each call, so numbers follow the drives present: with sda, sdb
    // and sdc, removing sdb turns sdc from drive 2 into drive 1.
    auto names = ListWholeDisks(sysBlock);
    if (static_cast<std::size_t>(driveNumber) >= names.size()) {
        return std::nullopt;
    }
    return std::move(names[driveNumber]);
}

} // namespace tovalin
