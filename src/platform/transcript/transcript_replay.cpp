// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript_replay.h"

#include "drive/fixed_disk_size.h"
#include "drive/nvme_handle.h"
#include "transcript_reader.h"

#include <algorithm>

namespace tovalin {

// Answers the drive layer's calls from a recorded transcript, strictly in its order.
// TranscriptReplay and all handles it opens share one Cursor, so their calls draw on a single
// sequence of steps. A call takes the next step if the kind and the request agree, and gets the
// recorded status, data and registers; if they do not, the cursor is broken and every later take
// fails too. The handles own the Cursor jointly and can therefore outlive the TranscriptReplay.
struct TranscriptReplay::Cursor {
    Transcript transcript;
    std::size_t next = 0;
    bool broken = false;

    // The next step when it is of `kind` and `matches` it; else nothing, for good.
    template <typename Match> const TranscriptStep* take(StepKind kind, Match matches)
    {
        // The tests run in this order so that the index is in range before it is used and
        // `matches` sees only steps of its own kind. With the steps Open, Devices, AtaCommand,
        // asking for the AtaCommand straight after the Open breaks the replay, and a Devices call
        // after that fails although its step is next.
        if (broken || next >= transcript.steps.size() || transcript.steps[next].kind != kind ||
            !matches(transcript.steps[next])) {
            broken = true;
            return nullptr;
        }
        // The pointer stays valid while the Cursor lives, because no step is added or removed
        // after construction.
        return &transcript.steps[next++];
    }
    // For kinds whose request is nothing but the kind itself.
    const TranscriptStep* take(StepKind kind)
    {
        return take(kind, [](const TranscriptStep&) { return true; });
    }
};

namespace {

using Cursor = TranscriptReplay::Cursor;

IoStatus Mismatch()
{
    return IoStatus::failure(TranscriptReplay::kMismatchText);
}

IoStatus StatusOf(const TranscriptStep& step)
{
    return step.ok ? IoStatus::success() : IoStatus::failure(step.systemText);
}

// Copies a step's answer into the caller's buffer; a size that differs is a mismatch.
bool CopyOutput(const TranscriptStep& step, std::span<std::uint8_t> out)
{
    // Tested before copying, so a mismatch leaves the caller's buffer untouched.
    if (step.output.size() != out.size()) {
        return false;
    }
    std::copy(step.output.begin(), step.output.end(), out.begin());
    return true;
}

class ReplayHandle final : public DriveHandle {
public:
    ReplayHandle(std::shared_ptr<Cursor> cursor, std::string name)
        : m_cursor(std::move(cursor)), m_name(std::move(name))
    {
    }

    std::string deviceName() const override { return m_name; }

    // A step that does not match leaves the replay broken, so the next command fails.
    AtaDevices devices() const override
    {
        const TranscriptStep* step = m_cursor->take(StepKind::Devices);
        // The size test guards the two reads below. The interface has no status to return, so the
        // failure is kept in the cursor.
        if (step == nullptr || step->output.size() != 2) {
            m_cursor->broken = true;
            return {};
        }
        return {step->output[0], step->output[1]};
    }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // The request is put in the form a step holds and compared as bytes, so the recorded one
        // need not be decoded.
        const std::vector<std::uint8_t> asked = AtaRequestBytes(request);
        const TranscriptStep* step =
            m_cursor->take(StepKind::AtaCommand, [&](const TranscriptStep& s) {
                // The device is not part of the request bytes and is compared on its own. `number`
                // is the length of the caller's buffer: a step recorded for 512 bytes does not
                // answer a call with 256.
                return s.second == request.device && s.input == asked &&
                       s.number == static_cast<std::int64_t>(data.size());
            });
        // No registers is a valid answer, but registers that do not decode are not: 0 or 7 bytes
        // pass, 3 make the call a mismatch.
        if (step == nullptr || !CopyOutput(*step, data) ||
            (!step->registers.empty() && !AtaRegistersFrom(step->registers))) {
            return {Mismatch(), AtaFault::None, std::nullopt};
        }
        // A command that failed when recorded still returns its data, fault and registers, so the
        // caller can judge it as it would a live one.
        return {StatusOf(*step), static_cast<AtaFault>(step->code),
                AtaRegistersFrom(step->registers)};
    }

private:
    std::shared_ptr<Cursor> m_cursor;
    std::string m_name;
};

class ReplayNvmeHandle final : public NvmeHandle {
public:
    ReplayNvmeHandle(std::shared_ptr<Cursor> cursor, std::string name)
        : m_cursor(std::move(cursor)), m_name(std::move(name))
    {
    }

    std::string deviceName() const override { return m_name; }

    IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) override
    {
        return answer(StepKind::NvmeIdentify, out);
    }
    IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) override
    {
        return answer(StepKind::NvmeSmartLog, out);
    }
    IoStatus readErrorLog(std::span<std::uint8_t> out) override
    {
        return answer(StepKind::NvmeErrorLog, out);
    }
    IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) override
    {
        return answer(StepKind::NvmeSelfTestLog, out);
    }

