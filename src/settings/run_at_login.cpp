// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_at_login.h"

namespace tovalin {

// Keeps the run-at-login choice as the entry's mere presence: writing sets it, existence answers
// it.
void RunWWS(LoginStartEntry& entry, std::uint8_t flag)
{
    if (flag == 1) {
        entry.write();
    } else {
        entry.remove();
    }
}

bool ReadWWS(LoginStartEntry& entry)
{
    return entry.exists();
}

} // namespace tovalin
