// SPDX-License-Identifier: GPL-3.0-or-later
#include "smartmon_attributes.h"

#include <array>

namespace tovalin {

namespace {

// smartctl's raw formats of these ids; it shows the low bytes first and any rest in brackets.
std::int64_t raw48(std::int64_t raw)
{
    return raw & 0xFFFF'FFFF'FFFF;
}
std::int64_t raw16(std::int64_t raw)
{
    return raw & 0xFFFF;
}
std::int64_t raw24(std::int64_t raw)
{
    return raw & 0xFF'FFFF;
}
// "tempminmax": the current temperature is the lowest byte, taken as signed.
std::int64_t temperature(std::int64_t raw)
{
    return static_cast<std::int8_t>(raw & 0xFF);
}

struct Entry {
    int id;
    SmartmonAttribute attribute;
};

// smartctl's default attribute table, restricted to the names the script's list matches
// (it matches parts of names, so program_fail_count takes in Program_Fail_Count_Chip).
constexpr std::array kEntries{
    Entry{1, {"raw_read_error_rate", raw48}},
    Entry{3, {"spin_up_time", raw16}},
    Entry{4, {"start_stop_count", raw48}},
    Entry{5, {"reallocated_sector_ct", raw16}},
    Entry{7, {"seek_error_rate", raw48}},
    Entry{9, {"power_on_hours", raw24}},
    Entry{10, {"spin_retry_count", raw48}},
    Entry{12, {"power_cycle_count", raw48}},
    Entry{175, {"program_fail_count_chip", raw48}},
    Entry{176, {"erase_fail_count_chip", raw48}},
    Entry{177, {"wear_leveling_count", raw48}},
    Entry{180, {"unused_rsvd_blk_cnt_tot", raw48}},
    Entry{181, {"program_fail_cnt_total", raw48}},
    Entry{182, {"erase_fail_count_total", raw48}},
    Entry{183, {"runtime_bad_block", raw48}},
    Entry{184, {"end_to_end_error", raw48}},
    Entry{187, {"reported_uncorrect", raw48}},
    Entry{188, {"command_timeout", raw48}},
    Entry{190, {"airflow_temperature_cel", temperature}},
    Entry{191, {"g_sense_error_rate", raw48}},
    Entry{193, {"load_cycle_count", raw48}},
    Entry{194, {"temperature_celsius", temperature}},
    Entry{195, {"hardware_ecc_recovered", raw48}},
    Entry{196, {"reallocated_event_count", raw16}},
    Entry{197, {"current_pending_sector", raw48}},
    Entry{198, {"offline_uncorrectable", raw48}},
    Entry{199, {"udma_crc_error_count", raw48}},
    Entry{221, {"g_sense_error_rate", raw48}},
    Entry{225, {"load_cycle_count", raw48}},
    Entry{231, {"temperature_celsius", raw48}},
    Entry{233, {"media_wearout_indicator", raw48}},
    Entry{241, {"total_lbas_written", raw48}},
    Entry{242, {"total_lbas_read", raw48}},
};

} // namespace

std::optional<SmartmonAttribute> SmartmonAttributeFor(int id)
{
    for (const Entry& entry : kEntries) {
        if (entry.id == id) {
            return entry.attribute;
        }
    }
    return std::nullopt;
}

} // namespace tovalin
