// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "monitor_services.h"
#include "system_power.h"

#include <chrono>
#include <optional>

namespace tovalin {

inline constexpr const char* kShutdownQuestion =
    "Tovalin will shutdown your computer are you sure?";

// The one operation that shuts the computer down or restarts it, and tells the user whether
// the request was accepted. At most one shutdown question is open at a time.
//
// After an accepted request the computer is going down: for a while no further request is
// made, and one asked for meanwhile is refused with "Cannot go down. ". A computer still
// running after that while did not go down (the job was cancelled, an inhibitor held it), so
// a later alarm may ask again.
class ShutdownAction {
public:
    static constexpr std::chrono::minutes kGoingDownTime{5};

    ShutdownAction(SystemPower& power, UserDialogs& dialogs) : m_power(power), m_dialogs(dialogs) {}

    bool ShutdownOrReboot(bool ShutdownForce, bool ShutdownReboot);

    // Asks "Tovalin will shutdown your computer are you sure?" and, on OK, calls
    // ShutdownOrReboot. While a question is open (a nested check runs under the modal box)
    // nothing more is asked; while the computer is going down the request is refused without
    // a question.
    void confirmThenShutdown(bool ShutdownForce, bool ShutdownReboot);

    // A request was accepted during this run.
    bool accepted() const { return m_acceptedAt.has_value(); }
    // A request was accepted less than the going-down time ago.
    bool goingDown() const;
    // How long after an accepted request the computer counts as going down.
    void setGoingDownTime(std::chrono::milliseconds time) { m_goingDownTime = time; }

private:
    SystemPower& m_power;
    UserDialogs& m_dialogs;
    std::optional<std::chrono::steady_clock::time_point> m_acceptedAt;
    std::chrono::milliseconds m_goingDownTime = kGoingDownTime;
    bool m_questionOpen = false;
};

} // namespace tovalin
