// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript_recordings.h"

#include "drive/ata_command.h"
#include "platform/transcript/transcript_reader.h"

#include <algorithm>

namespace tovalin {

namespace {

// Takes an answer only when its length is exactly that of the array. A shorter or longer one
// leaves the target as it was, so an earlier good answer survives a later odd one.
template <std::size_t Size>
void Keep(const std::vector<std::uint8_t>& bytes,
          std::optional<std::array<std::uint8_t, Size>>& into)
{
    if (bytes.size() == Size) {
        into.emplace();
        std::copy(bytes.begin(), bytes.end(), into->begin());
    }
}

} // namespace

RecordedSectors RecordedSectorsOf(const Transcript& transcript, int device)
{
    RecordedSectors sectors;
    for (const TranscriptStep& step : transcript.steps) {
        const auto request = AtaRequestOf(step);
        // Steps that are no ATA request, went to another device or failed are passed over, which
        // leaves the sector without bytes unless another step supplies it.
        if (!request || request->device != device || !step.ok) {
            continue;
        }
        // A command outside the permitted set is mapped to CheckPowerMode, which has no case here,
        // so it lands in the default branch and is ignored. When a command was answered more than
        // once, the last answer of the right size wins.
        switch (PermittedAtaCommand(request->registers).value_or(AtaCommand::CheckPowerMode)) {
        case AtaCommand::Identify:
            Keep(step.output, sectors.identify.bytes);
            break;
        case AtaCommand::SmartReadData:
            Keep(step.output, sectors.attributes.bytes);
            break;
        case AtaCommand::SmartReadThresholds:
            Keep(step.output, sectors.thresholds.bytes);
            break;
        default:
            break;
        }
    }
    return sectors;
}

RecordedNvme RecordedNvmeOf(const Transcript& transcript)
{
    RecordedNvme recording;
    for (const TranscriptStep& step : transcript.steps) {
        // The step's kind alone selects the page here, with no registers to inspect. As with the
        // ATA sectors, a failed step is ignored and a later good one replaces an earlier one.
        if (step.ok && step.kind == StepKind::NvmeIdentify) {
            Keep(step.output, recording.identify.bytes);
        } else if (step.ok && step.kind == StepKind::NvmeSmartLog) {
            Keep(step.output, recording.smartLog.bytes);
        }
    }
    return recording;
}

RecordedScsi RecordedScsiOf(const Transcript& transcript)
{
    RecordedScsi recording;
    for (const TranscriptStep& step : transcript.steps) {
        // The field first tells how many bytes at the front of output are data. A negative or too
        // large count would put the split outside the buffer, so such a step is dropped.
        if (step.kind != StepKind::ScsiCommand || step.first < 0 ||
            static_cast<std::size_t>(step.first) > step.output.size()) {
            continue;
        }
        const auto filled = static_cast<std::size_t>(step.first);
        // Rebuilds the reply that ScsiCommandStep flattened. With first at 36 and 54 bytes of
        // output, bytes 0 to 35 are data and the last 18 are sense. Failed steps are not filtered
        // out here; their status goes along to NoteScsiAnswer.
        ScsiReply reply;
        reply.status = step.ok ? IoStatus::success() : IoStatus::failure(step.systemText);
        reply.scsiStatus = static_cast<std::uint8_t>(step.code);
        reply.sense.assign(step.output.begin() + static_cast<std::ptrdiff_t>(filled),
                           step.output.end());
        reply.dataLength = filled;
        NoteScsiAnswer(recording, step.input, reply, std::span(step.output).first(filled));
    }
    return recording;
}

} // namespace tovalin
