// SPDX-License-Identifier: GPL-3.0-or-later
// The event-log loader on any file content. Every record read back is written and read again
// unchanged: the line format loses nothing the loader accepted.

#include "fuzz_check.h"
#include "settings/event_log.h"

#include <cstdint>
#include <string_view>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<LogRecord> records = EventLog::parseText(text);
    Require(records.size() <= size, "no more records than bytes");
    for (const LogRecord& record : records) {
        Require(record.Time.find(']') == std::string::npos, "a time holds no ]");
        LogRecord again;
        Require(EventLog::parseLine(EventLog::formatLine(record), again), "a written line reads");
        Require(again == record, "a record reads back as it was written");
    }
    return 0;
}
