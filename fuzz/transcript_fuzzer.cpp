// SPDX-License-Identifier: GPL-3.0-or-later
// A recorded read's transcript, as `tovalin --replay` and `tovalin-smart decode` take it from a
// file: one that decodes encodes back to the same bytes, and replayed as a drive it gives a
// read or a failure within bounds, never a crash.

#include "drive/smart_reader.h"
#include "fuzz_check.h"
#include "platform/transcript/transcript_reader.h"
#include "platform/transcript/transcript_replay.h"

#include <cstdint>
#include <span>
#include <string>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string problem;
    const std::span<const std::uint8_t> body(data, size);
    const auto transcript = DecodeTranscript(body, problem);
    if (!transcript) {
        Require(!problem.empty(), "a refused transcript says why");
        return 0;
    }
    const auto bytes = EncodeTranscript(*transcript);
    Require(bytes.size() == body.size() && std::equal(bytes.begin(), bytes.end(), body.begin()),
            "a transcript encodes back to the same bytes");
    for (const DriveKind kind : {DriveKind::Ata, DriveKind::Nvme}) {
        TranscriptDriveIo drives(*transcript, kind);
        TSmartResult result;
        std::string errorText;
        ReadSmartResult(drives, 0, result, errorText);
        Require(result.AttributeCount >= 0 && result.AttributeCount <= 30, "at most 30 slots");
    }
    return 0;
}
