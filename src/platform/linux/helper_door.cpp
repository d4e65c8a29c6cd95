// SPDX-License-Identifier: GPL-3.0-or-later
#include "helper_door.h"

#include "error_text.h"

#include <algorithm>
#include <cerrno>

namespace tovalin {

namespace {

// A device the helper holds open for this side; let go in the helper when let go here.
class HelperDoorHandle final : public DoorHandle {
public:
    HelperDoorHandle(DoorLink& link, std::uint32_t handle, std::string name)
        : m_link(link), m_handle(handle), m_name(std::move(name))
    {
    }

    ~HelperDoorHandle() override
    {
        DoorRequest request;
        request.kind = DoorRequestKind::Close;
        request.handle = m_handle;
        std::string problem;
        m_link.ask(request, problem); // a helper that has gone has let it go already
    }

    std::string name() const override { return m_name; }

    SgIoAnswer sgIo(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> dataIn,
                    std::span<std::uint8_t> sense) override
    {
        // The caller's buffer size travels as the data length, so it bounds both the request and
        // the copy below.
        DoorRequest request = command(DoorRequestKind::SgIo, dataIn.size());
        request.cdb.assign(cdb.begin(), cdb.end());
        const std::optional<DoorAnswer> answer = ask(request);
        if (!answer || !answer->status.ok) {
            // Without an answer the reason is the text ask() left in m_problem; with one it is the
            // helper's own status. Either way dataIn and sense stay untouched.
            return {answer ? answer->status : IoStatus::failure(m_problem)};
        }
        // The answer's length is set by the other process, so the copy stops at the shorter side:
        // 96 bytes for a 512-byte buffer fill the first 96 and leave the rest as it was.
        std::copy_n(answer->data.begin(), std::min(answer->data.size(), dataIn.size()),
                    dataIn.begin());
        SgIoAnswer sg = answer->sg;
        // Counts what is really copied into the caller's buffer, replacing the length in the
        // answer: 32 sense bytes for an 18-byte buffer give 18.
        sg.senseLength = std::min(answer->sense.size(), sense.size());
        std::copy_n(answer->sense.begin(), sg.senseLength, sense.begin());
        return sg;
    }

    IoStatus nvmeAdmin(NvmeAdminKind kind, std::uint32_t selfTestCode,
                       std::span<std::uint8_t> data) override
    {
        DoorRequest request = command(DoorRequestKind::NvmeAdmin, data.size());
        request.nvmeKind = kind;
        request.selfTestCode = static_cast<std::uint8_t>(selfTestCode);
        const std::optional<DoorAnswer> answer = ask(request);
        if (!answer) {
            return IoStatus::failure(m_problem);
        }
        // Unlike in sgIo, data is copied before the status is looked at, so a failed command can
        // still change the buffer; the returned status tells whether to use it.
        std::copy_n(answer->data.begin(), std::min(answer->data.size(), data.size()), data.begin());
        return answer->status;
    }

private:
    DoorRequest command(DoorRequestKind kind, std::size_t dataLength) const
    {
        DoorRequest request;
        request.kind = kind;
        request.handle = m_handle;
        request.dataLength = static_cast<std::uint32_t>(dataLength);
        return request;
    }

    std::optional<DoorAnswer> ask(const DoorRequest& request)
    {
        // Checked before sending because the helper ends on a request it refuses, which would cost
        // the other open devices their helper too. The limits themselves still pass.
        if (request.dataLength > DoorRequest::kMaxDataIn ||
            request.cdb.size() > DoorRequest::kMaxCdb) {
            m_problem = "The command is larger than the helper takes";
            return std::nullopt;
        }
        return m_link.ask(request, m_problem);
    }

    // Borrowed, not owned: the link must outlive this handle, whose destructor still sends a
    // request through it.
    DoorLink& m_link;
    std::uint32_t m_handle;
    std::string m_name;
    // Set when ask() returns nothing, and read by sgIo and nvmeAdmin straight after that.
    std::string m_problem;
};

} // namespace

std::unique_ptr<DoorHandle> HelperDoor::open(int driveNumber, DoorKind kind, IoStatus& status)
{
    if (!DoorRequest::inRange(driveNumber)) {
        // No drive the helper would open: failed here as a drive that is not there fails,
        // rather than sending a request that ends the helper.
        status = IoStatus::failure(ErrnoText(ENOENT));
        return nullptr;
    }
    DoorRequest request;
    request.kind = DoorRequestKind::Open;
    request.driveNumber = driveNumber;
    request.doorKind = kind;
    std::string problem;
    const std::optional<DoorAnswer> answer = m_link.ask(request, problem);
    if (!answer || !answer->status.ok) {
        // No answer means the link failed and `problem` says why; an answer that is not ok carries
        // the helper's reason for this drive.
        status = answer ? answer->status : IoStatus::failure(problem);
        return nullptr;
    }
    status = IoStatus::success();
    // The number is the one the link hands out. HelperProcess maps it to the current helper's own
    // handle, so it stays usable after a restart.
    return std::make_unique<HelperDoorHandle>(m_link, answer->handle, answer->name);
}

std::optional<std::int64_t> HelperDoor::diskBytes(int driveNumber)
{
    if (!DoorRequest::inRange(driveNumber)) {
        return std::nullopt;
    }
    DoorRequest request;
    request.kind = DoorRequestKind::DiskBytes;
    request.driveNumber = driveNumber;
    std::string problem;
    const std::optional<DoorAnswer> answer = m_link.ask(request, problem);
    // A drive out of range, a failed link and a refusal all come back as no size; the reason in
    // `problem` is dropped.
    if (!answer || !answer->status.ok) {
        return std::nullopt;
    }
    return answer->bytes;
}

} // namespace tovalin
