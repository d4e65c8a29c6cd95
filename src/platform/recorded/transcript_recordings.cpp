// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript_recordings.h"

#include "drive/ata_command.h"
#include "platform/transcript/transcript_reader.h"

#include <algorithm>

namespace tovalin {

namespace {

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
        if (!request || request->device != device || !step.ok) {
            continue;
        }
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
        if (step.ok && step.kind == StepKind::NvmeIdentify) {
            Keep(step.output, recording.identify.bytes);
        } else if (step.ok && step.kind == StepKind::NvmeSmartLog) {
            Keep(step.output, recording.smartLog.bytes);
        }
    }
    return recording;
}

} // namespace tovalin
