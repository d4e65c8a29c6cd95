// SPDX-License-Identifier: GPL-3.0-or-later
#include "shutdown_action.h"

namespace tovalin {

bool ShutdownAction::goingDown() const
{
    return m_acceptedAt && std::chrono::steady_clock::now() - *m_acceptedAt < m_goingDownTime;
}

bool ShutdownAction::ShutdownOrReboot(bool ShutdownForce, bool ShutdownReboot)
{
    if (goingDown()) {
        // The system would refuse a second request while one is under way, or start it twice.
        m_dialogs.showMessage("Cannot go down. ");
        return true;
    }
    const auto permission = m_power.mayShutDown(ShutdownReboot);
    if (permission == SystemPower::Permission::No ||
        permission == SystemPower::Permission::NotApplicable) {
        // Not fatal: the request is still made, and refused where the right is missing.
        m_dialogs.showMessage("Error adjusting process privileges.");
    }
    if (m_power.requestShutdown(ShutdownForce, ShutdownReboot)) {
        m_acceptedAt = std::chrono::steady_clock::now();
        m_dialogs.showMessage("Shutting down!");
    } else {
        m_dialogs.showMessage("Cannot go down. ");
    }
    return true;
}

void ShutdownAction::confirmThenShutdown(bool ShutdownForce, bool ShutdownReboot)
{
    if (m_questionOpen) {
        return;
    }
    if (goingDown()) {
        ShutdownOrReboot(ShutdownForce, ShutdownReboot); // refused: nothing to ask about
        return;
    }
    struct QuestionOpen {
        bool& flag;
        explicit QuestionOpen(bool& f) : flag(f) { flag = true; }
        ~QuestionOpen() { flag = false; }
    };
    bool ok = false;
    {
        const QuestionOpen open(m_questionOpen);
        ok = m_dialogs.confirmShutdown(kShutdownQuestion);
    }
    if (ok) {
        ShutdownOrReboot(ShutdownForce, ShutdownReboot);
    }
}

} // namespace tovalin
