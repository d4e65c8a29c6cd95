// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Whole disks coming and going, as udev announces them, heard on the thread's event loop: the
// monitor socket's descriptor is watched by a QSocketNotifier, so nothing polls, and every
// event waiting is read when it becomes readable. Partitions and devices the drive numbering
// does not count (loop, ram, zram, optical…) are not passed on.

#include "monitor/disk_events.h"

#include <QSocketNotifier>
#include <memory>

struct udev;
struct udev_monitor;

namespace tovalin {

class UdevDiskEvents final : public DiskEvents {
    Q_OBJECT

public:
    explicit UdevDiskEvents(QObject* parent = nullptr);
    ~UdevDiskEvents() override;

    // Whether the events are heard; without udev (a container) they are not, and the monitor
    // finds a change only at a read that reached another disk.
    bool listening() const { return m_notifier != nullptr; }

private:
    void receive();

    struct UdevRelease {
        void operator()(udev* context) const;
        void operator()(udev_monitor* monitor) const;
    };
    std::unique_ptr<udev, UdevRelease> m_udev;
    std::unique_ptr<udev_monitor, UdevRelease> m_monitor;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace tovalin
