#pragma once

#include "monitor_services.h"
#include "system_power.h"

namespace tovalin {

inline constexpr const char* kShutdownQuestion =
    "Tovalin will shutdown your computer are you sure?";

// The one operation that shuts the computer down or restarts it, and tells the user whether
// the request was accepted. Once a request was accepted no further one is made, and at most
// one shutdown question is open at a time.
class ShutdownAction {
public:
    ShutdownAction(SystemPower& power, UserDialogs& dialogs) : m_power(power), m_dialogs(dialogs) {}

    bool ShutdownOrReboot(bool ShutdownForce, bool ShutdownReboot);

    // Asks "Tovalin will shutdown your computer are you sure?" and, on OK, calls
    // ShutdownOrReboot. While a question is open (a nested check runs under the modal box)
    // or after a request was accepted, nothing more is asked.
    void confirmThenShutdown(bool ShutdownForce, bool ShutdownReboot);

    bool accepted() const { return m_accepted; }

private:
    SystemPower& m_power;
    UserDialogs& m_dialogs;
    bool m_accepted = false;
    bool m_questionOpen = false;
};

} // namespace tovalin
