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

class RecordingDiskSize final : public DiskSizeIo {
public:
    RecordingDiskSize(std::unique_ptr<DiskSizeIo> disk, Transcript& transcript)
        : m_disk(std::move(disk)), m_transcript(transcript)
    {
    }

    std::optional<std::int64_t> extendedGeometrySize() override
    {
        const auto size = m_disk->extendedGeometrySize();
        TranscriptStep step = StepOf(StepKind::ExtendedGeometry);
        step.ok = size.has_value();
        step.number = size.value_or(0);
        m_transcript.steps.push_back(std::move(step));
        return size;
    }
    std::optional<DiskGeometry> classicGeometry() override
    {
        const auto geometry = m_disk->classicGeometry();
        TranscriptStep step = StepOf(StepKind::ClassicGeometry);
        step.ok = geometry.has_value();
        if (geometry) {
            step.number = geometry->Cylinders;
            step.first = static_cast<std::int32_t>(geometry->TracksPerCylinder);
            step.second = static_cast<std::int32_t>(geometry->SectorsPerTrack);
            step.code = geometry->BytesPerSector;
        }
        m_transcript.steps.push_back(std::move(step));
        return geometry;
    }
    bool seek(std::int64_t offset) override
    {
        const bool ok = m_disk->seek(offset);
        TranscriptStep step = StepOf(StepKind::Seek);
        step.number = offset;
        step.ok = ok;
        m_transcript.steps.push_back(std::move(step));
        return ok;
    }
    std::optional<std::size_t> read(std::span<std::uint8_t, kProbeReadSize> buffer) override
    {
        const auto count = m_disk->read(buffer);
        TranscriptStep step = StepOf(StepKind::ReadSector);
        step.ok = count.has_value();
        if (count) {
            step.output.assign(buffer.begin(),
                               buffer.begin() +
                                   static_cast<std::ptrdiff_t>(std::min(*count, buffer.size())));
            step.number = static_cast<std::int64_t>(*count);
        }
        m_transcript.steps.push_back(std::move(step));
        return count;
    }

private:
    std::unique_ptr<DiskSizeIo> m_disk;
    Transcript& m_transcript;
};

} // namespace

std::unique_ptr<DriveHandle> TranscriptRecorder::open(int driveNumber, IoStatus& status)
{
    return note(m_drives.open(driveNumber, status), driveNumber, status);
}

std::unique_ptr<DriveHandle> TranscriptRecorder::openForPowerMode(int driveNumber, IoStatus& status)
{
    return note(m_drives.openForPowerMode(driveNumber, status), driveNumber, status);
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
    auto handle = m_drives.openNvme(driveNumber, status);
    TranscriptStep step = Outcome(StepKind::OpenNvme, handle ? IoStatus::success() : status);
    step.second = driveNumber;
    m_transcript.steps.push_back(std::move(step));
    return handle ? std::make_unique<RecordingNvmeHandle>(std::move(handle), m_transcript)
                  : nullptr;
}

std::unique_ptr<DiskSizeIo> DiskTranscriptRecorder::openDisk(int driveNumber)
{
    auto disk = m_disks.openDisk(driveNumber);
    TranscriptStep step = StepOf(StepKind::OpenDisk);
    step.second = driveNumber;
    step.ok = disk != nullptr;
    m_transcript.steps.push_back(std::move(step));
    return disk ? std::make_unique<RecordingDiskSize>(std::move(disk), m_transcript) : nullptr;
}

} // namespace tovalin