private:
    IoStatus answer(StepKind kind, std::span<std::uint8_t> out)
    {
        const TranscriptStep* step = m_cursor->take(kind);
        // The length must agree for a recorded failure as well, and its bytes are copied out
        // before the failure is returned.
        return step != nullptr && CopyOutput(*step, out) ? StatusOf(*step) : Mismatch();
    }

    std::shared_ptr<Cursor> m_cursor;
    std::string m_name;
};

class ReplayScsiHandle final : public ScsiHandle {
public:
    ReplayScsiHandle(std::shared_ptr<Cursor> cursor, std::string name)
        : m_cursor(std::move(cursor)), m_name(std::move(name))
    {
    }

    std::string deviceName() const override { return m_name; }

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override
    {
        const TranscriptStep* step =
            m_cursor->take(StepKind::ScsiCommand, [&](const TranscriptStep& s) {
                // The form of std::equal with both ends also compares the lengths, so a 6-byte CDB
                // does not match a 10-byte one that starts alike.
                return std::equal(s.input.begin(), s.input.end(), cdb.begin(), cdb.end()) &&
                       s.number == static_cast<std::int64_t>(data.size());
            });
        // A step that holds what no reply can (more data than was asked, a status wider than
        // a byte, sense data after GOOD) did not come from a drive: the replay breaks on it.
        const auto filled = step != nullptr ? static_cast<std::size_t>(step->first) : 0;
        // The null and sign tests come first because the later ones read the step and trust
        // `filled`; a negative `first` would have become a huge size. Keeping `filled` within both
        // the output and `data` is what keeps the copies below in bounds.
        if (step == nullptr || step->first < 0 || filled > step->output.size() ||
            filled > data.size() || step->code > 0xFF ||
            (step->ok && filled < step->output.size())) {
            m_cursor->broken = true;
            ScsiReply mismatch;
            mismatch.status = Mismatch();
            return mismatch;
        }
        // The output holds the data and then the sense bytes: with `first` 36 and 54 bytes of
        // output, 36 go to the caller and the last 18 become the sense data. The rest of `data` is
        // left as it was, so callers go by `dataLength`.
        std::copy_n(step->output.begin(), filled, data.begin());
        ScsiReply reply;
        reply.status = StatusOf(*step);
        reply.scsiStatus = static_cast<std::uint8_t>(step->code);
        reply.sense.assign(step->output.begin() + static_cast<std::ptrdiff_t>(filled),
                           step->output.end());
        reply.dataLength = filled;
        return reply;
    }

private:
    std::shared_ptr<Cursor> m_cursor;
    std::string m_name;
};

} // namespace

// Starts at the first step, unbroken, by the Cursor's default members.
TranscriptReplay::TranscriptReplay(Transcript transcript)
    : m_cursor(std::make_shared<Cursor>(Cursor{std::move(transcript)}))
{
}

namespace {

// The open step of `driveNumber` next in the transcript, when it opened; else nothing, with why.
const TranscriptStep* TakeOpen(TranscriptReplay::Cursor& cursor, StepKind kind, int driveNumber,
                               IoStatus& status)
{
    const TranscriptStep* step =
        cursor.take(kind, [&](const TranscriptStep& s) { return s.second == driveNumber; });
    if (step == nullptr) {
        status = Mismatch();
        return nullptr;
    }
    // A recorded failure is a match: its step is used up and the replay goes on, so a failed Open
    // can be followed by an OpenScsi of the same drive. `status` is written only when nothing is
    // returned.
    if (!step->ok) {
        status = StatusOf(*step);
        return nullptr;
    }
    return step;
}

} // namespace

std::unique_ptr<DriveHandle> TranscriptReplay::open(int driveNumber, IoStatus& status)
{
    const TranscriptStep* step = TakeOpen(*m_cursor, StepKind::Open, driveNumber, status);
    // The handle shares this cursor, so its first command is checked against the step right after
    // the open.
    return step ? std::make_unique<ReplayHandle>(m_cursor, DeviceNameOf(*step)) : nullptr;
}

std::unique_ptr<NvmeHandle> TranscriptReplay::openNvme(int driveNumber, IoStatus& status)
{
    // The kind must agree too: an Open step for the same drive does not answer this call and
    // breaks the replay.
    const TranscriptStep* step = TakeOpen(*m_cursor, StepKind::OpenNvme, driveNumber, status);
    return step ? std::make_unique<ReplayNvmeHandle>(m_cursor, DeviceNameOf(*step)) : nullptr;
}

std::unique_ptr<ScsiHandle> TranscriptReplay::openScsi(int driveNumber, IoStatus& status)
{
    const TranscriptStep* step = TakeOpen(*m_cursor, StepKind::OpenScsi, driveNumber, status);
    return step ? std::make_unique<ReplayScsiHandle>(m_cursor, DeviceNameOf(*step)) : nullptr;
}

} // namespace tovalin
