// SPDX-License-Identifier: GPL-3.0-or-later
#include "logs_json.h"

#include "drive/self_test_texts.h"
#include "json_writer.h"

namespace tovalin {

namespace {

// Turns the logs of one drive into a single JSON object followed by a line break. write() sets the
// order of the top-level keys and calls a helper for each optional log that is present; an absent
// one leaves out its key. All helpers append to the same m_json, which is never cleared, so one
// LogsWriter serves one document and DriveLogsJson() makes a new one for each call.
class LogsWriter {
public:
    std::string write(const DriveLogs& logs)
    {
        m_json.beginObject();
        // Any kind other than NVMe and SCSI is written as "ata".
        text("Kind", logs.kind == DriveKind::Nvme   ? "nvme"
                     : logs.kind == DriveKind::Scsi ? "scsi"
                                                    : "ata");
        text("ErrorText", logs.errorText);
        // The text and the remaining percentage are both worked out from this one status value,
        // which is printed as well. The abilities follow only when the status is there.
        if (logs.selfTestExecution) {
            const std::uint8_t status = *logs.selfTestExecution;
            m_json.key("SelfTestExecution");
            m_json.beginObject();
            number("Status", status);
            text("StatusText", SelfTestStatusText(status));
            number("RemainingPercent", SelfTestProgressOf(status).remainingPercent);
            m_json.endObject();
            abilities(logs.abilities);
        }
        // An NVMe drive gets its abilities whether or not any self-test log was read. This relies
        // on selfTestExecution being empty for NVMe, since the key would otherwise be written
        // twice.
        if (logs.kind == DriveKind::Nvme) {
            abilities(logs.abilities);
        }
        if (logs.nvmeSelfTests) {
            m_json.key("NvmeSelfTestRunning");
            m_json.beginObject();
            m_json.key("Running");
            m_json.value(logs.nvmeSelfTests->running);
            number("CompletionPercent", logs.nvmeSelfTests->completionPercent);
            m_json.endObject();
            // The NVMe entries are put into a SelfTestLog so that selfTests() can write them in
            // the same shape as those of other drives. Its own ErrorText is left at its default.
            SelfTestLog entries;
            entries.entries = logs.nvmeSelfTests->entries;
            selfTests(entries);
        }
        if (logs.selfTests) {
            selfTests(*logs.selfTests);
        }
        // Written even when there is nothing to say, unlike the logs themselves, so a reader can
        // count on the key.
        text("SelfTestsMissing", logs.selfTestsMissing);
        if (logs.errors) {
            errors(*logs.errors);
        }
        if (logs.nvmeErrors) {
            nvmeErrors(*logs.nvmeErrors);
        }
        text("ErrorsMissing", logs.errorsMissing);
        m_json.endObject();
        return m_json.text() + "\n";
    }

private:
    // Taking std::int64_t here widens every smaller integer before it reaches JsonWriter, where a
    // direct call with one would be ambiguous between the number and bool overloads.
    void number(const char* name, std::int64_t value)
    {
        m_json.key(name);
        m_json.value(value);
    }
    void text(const char* name, std::string_view value)
    {
        m_json.key(name);
        m_json.value(value);
    }

    // The minutes a drive gives for each test, where it gives them.
    void abilities(const SelfTestAbilities& abilities)
    {
        m_json.key("SelfTestAbilities");
        m_json.beginObject();
        m_json.key("ShortAndExtended");
        m_json.value(abilities.shortAndExtended);
        m_json.key("Conveyance");
        m_json.value(abilities.conveyance);
        // A time the drive does not give is left out instead of written as 0: with only
        // shortMinutes set, "ShortMinutes" is the only one of the three keys.
        for (const auto& [name, minutes] :
             {std::pair{"ShortMinutes", abilities.shortMinutes},
              std::pair{"ExtendedMinutes", abilities.extendedMinutes},
              std::pair{"ConveyanceMinutes", abilities.conveyanceMinutes}}) {
            if (minutes) {
                number(name, *minutes);
            }
        }
        m_json.endObject();
    }

    void selfTests(const SelfTestLog& log)
    {
        m_json.key("SelfTests");
        m_json.beginObject();
        text("ErrorText", log.errorText);
        m_json.key("Entries");
        m_json.beginArray();
        for (const SelfTestEntry& e : log.entries) {
            m_json.beginObject();
            number("Type", e.type);
            text("TypeText", e.typeText);
            number("Status", e.status);
            text("StatusText", e.statusText);
            number("RemainingPercent", e.remainingPercent);
            number("LifetimeHours", e.lifetimeHours);
            // The key is missing when the entry has no failing address, which keeps that case
            // apart from a failure at address 0.
            if (e.firstFailingLba) {
                number("FirstFailingLba", static_cast<std::int64_t>(*e.firstFailingLba));
            }
            m_json.endObject();
        }
        m_json.endArray();
        m_json.endObject();
    }

    void errors(const AtaErrorLog& log)
    {
        m_json.key("Errors");
        m_json.beginObject();
        text("ErrorText", log.errorText);
        // This is the count held in the log itself, not the number of entries listed below it, so
        // the two can differ.
        number("ErrorCount", log.errorCount);
        m_json.key("Entries");
        m_json.beginArray();
        for (const AtaErrorEntry& e : log.entries) {
            m_json.beginObject();
            number("Number", e.number);
            number("LifetimeHours", e.lifetimeHours);
            number("Error", e.error);
            number("Status", e.status);
            number("Lba", static_cast<std::int64_t>(e.lba));
            text("DeviceState", e.deviceState);
            m_json.endObject();
        }
        m_json.endArray();
        m_json.endObject();
    }

    void nvmeErrors(const NvmeErrorLog& log)
    {
        m_json.key("NvmeErrors");
        m_json.beginObject();
        text("ErrorText", log.errorText);
        m_json.key("Entries");
        m_json.beginArray();
        for (const NvmeErrorEntry& e : log.entries) {
            m_json.beginObject();
            // Here the count belongs to each entry, while the ATA log has one for the whole log.
            // The cast is needed because JsonWriter takes signed 64-bit numbers only.
            number("ErrorCount", static_cast<std::int64_t>(e.errorCount));
            number("SubmissionQueueId", e.submissionQueueId);
            number("CommandId", e.commandId);
            number("StatusCodeType", e.statusCodeType);
            number("StatusCode", e.statusCode);
            m_json.key("DoNotRetry");
            m_json.value(e.doNotRetry);
            number("Lba", static_cast<std::int64_t>(e.lba));
            number("NamespaceId", e.namespaceId);
            m_json.endObject();
        }
        m_json.endArray();
        m_json.endObject();
    }

    JsonWriter m_json;
};

} // namespace

std::string DriveLogsJson(const DriveLogs& logs)
{
    // The temporary writer lives until the end of this statement, and write() returns a string of
    // its own, so nothing refers to it afterwards.
    return LogsWriter().write(logs);
}

} // namespace tovalin
