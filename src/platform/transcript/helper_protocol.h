// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window and tovalin-helper say to each other, spelled in one place for both sides.
// A request names only what to do and which drive; the answer is the transcript of the
// commands run for it. Nothing else crosses: no path, no command byte, no length.

#include "drive/self_test_command.h"
#include "transcript.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

enum class HelperRequestKind : std::uint8_t {
    ReadDrive = 1, // the S.M.A.R.T. read of a drive (its identification is the read's start)
    DiskSize = 2,  // the size probe of a drive
    PowerMode = 3, // the power-mode question alone, which leaves a sleeping drive asleep
    ReadLogs = 4,  // the drive's self-test and error logs (drive_logs.h)
    // Start or stop a self-test: served only by a helper started for self-tests, under an
    // authorization of its own, and by no other.
    SelfTest = 5,
};

// On the wire: 'T', 'V', the kind, the self-test's code (zero for every other kind), the drive
// number and the request's sequence number, each in 2 little-endian bytes.
struct HelperRequest {
    static constexpr std::size_t kSize = 8;
    static constexpr int kMaxDriveNumber = 4095;

    HelperRequestKind kind = HelperRequestKind::ReadDrive;
    int driveNumber = 0;
    // Set by the sender and echoed in the answer: an answer that is not for the request just
    // sent (a helper that answered one request twice) is told apart instead of being taken for
    // the next request's answer, and every later one, for good.
    std::uint16_t sequence = 0;
    // The self-test to start or stop, for a SelfTest request.
    SelfTestKind test = SelfTestKind::Short;

    // Whether the helper takes this drive number: the window checks it before sending, since
    // the helper ends on a request it refuses.
    static bool inRange(int driveNumber)
    {
        return driveNumber >= 0 && driveNumber <= kMaxDriveNumber;
    }

    std::array<std::uint8_t, kSize> encode() const;
    // The request, or nothing with `problem` saying what is wrong with the bytes.
    static std::optional<HelperRequest> decode(std::span<const std::uint8_t, kSize> bytes,
                                               std::string& problem);
};

// An answer on the wire: the request it answers (its 8 bytes as received), the transcript's length
// in 4 little-endian bytes, then the transcript.
inline constexpr std::size_t kAnswerHeaderSize = HelperRequest::kSize + 4;

struct AnswerHeader {
    std::array<std::uint8_t, HelperRequest::kSize> request{};
    std::uint32_t size = 0;

    std::array<std::uint8_t, kAnswerHeaderSize> encode() const;
    static AnswerHeader decode(std::span<const std::uint8_t, kAnswerHeaderSize> bytes);
};

// The answer to `asked` (the request's bytes as received) on the wire: header, then transcript.
std::vector<std::uint8_t> EncodeAnswer(const std::array<std::uint8_t, HelperRequest::kSize>& asked,
                                       const Transcript& transcript);

} // namespace tovalin
