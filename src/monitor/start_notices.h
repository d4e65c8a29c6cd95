// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The notices of a drive found in a bad state when it is listed, at start-up or when it is
// attached while the monitor runs: the "MessageWhenStart" pop-up and the "Log" record, each
// raised once per listing when its preference is on.

#include "drive/smart_result.h"
#include "monitor_context.h"
#include "settings/event_log.h"

#include <optional>
#include <string>
#include <string_view>

namespace tovalin {

// What a drive's notices need: its model text and its first slot in a bad state.
struct StartNotice {
    std::string model;
    std::string state;
    std::string attribute;
};

// The notice of a drive whose detection read is `result`; none when nothing is in a bad state.
std::optional<StartNotice> StartNoticeOf(const std::string& model, const TSmartResult& result);

class StartNotices {
public:
    StartNotices(MonitorContext& context, EventLog& log) : m_context(context), m_log(log) {}

    // The pop-up and the log record, as their preferences say; whether a record was logged.
    bool raise(const StartNotice& notice);

private:
    bool isOn(std::string_view name);

    MonitorContext& m_context;
    EventLog& m_log;
    // "MessageWhenStart" and "Log", read when a drive first needs them.
    std::optional<bool> m_messageWhenStart;
    std::optional<bool> m_logOn;
};

} // namespace tovalin
