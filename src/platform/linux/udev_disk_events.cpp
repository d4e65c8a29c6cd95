// SPDX-License-Identifier: GPL-3.0-or-later
#include "udev_disk_events.h"

#include "block_devices.h"

#include <filesystem>
#include <libudev.h>

namespace tovalin {

namespace {

// udev announces a device once it has set it up (its node made, its properties known), so a
// read then finds the disk ready. Where no udev daemon runs (a small guest), the kernel's own
// announcements are all there are.
const char* EventSource()
{
    std::error_code error;
    return std::filesystem::exists("/run/udev/control", error) ? "udev" : "kernel";
}

struct DeviceRelease {
    void operator()(udev_device* device) const { udev_device_unref(device); }
};

} // namespace

void UdevDiskEvents::UdevRelease::operator()(udev* context) const
{
    udev_unref(context);
}

void UdevDiskEvents::UdevRelease::operator()(udev_monitor* monitor) const
{
    udev_monitor_unref(monitor);
}

UdevDiskEvents::UdevDiskEvents(QObject* parent) : DiskEvents(parent), m_udev(udev_new())
{
    if (!m_udev) {
        return;
    }
    m_monitor.reset(udev_monitor_new_from_netlink(m_udev.get(), EventSource()));
    if (!m_monitor ||
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor.get(), "block", "disk") < 0 ||
        udev_monitor_enable_receiving(m_monitor.get()) < 0) {
        m_monitor.reset();
        return;
    }
    const int fd = udev_monitor_get_fd(m_monitor.get());
    if (fd < 0) {
        m_monitor.reset();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &UdevDiskEvents::receive);
}

// The notifier goes before the monitor whose descriptor it watches.
UdevDiskEvents::~UdevDiskEvents()
{
    m_notifier.reset();
}

void UdevDiskEvents::receive()
{
    // The monitor's socket does not block: every event waiting is taken, and one signal stands
    // for all of them.
    bool changed = false;
    while (const std::unique_ptr<udev_device, DeviceRelease> device{
        udev_monitor_receive_device(m_monitor.get())}) {
        const char* action = udev_device_get_action(device.get());
        const char* name = udev_device_get_sysname(device.get());
        if (action != nullptr && name != nullptr && IsWholeDiskEvent(action, name)) {
            changed = true;
        }
    }
    if (changed) {
        emit wholeDisksChanged();
    }
}

} // namespace tovalin
