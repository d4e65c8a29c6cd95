// SPDX-License-Identifier: GPL-3.0-or-later
// The Prometheus exposition of drive reads, on hand-made TSmartResult values: the escaping of
// label values, the shape of the file, and the smartmon values that recorded drives rarely
// exercise (signed temperatures, packed raw values, repeated ids, failures in the past).

#include "drive/attribute_state.h"
#include "prometheus_metrics.h"
#include "prometheus_text.h"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tovalin {
namespace {

// Builds small drive results by hand, runs them through PrometheusMetrics or its text helpers, and
// compares the exposition text with what is expected. ataDrive fills a MetricsDrive from a short
// list of attributes; linesOf and samplesOf then cut the returned text into lines and pick those
// of one series. Most expectations compare the whole list of matching lines, so a surplus sample
// fails as surely as a missing or wrong one. The tests share no state and can run in any order.
struct Attribute {
    int id;
    std::int64_t raw = 0;
    // A view, not a copy: the text it names must outlive the Attribute, as a string literal does.
    std::string_view state = kStateOk;
};

// The number gives both driveNumber and the device letter: 0 is /dev/sda, 2 is /dev/sdc, so it
// must stay within 0 to 25. The drive kind is left at its default, which the expected lines show
// as type="sat".
MetricsDrive ataDrive(const std::vector<Attribute>& attributes, int number = 0)
{
    MetricsDrive drive;
    drive.driveNumber = number;
    drive.disk = "/dev/sd" + std::string(1, static_cast<char>('a' + number));
    drive.listedModel = "Listed";
    drive.readOk = true;
    TSmartResult& r = drive.result;
    r.ModelNumber = "Model";
    r.AttributeCount = static_cast<int>(attributes.size());
    // One slot index ties an attribute's id, name, values and state together across the parallel
    // arrays. An id listed twice gets two slots, which the test of repeated ids relies on.
    for (std::size_t slot = 0; slot < attributes.size(); ++slot) {
        r.AttrId[slot] = attributes[slot].id;
        r.AttrName[slot] = "Name " + std::to_string(attributes[slot].id);
        r.AttrCurrent[slot] = 100;
        r.AttrWorst[slot] = 90;
        r.AttrThreshold[slot] = 10;
        r.AttrRaw[slot] = attributes[slot].raw;
        r.AttrState[slot] = attributes[slot].state;
        // The comparison adds 0 or 1. A failure in the past counts too, so a drive can have a
        // FailingCount of 1 and still be expected to report itself healthy.
        r.FailingCount += attributes[slot].state == kStateFailingNow ||
                          attributes[slot].state == kStateFailedInPast;
    }
    return drive;
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    // getline drops the line feed and gives no empty line after a final one, so a missing line end
    // at the end of the text can't be seen here and needs its own check.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The sample lines of series `name` (any labels).
std::vector<std::string> samplesOf(const std::string& text, const std::string& name)
{
    std::vector<std::string> found;
    for (const std::string& line : linesOf(text)) {
        // The character after the name must match too, or a series whose longer name begins with
        // this one would be counted. HELP and TYPE lines begin with "#" and never match.
        if (line.starts_with(name + "{") || line.starts_with(name + " ")) {
            found.push_back(line);
        }
    }
    return found;
}

TEST(PrometheusLabelValue, EscapesBackslashQuoteAndLineFeedOnly)
{
    // In the raw strings a backslash is a character of its own. A real line feed becomes a
    // backslash and an n, while a backslash and n already in the text become two backslashes and
    // an n, so the two stay distinct.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {R"(a "quoted" word)", R"(a \"quoted\" word)"},
        {R"(back\slash)", R"(back\\slash)"},
        {"two\nlines", R"(two\nlines)"},
        {R"(\n as text)", R"(\\n as text)"},
        {"carriage\rreturn\x01", "carriage\rreturn\x01"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(PrometheusLabelValue(text), escaped) << text;
    }
}

TEST(Utf8OrLatin1, KeepsUtf8AndReadsAnythingElseAsLatin1)
{
    // A byte read as Latin-1 from 0x80 up becomes two bytes: 0xE9 gives 0xC3 (0xC0 plus its top
    // two bits) and 0xA9 (0x80 plus its low six). The last three cases have the shape of UTF-8
    // sequences but encode nothing UTF-8 permits, so each of their bytes is converted by itself.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"/dev/sda", "/dev/sda"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x92\xbe"},
        {"caf\xe9", "caf\xc3\xa9"},                               // a Latin-1 byte alone
        {"\xc3", "\xc3\x83"},                                     // a sequence cut short
        {"\xc0\xaf", "\xc3\x80\xc2\xaf"},                         // an overlong '/'
        {"\xed\xa0\x80", "\xc3\xad\xc2\xa0\xc2\x80"},             // a surrogate
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"}, // above U+10FFFF
    };
    for (const auto& [bytes, utf8] : cases) {
        EXPECT_EQ(Utf8OrLatin1(bytes), utf8) << bytes;
    }
}

TEST(PrometheusMetrics, DriveTextsAreLatin1AndEscaped)
{
    MetricsDrive drive = ataDrive({{194, 30}});
    // Replaces the model ataDrive set; the expected label also shows that this one is preferred to
    // listedModel. The final line feed must come out escaped, neither trimmed nor left to split
    // the sample in two.
    drive.result.ModelNumber = "D\xe9j\xe0 \"vu\"\\\n";
    const std::string text = PrometheusMetrics({drive}, 0);
    EXPECT_EQ(samplesOf(text, "tovalin_drive_info"),
              std::vector<std::string>{"tovalin_drive_info{drive=\"0\",disk=\"/dev/sda\",type="
                                       "\"sat\",model=\"D\xc3\xa9j\xc3\xa0 \\\"vu\\\"\\\\\\n\","
                                       "serial=\"\",firmware=\"\"} 1"});
}

// A SAS/SCSI disk is named as smartctl names it to the script (vendor, product, revision), and
// its temperature, start-stop cycles and grown defects go under the ids the script's SCSI branch
// files them under; what it does not report is left out.
TEST(PrometheusMetrics, ScsiDisksAsTheScriptsScsiBranch)
{
    MetricsDrive drive;
    drive.kind = DriveKind::Scsi;
    drive.disk = "/dev/sdc";
    drive.readOk = true;
    TSmartResult& r = drive.result;
    // The expected info line splits this at the space: SEAGATE is the vendor, the rest the
    // product. FirmwareRev goes under revision, leaving firmware_version empty.
    r.ModelNumber = "SEAGATE ST4000NM0023";
    r.SerialNumber = "Z1Z0ABCD";
    r.FirmwareRev = "0004";
    const std::pair<const char*, std::int64_t> slots[] = {
        {"Temperature", 31}, {"Accumulated Start-Stop Cycles", 44}, {"Grown Defects", 3}};
    for (const auto& [name, raw] : slots) {
        // The count before the increment is the free slot, so AttributeCount stays in step with
        // the filled slots.
        const auto at = static_cast<std::size_t>(r.AttributeCount++);
        // These ids are just 1, 2 and 3 by position. The samples expected below carry 194 and -1,
        // so the published id can't be the stored one.
        r.AttrId[at] = static_cast<std::int32_t>(at + 1);
        r.AttrName[at] = name;
        r.AttrRaw[at] = raw;
        r.AttrState[at] = std::string(kStateOk);
    }
    const std::string text = PrometheusMetrics({drive}, 0);
    EXPECT_EQ(samplesOf(text, "smartmon_device_info"),
              std::vector<std::string>{
                  "smartmon_device_info{disk=\"/dev/sdc\",type=\"scsi\",vendor=\"SEAGATE\","
                  "product=\"ST4000NM0023\",revision=\"0004\",lun_id=\"\",model_family=\"\","
                  "device_model=\"\",serial_number=\"Z1Z0ABCD\",firmware_version=\"\"} 1"});
    EXPECT_EQ(samplesOf(text, "smartmon_temperature_celsius_raw_value"),
              std::vector<std::string>{"smartmon_temperature_celsius_raw_value{disk=\"/dev/sdc\","
                                       "type=\"scsi\",smart_id=\"194\"} 31"});
    EXPECT_EQ(samplesOf(text, "smartmon_power_cycle_count_raw_value").size(), 1u);
    EXPECT_EQ(samplesOf(text, "smartmon_grown_defects_count_raw_value"),
              std::vector<std::string>{"smartmon_grown_defects_count_raw_value{disk=\"/dev/sdc\","
                                       "type=\"scsi\",smart_id=\"-1\"} 3"});
    // No slot holds power-on hours, and the series must then be absent rather than zero.
    EXPECT_TRUE(samplesOf(text, "smartmon_power_on_hours_raw_value").empty());
}

TEST(PrometheusMetrics, EveryFamilyIsDeclaredOnceWithAllItsSamplesBelow)
{
    // Of the three temperature samples expected at the end, the first drive's 194 and 231 give two
    // and the failed drive has no attributes. The third comes from this one, whose ids 1 and 2 are
    // not read with their ATA meanings.
    MetricsDrive nvme = ataDrive({{1}, {2}}, 1);
    nvme.kind = DriveKind::Nvme;
    MetricsDrive failed = ataDrive({}, 2);
    failed.readOk = false;
    const std::string text =
        PrometheusMetrics({ataDrive({{194, 30}, {231, 40}, {9, 5}}), nvme, failed}, 1700000000);
    std::set<std::string> closed;
    std::string current;
    // `current` is the family declared last. A sample before any declaration, or one that resumes
    // a family after another has begun, differs from it and fails.
    for (const std::string& line : linesOf(text)) {
        if (line.starts_with("# HELP ")) {
            continue;
        }
        const bool declaration = line.starts_with("# TYPE ");
        // 7 is the length of "# TYPE ", so "# TYPE x gauge" yields "x". A sample's name ends at
        // its labels or, without labels, at the space before the value.
        const std::string name = declaration ? line.substr(7, line.find(' ', 7) - 7)
                                             : line.substr(0, line.find_first_of("{ "));
        if (declaration) {
            EXPECT_TRUE(line.ends_with(" gauge")) << line;
            EXPECT_TRUE(closed.insert(name).second) << name << " declared twice";
            current = name;
        } else {
            EXPECT_EQ(name, current) << line;
        }
    }
    // 194 and 231 share the family, told apart by smart_id.
    EXPECT_EQ(samplesOf(text, "smartmon_temperature_celsius_raw_value").size(), 3u);
    EXPECT_TRUE(text.ends_with("\n"));
}

TEST(PrometheusMetrics, SmartmonRawValuesAreWhatSmartctlShowsFirst)
{
    struct Case {
        int id;
        std::int64_t raw;
        std::string series; // empty: the script publishes no such attribute
        std::string value;
    };
    // How much of the raw value counts depends on the id. 0x011E is 30 for 190, which takes the
    // low byte 0x1E, but 286 for 231. For 194, 0xF6 is 246 - 256 = -10. For 3, the low 0x0456 is
    // 1110, and 241 keeps all 48 bits.
    const std::vector<Case> cases{
        {194, 0x0032'0014'0025, "temperature_celsius", "37"}, // min/max above it
        {194, 0xF6, "temperature_celsius", "-10"},            // a signed byte
        {190, 0x0000'0000'011E, "airflow_temperature_cel", "30"},
        {231, 0x0000'0000'011E, "temperature_celsius", "286"},
        {9, 0x0012'0000'1234, "power_on_hours", "4660"},     // milliseconds above
        {5, 0x0003'0002'0001, "reallocated_sector_ct", "1"}, // counts of other kinds
        {3, 0x0000'0123'0456, "spin_up_time", "1110"},       // the average beside it
        {241, 0x7FFF'FFFF'FFFF, "total_lbas_written", "140737488355327"},
        {2, 77, "", ""},   // Throughput_Performance: not in the script's list
        {192, 77, "", ""}, // Power-Off_Retract_Count: neither
    };
    for (const Case& c : cases) {
        const std::string text = PrometheusMetrics({ataDrive({{c.id, c.raw}})}, 0);
        std::vector<std::string> expected;
        // Without a series the expected list stays empty, so the comparison proves that nothing
        // was published.
        if (!c.series.empty()) {
            expected.push_back("smartmon_" + c.series +
                               "_raw_value{disk=\"/dev/sda\",type=\"sat\",smart_id=\"" +
                               std::to_string(c.id) + "\"} " + c.value);
        }
        std::vector<std::string> got;
        // Gathers raw values of any smartmon family, so that an id filed under a wrong name shows
        // up as well.
        for (const std::string& line : linesOf(text)) {
            if (line.starts_with("smartmon_") && line.find("_raw_value{") != std::string::npos) {
                got.push_back(line);
            }
        }
        EXPECT_EQ(got, expected) << c.id;
        // Tovalin's own judgement covers every attribute, published by smartmon or not.
        EXPECT_EQ(samplesOf(text, "tovalin_attribute_state").size(), 5u) << c.id;
    }
}

TEST(PrometheusMetrics, HealthyIsTheDrivesOwnVerdictOfFailingNow)
{
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {kStateOk, "1"},
        {kStateWarning, "1"},
        {kStateFailedInPast, "1"},
        {kStateFailingNow, "0"},
    };
    for (const auto& [state, healthy] : cases) {
        // The healthy attribute 1 stands beside the one under test: a single failing entry must be
        // enough to turn the verdict to 0.
        const std::string text = PrometheusMetrics({ataDrive({{1}, {5, 0, state}})}, 0);
        EXPECT_EQ(samplesOf(text, "smartmon_device_smart_healthy"),
                  std::vector<std::string>{
                      "smartmon_device_smart_healthy{disk=\"/dev/sda\",type=\"sat\"} " + healthy})
            << state;
    }
}

