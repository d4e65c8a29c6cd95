// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript_recorder.h"

#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"

namespace tovalin {

namespace {

// Passes the drive layer's opens and commands on to the real drives and notes each in a transcript
// once its outcome is known. TranscriptRecorder wraps every handle it opens in a recording handle,
// and that handle adds its commands to the same transcript, so the steps of all handles lie in one
// sequence in the order of the calls. The replay relies on that order. The transcript is held by
// reference, so it must outlive both the recorder and the handles it gave out.
class RecordingHandle final : public DriveHandle {
public:
    RecordingHandle(std::unique_ptr<DriveHandle> handle, Transcript& transcript)
        : m_handle(std::move(handle)), m_transcript(transcript)
    {
    }

    AtaDevices devices() const override
    {
        // Adds a step although the method is const, as constness does not reach through the
        // reference member. Each call notes a step of its own, so the replayed read must ask just
        // as often.
        const AtaDevices devices = m_handle->devices();
        m_transcript.steps.push_back(DevicesStep(devices));
        return devices;
    }

    // Not noted as a step: the open step already holds the name, and the replay answers from
    // there.
    std::string deviceName() const override { return m_handle->deviceName(); }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // The command runs first because it fills `data`; a step built before it would hold the
        // buffer's old contents.
        AtaReply reply = m_handle->execute(request, data);
        m_transcript.steps.push_back(AtaCommandStep(request, reply, data));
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
        // The inner call is an argument, so it has finished before the body of note() runs, and
        // `out` already holds the answer when the step is built from it.
        return note(StepKind::NvmeIdentify, m_handle->identifyController(out), out);
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return note(StepKind::NvmeSmartLog, m_handle->readSmartLog(out), out);
    }
    IoStatus readErrorLog(std::span<std::uint8_t> out) override
    {
        // The caller picks the length here, unlike in the fixed-size reads. The replay answers
        // only a buffer as long as the recorded output.
        return note(StepKind::NvmeErrorLog, m_handle->readErrorLog(out), out);
    }
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override
    {
        return note(StepKind::NvmeSelfTestLog, m_handle->readSelfTestLog(out), out);
    }
    std::string deviceName() const override { return m_handle->deviceName(); }

private:
    // Hands the status back unchanged, so the drive layer acts as it would without a recorder.
    IoStatus note(StepKind kind, const IoStatus& status, std::span<const std::uint8_t> out)
    {
        m_transcript.steps.push_back(DataStep(kind, status, out));
        return status;
    }

    std::unique_ptr<NvmeHandle> m_handle;
    Transcript& m_transcript;
};

class RecordingScsiHandle final : public ScsiHandle {
public:
    RecordingScsiHandle(std::unique_ptr<ScsiHandle> handle, Transcript& transcript)
        : m_handle(std::move(handle)), m_transcript(transcript)
    {
    }

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override
    {
        ScsiReply reply = m_handle->execute(cdb, data);
        // Built after the command, since the step needs `reply.dataLength` to know how much of
        // `data` the drive filled.
        m_transcript.steps.push_back(ScsiCommandStep(cdb, reply, data));
        return reply;
    }
    std::string deviceName() const override { return m_handle->deviceName(); }

private:
    std::unique_ptr<ScsiHandle> m_handle;
    Transcript& m_transcript;
};

} // namespace

std::unique_ptr<DriveHandle> TranscriptRecorder::open(int driveNumber, IoStatus& status)
{
    // note() takes `status` by reference and so sees what the inner open wrote to it, in whatever
    // order the arguments are evaluated. Taken by value, it could hold the state from before the
    // open.
    return note(inner().open(driveNumber, status), driveNumber, status);
}

std::unique_ptr<DriveHandle> TranscriptRecorder::openForPowerMode(int driveNumber, IoStatus& status)
{
    return note(inner().openForPowerMode(driveNumber, status), driveNumber, status);
}

std::unique_ptr<DriveHandle> TranscriptRecorder::note(std::unique_ptr<DriveHandle> handle,
                                                      int driveNumber, const IoStatus& status)
{
    // The handle decides the outcome: `status` is looked at only when there is none. The name has
    // to be read here, before the handle is moved into its wrapper below.
    m_transcript.steps.push_back(OpenStep(StepKind::Open, driveNumber,
                                          handle ? IoStatus::success() : status,
                                          handle ? handle->deviceName() : std::string()));
    // A failed open leaves its step in the transcript but gives no handle to record through.
    return handle ? std::make_unique<RecordingHandle>(std::move(handle), m_transcript) : nullptr;
}

std::unique_ptr<DriveHandle> TranscriptRecorder::openForLogs(int driveNumber, IoStatus& status)
{
    // Also noted as a plain Open step; the kind of access asked for is not kept.
    return note(inner().openForLogs(driveNumber, status), driveNumber, status);
}

std::unique_ptr<NvmeHandle> TranscriptRecorder::openNvme(int driveNumber, IoStatus& status)
{
    return note(inner().openNvme(driveNumber, status), driveNumber, status);
}

std::unique_ptr<NvmeHandle> TranscriptRecorder::openNvmeForLogs(int driveNumber, IoStatus& status)
{
    return note(inner().openNvmeForLogs(driveNumber, status), driveNumber, status);
}

// The overload for NVMe handles, chosen by the handle's type; it differs from the one above in the
// step's kind and the wrapper.
std::unique_ptr<NvmeHandle> TranscriptRecorder::note(std::unique_ptr<NvmeHandle> handle,
                                                     int driveNumber, const IoStatus& status)
{
    m_transcript.steps.push_back(OpenStep(StepKind::OpenNvme, driveNumber,
                                          handle ? IoStatus::success() : status,
                                          handle ? handle->deviceName() : std::string()));
    return handle ? std::make_unique<RecordingNvmeHandle>(std::move(handle), m_transcript)
                  : nullptr;
}

// The steps of note() written out in place, as this is the only open that yields a SCSI handle.
std::unique_ptr<ScsiHandle> TranscriptRecorder::openScsi(int driveNumber, IoStatus& status)
{
    auto handle = inner().openScsi(driveNumber, status);
    m_transcript.steps.push_back(OpenStep(StepKind::OpenScsi, driveNumber,
                                          handle ? IoStatus::success() : status,
                                          handle ? handle->deviceName() : std::string()));
    return handle ? std::make_unique<RecordingScsiHandle>(std::move(handle), m_transcript)
                  : nullptr;
}

} // namespace tovalin
