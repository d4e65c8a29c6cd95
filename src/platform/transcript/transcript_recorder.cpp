#include "transcript_recorder.h"

#include "drive/nvme_handle.h"

namespace tovalin {

namespace {

TranscriptStep StepOf(StepKind kind)
{
    TranscriptStep step;
    step.kind = kind;
    return step;
}

TranscriptStep Outcome(StepKind kind, const IoStatus& status)
{
    TranscriptStep step = StepOf(kind);
    step.ok = status.ok;
    step.systemText = status.systemText;
    return step;
}

class RecordingHandle final : public DriveHandle {
public:
    RecordingHandle(std::unique_ptr<DriveHandle> handle, Transcript& transcript)
        : m_handle(std::move(handle)), m_transcript(transcript)
    {
    }

    AtaDevices devices() const override
    {
        const AtaDevices devices = m_handle->devices();
        TranscriptStep step = StepOf(StepKind::Devices);
        step.output = {devices.present, devices.packet};
        m_transcript.steps.push_back(std::move(step));
        return devices;
    }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        AtaReply reply = m_handle->execute(request, data);
        TranscriptStep step = Outcome(StepKind::AtaCommand, reply.status);
        step.second = request.device;
        step.input = AtaRequestBytes(request);
        step.number = static_cast<std::int64_t>(data.size());
        step.code = static_cast<std::uint32_t>(reply.fault);
        step.output.assign(data.begin(), data.end());
        step.registers = AtaRegisterBytes(reply.registers);
        m_transcript.steps.push_back(std::move(step));
        return reply;
    }

private:
    std::unique_ptr<DriveHandle> m_handle;
    Transcript& m_transcript;
};

class RecordingNvmeHandle final : public NvmeHandle {
public:
    RecordingNvmeHandle(std::unique_ptr<NvmeHandle> handle, Transcript& transcript)
        : m_handle(std::move(handle)), m_transcript(transcript)
    {
    }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return note(StepKind::NvmeIdentify, m_handle->identifyController(out), out);
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return note(StepKind::NvmeSmartLog, m_handle->readSmartLog(out), out);
    }

private:
    IoStatus note(StepKind kind, const IoStatus& status, std::span<const std::uint8_t> out)
    {
        TranscriptStep step = Outcome(kind, status);
        step.output.assign(out.begin(), out.end());
        m_transcript.steps.push_back(std::move(step));
        return status;
    }

    std::unique_ptr<NvmeHandle> m_handle;
    Transcript& m_transcript;
};

} // namespace

std::unique_ptr<DriveHandle> TranscriptRecorder::open(int driveNumber, IoStatus& status)
{
    return note(inner().open(driveNumber, status), driveNumber, status);
}

std::unique_ptr<DriveHandle> TranscriptRecorder::openForPowerMode(int driveNumber, IoStatus& status)
{
    return note(inner().openForPowerMode(driveNumber, status), driveNumber, status);
}

std::unique_ptr<DriveHandle> TranscriptRecorder::note(std::unique_ptr<DriveHandle> handle,
                                                      int driveNumber, const IoStatus& status)
{
    TranscriptStep step = Outcome(StepKind::Open, handle ? IoStatus::success() : status);
    step.second = driveNumber;
    m_transcript.steps.push_back(std::move(step));
    return handle ? std::make_unique<RecordingHandle>(std::move(handle), m_transcript) : nullptr;
}

std::unique_ptr<NvmeHandle> TranscriptRecorder::openNvme(int driveNumber, IoStatus& status)
{
    auto handle = inner().openNvme(driveNumber, status);
    TranscriptStep step = Outcome(StepKind::OpenNvme, handle ? IoStatus::success() : status);
    step.second = driveNumber;
    m_transcript.steps.push_back(std::move(step));
    return handle ? std::make_unique<RecordingNvmeHandle>(std::move(handle), m_transcript)
                  : nullptr;
}

} // namespace tovalin