TEST(PrometheusMetrics, AnIdGivenTwiceIsPublishedOnceFromItsFirstEntry)
{
    const std::string text =
        PrometheusMetrics({ataDrive({{194, 30}, {194, 99, kStateFailingNow}})}, 0);
    EXPECT_EQ(samplesOf(text, "smartmon_temperature_celsius_raw_value"),
              std::vector<std::string>{"smartmon_temperature_celsius_raw_value{disk=\"/dev/sda\","
                                       "type=\"sat\",smart_id=\"194\"} 30"});
    // Keyed by the whole line, state label included: were both entries published, OK and the
    // failing state would make two keys.
    std::map<std::string, int> current;
    for (const std::string& line : samplesOf(text, "tovalin_attribute_state")) {
        if (line.ends_with(" 1")) {
            ++current[line];
        }
    }
    // Stops the test here if the map is empty, since begin() is dereferenced next.
    ASSERT_EQ(current.size(), 1u);
    EXPECT_NE(current.begin()->first.find("state=\"OK\""), std::string::npos);
}

TEST(PrometheusMetrics, AStateOutsideTheKnownOnesIsStillTheCurrentOne)
{
    const std::string text = PrometheusMetrics({ataDrive({{1, 0, "Sleeping"}})}, 0);
    const auto states = samplesOf(text, "tovalin_attribute_state");
    // The five samples of the known states plus one for the unknown state, which comes last. Being
    // an assertion, it also guards back() against an empty list.
    ASSERT_EQ(states.size(), 6u);
    EXPECT_EQ(states.back(), "tovalin_attribute_state{drive=\"0\",disk=\"/dev/sda\",id=\"1\","
                             "name=\"Name 1\",state=\"Sleeping\"} 1");
    // Leaves out the last sample, the only one that may be 1. Writing i + 1 avoids subtracting
    // from an unsigned size.
    for (std::size_t i = 0; i + 1 < states.size(); ++i) {
        EXPECT_TRUE(states[i].ends_with(" 0")) << states[i];
    }
}

} // namespace
} // namespace tovalin
