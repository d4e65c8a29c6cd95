// SPDX-License-Identifier: GPL-3.0-or-later
#include "nvme_admin_command.h"

#include <cstdio>
#include <string>

namespace tovalin {

namespace {

// Fills the kernel's nvme_admin_cmd structure for each admin command and sends nothing itself. The
// identify and log builders start from readCommand, which sets what they share, then add their own
// namespace and CDW10; the self-test builder starts from zero because it has no buffer.
// NvmeAdminCommandFor picks a builder at run time, after checking the length and code it was
// given. A filled command holds the raw address of the caller's buffer, so that buffer must stay
// alive until the exchange is over.
constexpr std::uint32_t kRetainAsynchronousEvent = 1u << 15;

nvme_admin_cmd readCommand(std::uint8_t opcode, std::span<std::uint8_t> out)
{
    // Value-initialized, so the fields a builder does not set, such as the namespace for Identify,
    // go to the kernel as 0.
    nvme_admin_cmd command{};
    command.opcode = opcode;
    command.addr = reinterpret_cast<std::uintptr_t>(out.data());
    command.data_len = static_cast<std::uint32_t>(out.size());
    command.timeout_ms = kNvmeCommandTimeoutMs;
    return command;
}

} // namespace

nvme_admin_cmd IdentifyControllerCommand(std::span<std::uint8_t, kNvmeIdentifySize> out)
{
    nvme_admin_cmd command = readCommand(kNvmeAdminIdentify, out);
    command.cdw10 = kNvmeIdentifyCnsController;
    return command;
}

nvme_admin_cmd SmartLogCommand(std::span<std::uint8_t, kNvmeSmartLogSize> out)
{
    nvme_admin_cmd command = readCommand(kNvmeAdminGetLogPage, out);
    command.nsid = kNvmeAllNamespaces;
    // Number of dwords minus one, lower half in bits 16-31; the upper half (CDW11) is 0.
    const std::uint32_t dwordsLessOne = kNvmeSmartLogSize / 4 - 1;
    command.cdw10 = kNvmeLogSmartHealth | kRetainAsynchronousEvent | (dwordsLessOne << 16);
    return command;
}

nvme_admin_cmd ErrorLogCommand(std::span<std::uint8_t> out)
{
    nvme_admin_cmd command = readCommand(kNvmeAdminGetLogPage, out);
    command.nsid = kNvmeAllNamespaces; // the controller's log, as nvme-cli asks it
    // At least one entry is a precondition: for an empty span the subtraction would wrap around.
    // One 64-byte entry gives 64 / 4 - 1 = 15, so CDW10 becomes 0x000F8001.
    const std::uint32_t dwordsLessOne = static_cast<std::uint32_t>(out.size() / 4 - 1);
    command.cdw10 = kNvmeLogErrorInformation | kRetainAsynchronousEvent | (dwordsLessOne << 16);
    return command;
}

nvme_admin_cmd SelfTestLogCommand(std::span<std::uint8_t, kNvmeSelfTestLogSize> out)
{
    nvme_admin_cmd command = readCommand(kNvmeAdminGetLogPage, out);
    command.nsid = kNvmeAllNamespaces;
    const std::uint32_t dwordsLessOne = kNvmeSelfTestLogSize / 4 - 1;
    command.cdw10 = kNvmeLogSelfTest | (dwordsLessOne << 16);
    return command;
}

nvme_admin_cmd DeviceSelfTestCommand(std::uint32_t code)
{
    nvme_admin_cmd command{};
    command.opcode = kNvmeAdminDeviceSelfTest;
    command.nsid = kNvmeAllNamespaces;
    // The code occupies the low four bits; the mask keeps the rest of CDW10 zero.
    command.cdw10 = code & 0xF;
    command.timeout_ms = kNvmeCommandTimeoutMs;
    return command;
}

std::optional<nvme_admin_cmd> NvmeAdminCommandFor(NvmeAdminKind kind, std::uint32_t selfTestCode,
                                                  std::span<std::uint8_t> data)
{
    switch (kind) {
    case NvmeAdminKind::IdentifyController:
        if (data.size() == kNvmeIdentifySize) {
            // first<N>() demands that many bytes, which the size check just above has established.
            return IdentifyControllerCommand(data.first<kNvmeIdentifySize>());
        }
        break;
    case NvmeAdminKind::SmartLog:
        if (data.size() == kNvmeSmartLogSize) {
            return SmartLogCommand(data.first<kNvmeSmartLogSize>());
        }
        break;
    case NvmeAdminKind::ErrorLog:
        // Only whole entries, and no more than the log read ever asks.
        if (!data.empty() && data.size() % 64 == 0 && data.size() <= kNvmeMaxErrorEntries * 64) {
            return ErrorLogCommand(data);
        }
        break;
    case NvmeAdminKind::SelfTestLog:
        if (data.size() == kNvmeSelfTestLogSize) {
            return SelfTestLogCommand(data.first<kNvmeSelfTestLogSize>());
        }
        break;
    case NvmeAdminKind::DeviceSelfTest:
        // The self-test moves no data, so a request that brings a buffer is refused as well as one
        // with another code.
        if (data.empty() && (selfTestCode == 0x1 || selfTestCode == 0x2 || selfTestCode == 0xF)) {
            return DeviceSelfTestCommand(selfTestCode);
        }
        break;
    }
    // Reached by a wrong length, a code not listed above, or a kind outside the enum.
    return std::nullopt;
}

std::string NvmeStatusText(int status)
{
    char text[64];
    // The code is bits 0-7 and its type bits 8-10; higher bits are dropped. 0x4286 gives type 0x2,
    // code 0x86.
    std::snprintf(text, sizeof text, "controller status type 0x%X, code 0x%02X",
                  (static_cast<unsigned>(status) >> 8) & 0x7, static_cast<unsigned>(status) & 0xFF);
    return text;
}

} // namespace tovalin
