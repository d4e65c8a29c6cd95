// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tovalin {

// Shutting the computer down or restarting it. Linux asks systemd-logind; Windows will ask
// its own shutdown interface.
class SystemPower {
public:
    enum class Permission { Yes, Challenge, No, NotApplicable, Unknown };

    virtual ~SystemPower() = default;
    // Whether the user may power off (or reboot); Unknown when nobody answers.
    virtual Permission mayShutDown(bool reboot) = 0;
    // Asks for an immediate shutdown or restart; `force` closes applications without letting
    // them object. True when the request was accepted.
    virtual bool requestShutdown(bool force, bool reboot) = 0;
};

} // namespace tovalin
