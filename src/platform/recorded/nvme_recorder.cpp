/*
 * Wraps the NVMe handle another DriveIo opens and copies each successfully read identify page and
 * SMART log into the recorder's recording, while the caller gets the same bytes and status. The
 * handle writes through a reference to that recording, so the recorder must outlive it, and each
 * new NVMe open starts the recording over.
 */
#include "nvme_recorder.h"

#include "drive/nvme_handle.h"

#include <algorithm>

namespace tovalin {

class NvmeRecorder::Handle final : public NvmeHandle {
public:
    Handle(std::unique_ptr<NvmeHandle> inner, RecordedNvme& recording)
        : m_inner(std::move(inner)), m_recording(recording)
    {
    }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return keep(m_inner->identifyController(out), out, m_recording.identify);
    }

    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return keep(m_inner->readSmartLog(out), out, m_recording.smartLog);
    }

private:
    template <std::size_t Size>
    static IoStatus keep(IoStatus status, std::span<std::uint8_t, Size> out,
                         RecordedPage<Size>& page)
    {
        // A failed read leaves the page as it was; a success also clears the problem text.
        if (status.ok) {
            page.bytes.emplace();
            std::copy(out.begin(), out.end(), page.bytes->begin());
            page.problem.clear();
        }
        return status;
    }

    std::unique_ptr<NvmeHandle> m_inner;
    RecordedNvme& m_recording;
};

std::unique_ptr<NvmeHandle> NvmeRecorder::openNvme(int driveNumber, IoStatus& status)
{
    // Cleared before the open, so a failed one leaves no pages of an earlier drive behind.
    m_recording = {};
    auto inner = m_drives.openNvme(driveNumber, status);
    if (!inner) {
        return nullptr;
    }
    return std::make_unique<Handle>(std::move(inner), m_recording);
}

} // namespace tovalin
