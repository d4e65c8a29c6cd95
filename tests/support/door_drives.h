// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window's drives through a helper's door, as the program builds them: LinuxDriveIo over a
// HelperDoor. The kinds of drives, which need no rights, come from the drives the test names.

#include "drive/forwarding_drive_io.h"
#include "platform/linux/helper_door.h"
#include "platform/linux/linux_drive_io.h"

#include <memory>
#include <vector>

namespace tovalin::testing {

class DrivesThroughDoor final : public ForwardingDriveIo {
public:
    DrivesThroughDoor(DoorLink& link, const DriveIo& kinds)
        : ForwardingDriveIo(m_drives), m_door(std::make_shared<HelperDoor>(link)),
          m_drives(m_door, "/nonexistent/sys/block"), m_kinds(kinds)
    {
    }
    DriveKind driveKind(int driveNumber) const override { return m_kinds.driveKind(driveNumber); }
    HelperDoor& door() { return *m_door; }

private:
    std::shared_ptr<HelperDoor> m_door;
    LinuxDriveIo m_drives;
    const DriveIo& m_kinds;
};

// Passes requests on and notes each.
class NotingLink final : public DoorLink {
public:
    explicit NotingLink(DoorLink& link) : m_link(link) {}
    std::optional<DoorAnswer> ask(const DoorRequest& request, std::string& problem) override
    {
        asked.push_back(request);
        return m_link.ask(request, problem);
    }
    std::vector<DoorRequest> asked;

private:
    DoorLink& m_link;
};

} // namespace tovalin::testing
