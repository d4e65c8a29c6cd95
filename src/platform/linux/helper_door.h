// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's side of the door tovalin-helper serves: each exchange is one request to the
// helper and its answer, so everything above the door (which command to send next, what an
// answer means) runs in the window exactly as in a process that holds the rights itself.

#include "device_door.h"
#include "door_protocol.h"

#include <optional>
#include <string>

namespace tovalin {

class DoorLink {
public:
    virtual ~DoorLink() = default;
    // The helper's answer, or nothing with `problem` saying why there is none.
    virtual std::optional<DoorAnswer> ask(const DoorRequest& request, std::string& problem) = 0;
};

class HelperDoor final : public DeviceDoor {
public:
    explicit HelperDoor(DoorLink& link) : m_link(link) {}

    std::unique_ptr<DoorHandle> open(int driveNumber, DoorKind kind, IoStatus& status) override;
    std::optional<std::int64_t> diskBytes(int driveNumber) override;

private:
    DoorLink& m_link;
};

} // namespace tovalin
