// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace tovalin {

// The one per-user entry that makes the desktop start the program at log-in.
class LoginStartEntry {
public:
    virtual ~LoginStartEntry() = default;
    // Each never reports a failure: an entry that cannot be written stays as it was.
    virtual void write() = 0;
    virtual void remove() = 0;
    virtual bool exists() = 0;
};

// With 1, writes the entry; with any other value, removes it.
void RunWWS(LoginStartEntry& entry, std::uint8_t flag);
// Whether the entry is there.
bool ReadWWS(LoginStartEntry& entry);

} // namespace tovalin
