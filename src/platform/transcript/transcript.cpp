// SPDX-License-Identifier: GPL-3.0-or-later
#include "transcript.h"

#include <algorithm>

namespace tovalin {

namespace {

class Writer {
public:
    void u8(std::uint8_t v) { m_bytes.push_back(v); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    // Writes a 32-bit length and then the bytes, so a reader knows where the field ends. An empty
    // field still takes its four length bytes.
    void bytes(std::span<const std::uint8_t> data)
    {
        u32(static_cast<std::uint32_t>(data.size()));
        m_bytes.insert(m_bytes.end(), data.begin(), data.end());
    }
    // Moves the buffer out, so this is the last call on a writer.
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    // Lowest byte first, whatever the machine's own byte order: 300 in four bytes is 44, 1, 0, 0.
    void put(std::uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i) {
            m_bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    std::vector<std::uint8_t> m_bytes;
};

// The part shared by the steps that report a status. The remaining fields keep their defaults
// until the caller sets those its kind uses.
TranscriptStep Outcome(StepKind kind, const IoStatus& status)
{
    TranscriptStep step;
    step.kind = kind;
    step.ok = status.ok;
    step.systemText = status.systemText;
    return step;
}

} // namespace

// Always eight bytes in this order, with the transfer mode last after the seven registers. The
// order is part of the recorded format, so it must not follow a reordering of the struct.
std::vector<std::uint8_t> AtaRequestBytes(const AtaRequest& request)
{
    const AtaTaskFile& r = request.registers;
    return {r.features, r.count,  r.lbaLow,  r.lbaMid,
            r.lbaHigh,  r.device, r.command, static_cast<std::uint8_t>(request.transfer)};
}

// No registers gives an empty list and not seven zeros, so a missing answer stays distinct from
// registers that really were zero.
std::vector<std::uint8_t> AtaRegisterBytes(const std::optional<AtaRegisters>& registers)
{
    if (!registers) {
        return {};
    }
    const AtaRegisters& r = *registers;
    return {r.error, r.count, r.lbaLow, r.lbaMid, r.lbaHigh, r.device, r.status};
}

TranscriptStep OpenStep(StepKind kind, int driveNumber, const IoStatus& status,
                        const std::string& deviceName)
{
    TranscriptStep step = Outcome(kind, status);
    // The meaning of second depends on the kind: here it is the drive number, in an ATA command
    // step the device on that drive.
    step.second = driveNumber;
    // A kernel name is far shorter than a step's request may be; one that is not is left out.
    if (deviceName.size() <= TranscriptLimits::kMaxInput) {
        step.input.assign(deviceName.begin(), deviceName.end());
    }
    return step;
}

std::string DeviceNameOf(const TranscriptStep& step)
{
    return {step.input.begin(), step.input.end()};
}

TranscriptStep DevicesStep(const AtaDevices& devices)
{
    TranscriptStep step;
    step.kind = StepKind::Devices;
    step.output = {devices.present, devices.packet};
    return step;
}

// The request goes into input, the fault into code, and the length of data into number. All of
// data is stored whatever the status says, so the caller decides what a failed command leaves
// behind.
TranscriptStep AtaCommandStep(const AtaRequest& request, const AtaReply& reply,
                              std::span<const std::uint8_t> data)
{
    TranscriptStep step = DataStep(StepKind::AtaCommand, reply.status, data);
    step.second = request.device;
    step.input = AtaRequestBytes(request);
    step.number = static_cast<std::int64_t>(data.size());
    step.code = static_cast<std::uint32_t>(reply.fault);
    step.registers = AtaRegisterBytes(reply.registers);
    return step;
}

TranscriptStep DataStep(StepKind kind, const IoStatus& status, std::span<const std::uint8_t> data)
{
    TranscriptStep step = Outcome(kind, status);
    step.output.assign(data.begin(), data.end());
    return step;
}

TranscriptStep ScsiCommandStep(std::span<const std::uint8_t> cdb, const ScsiReply& reply,
                               std::span<const std::uint8_t> data)
{
    // A failed command counts as no data, and a reply that claims more than the buffer holds is
    // cut to the buffer. With a 96-byte buffer and a reply of 36, first is 36 and number is 96.
    const std::size_t filled = reply.status.ok ? std::min(reply.dataLength, data.size()) : 0;
    TranscriptStep step = DataStep(StepKind::ScsiCommand, reply.status, data.first(filled));
    step.input.assign(cdb.begin(), cdb.end());
    step.number = static_cast<std::int64_t>(data.size());
    step.code = reply.scsiStatus;
    step.first = static_cast<std::int32_t>(filled);
    // Sense bytes are appended after the data with no length of their own. Only first marks the
    // border, and RecordedScsiOf splits the output there, so this must come after the data is in
    // place.
    step.output.insert(step.output.end(), reply.sense.begin(), reply.sense.end());
    return step;
}

std::vector<std::uint8_t> EncodeTranscript(const Transcript& transcript)
{
    // The order of the writes below is the format itself, so a reader must take the fields in the
    // same order. An empty transcript is 8 bytes, and a step whose four variable fields are empty
    // adds 38.
    Writer out;
    out.u32(kTranscriptMagic);
    out.u32(static_cast<std::uint32_t>(transcript.steps.size()));
    for (const TranscriptStep& step : transcript.steps) {
        out.u8(static_cast<std::uint8_t>(step.kind));
        // The casts to unsigned keep the bit pattern of negative values: -1 is written as four
        // bytes of 255 and can be turned back by the opposite cast.
        out.u32(static_cast<std::uint32_t>(step.first));
        out.u32(static_cast<std::uint32_t>(step.second));
        out.u32(step.code);
        out.u64(static_cast<std::uint64_t>(step.number));
        out.bytes(step.input);
        out.u8(step.ok ? 1 : 0);
        out.bytes(std::span(reinterpret_cast<const std::uint8_t*>(step.systemText.data()),
                            step.systemText.size()));
        out.bytes(step.output);
        out.bytes(step.registers);
    }
    return out.take();
}

} // namespace tovalin
