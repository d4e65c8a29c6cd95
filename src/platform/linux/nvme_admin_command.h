// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The NVMe admin commands this program sends, as the kernel's admin pass-through
// (NVME_IOCTL_ADMIN_CMD) takes them. Each only reads, but for the self-test, which the
// controller runs in the background. Pure logic, so the commands can be
// checked field by field without a controller.

#include "device_door.h"
#include "drive/nvme_layout.h"
#include "drive/nvme_self_test_log.h"

#include <cstdint>
#include <linux/nvme_ioctl.h>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

inline constexpr std::uint8_t kNvmeAdminGetLogPage = 0x02;
inline constexpr std::uint8_t kNvmeAdminIdentify = 0x06;
inline constexpr std::uint8_t kNvmeAdminDeviceSelfTest = 0x14;
inline constexpr std::uint32_t kNvmeIdentifyCnsController = 0x01;
inline constexpr std::uint8_t kNvmeLogErrorInformation = 0x01;
inline constexpr std::uint8_t kNvmeLogSmartHealth = 0x02;
inline constexpr std::uint8_t kNvmeLogSelfTest = 0x06;
inline constexpr std::uint32_t kNvmeAllNamespaces = 0xFFFFFFFF;

// How long one admin command may take before the kernel gives up on it.
inline constexpr std::uint32_t kNvmeCommandTimeoutMs = 15000;

static_assert(sizeof(nvme_admin_cmd) == 72, "the kernel's admin pass-through layout");

// Identify Controller into `out`.
nvme_admin_cmd IdentifyControllerCommand(std::span<std::uint8_t, kNvmeIdentifySize> out);

// Get Log Page for the SMART / Health log of all namespaces into `out`. The Retain
// Asynchronous Event bit is set, so reading the log leaves a pending health event for
// whoever else watches the controller.
nvme_admin_cmd SmartLogCommand(std::span<std::uint8_t, kNvmeSmartLogSize> out);

// Get Log Page for the error information log into `out` (whole 64-byte entries, at most 16).
nvme_admin_cmd ErrorLogCommand(std::span<std::uint8_t> out);

// Get Log Page for the Device Self-test log (06h) into `out`: the test running and the last
// results. The controller's log, asked for all namespaces as nvme-cli does.
nvme_admin_cmd SelfTestLogCommand(std::span<std::uint8_t, kNvmeSelfTestLogSize> out);

// Device Self-test (admin 14h) for every namespace, with the Self-test Code `code` (1h short,
// 2h extended, Fh abort) in CDW10. No data moves.
nvme_admin_cmd DeviceSelfTestCommand(std::uint32_t code);

// The command of `kind` into `data`, when `data` has the one length that command takes (whole
// error entries, at most 16, for the error log) and, for a self-test, `selfTestCode` is one the
// controller is given (1h short, 2h extended, Fh abort); nothing for anything else.
std::optional<nvme_admin_cmd> NvmeAdminCommandFor(NvmeAdminKind kind, std::uint32_t selfTestCode,
                                                  std::span<std::uint8_t> data);

// The text for a status the controller completed a command with (the ioctl's positive
// return value): status code type and status code.
std::string NvmeStatusText(int status);

} // namespace tovalin
