// SPDX-License-Identifier: GPL-3.0-or-later
#include "history_command.h"

#include "json_writer.h"
#include "settings/drive_history.h"

#include <chrono>
#include <ctime>
#include <limits>

namespace tovalin {

namespace {

// Prints the stored samples of one drive as a JSON document. PrintHistory() reads the whole
// history, puts notes about missing or damaged data on err, then has writeSample() add each sample
// in the order it was read, looking up attribute names in one shared map. Times appear both as a
// number and as UTC text from UtcText(), where 0 becomes 1970-01-01T00:00:00Z.
std::string UtcText(std::int64_t seconds)
{
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

void writeSample(JsonWriter& json, const HistorySample& sample,
                 const std::map<std::int32_t, std::string>& names)
{
    json.beginObject();
    json.key("time");
    json.value(UtcText(sample.taken));
    json.key("unix_time");
    json.value(sample.taken);
    // The two temperatures go together: a sample that has only one of them gets neither key.
    if (sample.temperatureLow && sample.temperatureHigh) {
        json.key("temperature_low");
        json.value(std::int64_t{*sample.temperatureLow});
        json.key("temperature_high");
        json.value(std::int64_t{*sample.temperatureHigh});
    }
    json.key("attributes");
    json.beginArray();
    for (const AttributeSample& attribute : sample.attributes) {
        json.beginObject();
        json.key("id");
        json.value(std::int64_t{attribute.id});
        const auto name = names.find(attribute.id);
        json.key("name");
        // An attribute without a known name keeps its "name" key with an empty text, so all
        // attribute objects have the same keys.
        json.value(name != names.end() ? name->second : std::string());
        json.key("value");
        json.value(std::int64_t{attribute.value});
        json.key("worst");
        json.value(std::int64_t{attribute.worst});
        json.key("raw");
        json.value(attribute.raw);
        json.endObject();
    }
    json.endArray();
    json.endObject();
}

} // namespace

int PrintHistory(const std::filesystem::path& settings, std::string_view serial, std::ostream& out,
                 std::ostream& err)
{
    DriveHistoryRead read;
    try {
        // The widest possible range of times, so no sample is left out because of its age.
        read = DriveHistory(settings).read(serial, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max());
    } catch (const std::exception& e) {
        // Nothing has been written to out yet, so a failure leaves it empty.
        err << "tovalin-smart: " << e.what() << "\n";
        return 1;
    }
    // Not an error: the code goes on and prints a document with an empty "samples" array. The path
    // is streamed without added quotes because its output operator quotes it already.
    if (read.samples.empty()) {
        err << "tovalin-smart: no history is kept for the serial number \"" << serial << "\" in "
            << settings << "\n";
    }
    if (read.damagedRows > 0) {
        err << "tovalin-smart: " << read.damagedRows << " damaged samples were left out\n";
    }
    JsonWriter json;
    json.beginObject();
    json.key("serial");
    json.value(serial);
    json.key("samples");
    json.beginArray();
    for (const HistorySample& sample : read.samples) {
        writeSample(json, sample, read.names);
    }
    json.endArray();
    json.key("damaged_samples");
    json.value(std::int64_t{read.damagedRows});
    json.endObject();
    out << json.text() << "\n";
    return 0;
}

} // namespace tovalin
