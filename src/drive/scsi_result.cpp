// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_result.h"

#include "attribute_state.h"

#include <limits>
#include <optional>
#include <string>

namespace tovalin {

namespace {

// Flattens the decoded pages of a SCSI drive into the fixed fields and the attribute slots of a
// TSmartResult. The health findings are judged once, and both the verdict and the slot states come
// from that judgement. Values pass through a clamp where the target type is narrower or signed,
// and absent fields take no slot. Because a slot is numbered by its turn, the order of the add
// calls in FillScsiSmartResult is part of the result.
constexpr std::uint64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::uint64_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// Compares while still unsigned, so 2^63 becomes 2^63 - 1 and not a negative number.
std::int64_t clamped(std::uint64_t value)
{
    return static_cast<std::int64_t>(value > kInt64Max ? kInt64Max : value);
}

// As above for 32-bit fields: 3,000,000,000 becomes 2,147,483,647.
std::int32_t clampedTo32(std::uint64_t value)
{
    return static_cast<std::int32_t>(value > kInt32Max ? kInt32Max : value);
}

// Fills the slots in order and keeps the counts of bad states.
class Slots {
public:
    explicit Slots(TSmartResult& result) : m_result(result) {}

    // The other add overloads and judged all end here, so this is the one place that writes a slot
    // and counts its state.
    void add(std::string_view name, std::int64_t value, std::string_view state = kStateAlwaysPasses)
    {
        // When the table is full, further fields are dropped silently, and a dropped one is not
        // counted as failing or warning either.
        if (m_slot == kSmartSlots) {
            return;
        }
        // The index starts at 0 but the id at 1: the first field goes to index 0 with id 1.
        m_result.AttrId[m_slot] = m_slot + 1;
        m_result.AttrName[m_slot] = name;
        m_result.AttrRaw[m_slot] = value;
        m_result.AttrState[m_slot] = state;
        if (state == kStateFailingNow) {
            ++m_result.FailingCount;
        } else if (state == kStateWarning) {
            ++m_result.WarningCount;
        }
        // Advances the slot and publishes the count in one step, so AttributeCount matches the
        // filled slots after each add.
        m_result.AttributeCount = ++m_slot;
    }
    // An absent value uses up no slot, so the fields after it move up by one id.
    void add(std::string_view name, const std::optional<int>& value)
    {
        if (value) {
            // An int widens to int64 by a standard conversion, which is preferred over wrapping it
            // in an optional, so this reaches the overload that writes the slot and does not call
            // itself.
            add(name, *value);
        }
    }
    void add(std::string_view name, const std::optional<std::uint64_t>& value)
    {
        if (value) {
            add(name, clamped(*value));
        }
    }
    // A field judged by a finding of `kind`: bad as the finding says, "OK" without one.
    void judged(std::string_view name, const std::optional<std::uint64_t>& value,
                const ScsiHealth& health, ScsiFindingKind kind)
    {
        // A field the drive did not report gets no slot, even if there is a finding of its kind.
        if (!value) {
            return;
        }
        std::string_view state = kStateOk;
        // The loop does not stop at a match, so with several findings of one kind the last one
        // decides the state.
        for (const ScsiFinding& finding : health.findings) {
            if (finding.kind == kind) {
                state =
                    finding.severity == ScsiSeverity::Failing ? kStateFailingNow : kStateWarning;
            }
        }
        add(name, clamped(*value), state);
    }

private:
    TSmartResult& m_result;
    int m_slot = 0;
};

// Adds three slots for a page that is present, fewer if some of its counters are absent. Only the
// uncorrected count is judged; `kind` must belong to the same page as `which`.
void addErrorCounters(Slots& slots, const std::optional<ScsiErrorCounters>& page,
                      const std::string& which, const ScsiHealth& health, ScsiFindingKind kind)
{
    if (!page) {
        return;
    }
    slots.add(which + " Errors Corrected", page->totalCorrected);
    slots.judged(which + " Errors Uncorrected", page->totalUncorrected, health, kind);
    slots.add(which + " Bytes Processed", page->bytesProcessed);
}

// Falls through on a missing reading, not just on a missing page: a temperature page without a
// current value still lets the environmental report answer.
std::optional<int> currentTemperature(const ScsiDrivePages& pages)
{
    if (pages.temperature && pages.temperature->current) {
        return pages.temperature->current;
    }
    if (pages.environment && pages.environment->current) {
        return pages.environment->current;
    }
    if (pages.health.informationalExceptions) {
        return pages.health.informationalExceptions->temperature;
    }
    return std::nullopt;
}

} // namespace

void FillScsiSmartResult(const ScsiDrivePages& pages, TSmartResult& result)
{
    // Comes before any slot is added, since Slots only ever increments the failing and warning
    // counts.
    ResetSmartAttributes(result);
    result.DeviceNumber = 0;
    const ScsiInquiry& inquiry = pages.inquiry;
    result.ModelNumber = ScsiModelText(inquiry);
    result.FirmwareRev = inquiry.revision;
    result.SerialNumber = pages.serial;
    result.TotalBytes = pages.capacity ? clamped(pages.capacity->bytes) : 0;

    const ScsiHealth health = JudgeScsiHealth(pages.health);
    result.Verdict = health.verdict;
    const std::optional<int> temperature = currentTemperature(pages);
    // 0 stands for "not reported" in this field, while the Temperature slot further down is left
    // out in that case.
    result.Temperature = temperature.value_or(0);
    if (pages.environment) {
        result.TemperatureHigh = pages.environment->lifetimeMaximum.value_or(0);
        result.TemperatureLow = pages.environment->lifetimeMinimum.value_or(0);
    }
    std::optional<std::uint64_t> powerOnHours;
    if (pages.backgroundScan && pages.backgroundScan->powerOnMinutes) {
        // Integer division drops the started hour: 119 minutes give 1. The unclamped hours are
        // kept for the last slot, and only the 32-bit field is limited.
        powerOnHours = *pages.backgroundScan->powerOnMinutes / 60;
        result.HoursRunning = clampedTo32(*powerOnHours);
    }
    const auto& grown = pages.health.grownDefects;
    if (grown && grown->count) {
        result.ReallocatedSectors = clampedTo32(*grown->count);
    }

    Slots slots(result);
    if (const auto& ie = pages.health.informationalExceptions) {
        // The code is widened before the shift, and the shift binds tighter than the OR: ASC 5Dh
        // with ASCQ 10h gives 5D10h, shown as 23824.
        slots.judged(kScsiInformationalExceptionName,
                     static_cast<std::uint64_t>(ie->asc) << 8 | ie->ascq, health,
                     ScsiFindingKind::InformationalException);
    }
    slots.add("Temperature", temperature);
    if (pages.temperature) {
        slots.add("Reference Temperature", pages.temperature->reference);
    }
    if (const auto& environment = pages.environment) {
        // The environmental report beside the temperature page: a drive may measure them at
        // different places, so both are shown.
        slots.add("Environmental Temperature", environment->current);
        slots.add("Lifetime Maximum Temperature", environment->lifetimeMaximum);
        slots.add("Lifetime Minimum Temperature", environment->lifetimeMinimum);
        slots.add("Maximum Temperature Since Power On", environment->maximumSincePowerOn);
        slots.add("Minimum Temperature Since Power On", environment->minimumSincePowerOn);
    }
    if (const auto& cycles = pages.startStop) {
        slots.add("Specified Start-Stop Cycles", cycles->specifiedStartStop);
        slots.add("Accumulated Start-Stop Cycles", cycles->accumulatedStartStop);
        slots.add("Specified Load-Unload Cycles", cycles->specifiedLoadUnload);
        slots.add("Accumulated Load-Unload Cycles", cycles->accumulatedLoadUnload);
    }
    addErrorCounters(slots, pages.health.writeErrors, "Write", health,
                     ScsiFindingKind::UncorrectedWriteErrors);
    addErrorCounters(slots, pages.health.readErrors, "Read", health,
                     ScsiFindingKind::UncorrectedReadErrors);
    addErrorCounters(slots, pages.health.verifyErrors, "Verify", health,
                     ScsiFindingKind::UncorrectedVerifyErrors);
    if (pages.nonMediumErrors) {
        slots.add("Non-Medium Errors", pages.nonMediumErrors->count);
    }
    if (grown && grown->count) {
        slots.judged(kScsiGrownDefectsName, std::optional<std::uint64_t>(*grown->count), health,
                     ScsiFindingKind::GrownDefects);
    }
    // The emptiness check must come first, as front() on an empty vector is undefined.
    if (pages.selfTests && !pages.selfTests->entries.empty()) {
        // The newest test's result code (0 passed, 1-2 aborted, 3-7 failed, Fh running); the
        // log window shows the whole list.
        slots.add("Last Self-test Result", pages.selfTests->entries.front().result);
    }
    // Last: a slot's number is its place, and the drive's history is kept by those numbers.
    slots.add("Power On Hours", powerOnHours);
}

} // namespace tovalin
