// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_json.h"

#include "json_writer.h"

namespace tovalin {

namespace {

// Writes one drive's read result as a single JSON object, ending in a line feed. The scalar fields
// come first, then the verdict as a word, the outcome of the read and its error text, and last an
// array built from the parallel per-slot arrays of the result. Keys appear in the order of the
// calls, and each key must be followed directly by its value.
std::string_view VerdictName(DriveVerdict verdict)
{
    switch (verdict) {
    case DriveVerdict::Passed:
        return "passed";
    case DriveVerdict::Failing:
        return "failing";
    // Leaves the switch for the shared return, which also covers a value outside the enumerators.
    // With no default label, compilers can warn when a new enumerator is not handled.
    case DriveVerdict::Unknown:
        break;
    }
    return "unknown";
}

} // namespace

std::string SmartResultJson(const TSmartResult& r, bool readOk, const std::string& errorText)
{
    JsonWriter json;
    json.beginObject();
    const auto number = [&json](const char* name, std::int64_t value) {
        json.key(name);
        json.value(value);
    };
    const auto text = [&json](const char* name, const std::string& value) {
        json.key(name);
        json.value(std::string_view(value));
    };
    const auto flag = [&json](const char* name, bool value) {
        json.key(name);
        json.value(value);
    };
    number("DeviceNumber", r.DeviceNumber);
    number("TotalBytes", r.TotalBytes);
    text("SerialNumber", r.SerialNumber);
    text("FirmwareRev", r.FirmwareRev);
    text("ModelNumber", r.ModelNumber);
    number("Temperature", r.Temperature);
    number("TemperatureHigh", r.TemperatureHigh);
    number("TemperatureLow", r.TemperatureLow);
    number("HoursRunning", r.HoursRunning);
    number("ReallocatedSectors", r.ReallocatedSectors);
    number("PowerCycles", r.PowerCycles);
    number("FailingCount", r.FailingCount);
    number("WarningCount", r.WarningCount);
    number("AttributeCount", r.AttributeCount);
    // Written without the text helper, which takes a std::string; a string_view does not convert
    // to one implicitly.
    json.key("Verdict");
    json.value(VerdictName(r.Verdict));
    // The fields are written even when the read failed, so a reader needs this flag to tell
    // whether they count.
    flag("Result", readOk);
    text("ErrorText", errorText);

    json.key("Attributes");
    json.beginArray();
    // The second bound keeps the index inside the slot arrays whatever the count says; a count of
    // 0 gives an empty array.
    for (int slot = 0; slot < r.AttributeCount && slot < kSmartSlots; ++slot) {
        json.beginObject();
        number("AttrId", r.AttrId[slot]);
        text("AttrName", r.AttrName[slot]);
        flag("AttrPreFailure", r.AttrPreFailure[slot]);
        flag("AttrEventCount", r.AttrEventCount[slot]);
        flag("AttrErrorRate", r.AttrErrorRate[slot]);
        number("AttrCurrent", r.AttrCurrent[slot]);
        number("AttrWorst", r.AttrWorst[slot]);
        number("AttrThreshold", r.AttrThreshold[slot]);
        number("AttrRaw", r.AttrRaw[slot]);
        text("AttrState", r.AttrState[slot]);
        json.endObject();
    }
    json.endArray();
    json.endObject();
    return json.text() + "\n";
}

} // namespace tovalin
