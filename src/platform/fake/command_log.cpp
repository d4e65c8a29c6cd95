/*
 * Opens drives through another drive source and records, by drive number, the name of each ATA
 * command sent through the handles it gives out. A handle opened successfully is wrapped in one
 * that notes the command and then forwards it unchanged; NVMe handles are returned unwrapped, so
 * their commands leave no entry. The handles share the log's mutex-guarded lists and hold a
 * reference to the log, so it must outlive them.
 */
#include "command_log.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"

#include <cstdio>

namespace tovalin {

// SMART subcommands share one command code and differ in the features register, so command B0h
// with feature D0h reads "B0/D0", while ECh alone reads "EC".
std::string AtaCommandName(const IDEREGS& registers)
{
    char name[8];
    if (registers.bCommandReg == kAtaSmart) {
        std::snprintf(name, sizeof name, "%02X/%02X", registers.bCommandReg,
                      registers.bFeaturesReg);
    } else {
        std::snprintf(name, sizeof name, "%02X", registers.bCommandReg);
    }
    return name;
}

class CommandLog::Handle final : public DriveHandle {
public:
    Handle(std::unique_ptr<DriveHandle> inner, CommandLog& log, int driveNumber)
        : m_inner(std::move(inner)), m_log(log), m_driveNumber(driveNumber)
    {
    }

    IoStatus getVersion(std::span<std::uint8_t, GETVERSIONOUTPARAMS::kSize> out) override
    {
        return m_inner->getVersion(out);
    }

    IoStatus sendCommand(std::uint32_t controlCode,
                         std::span<const std::uint8_t, SENDCMDINPARAMS::kPassedLength> record,
                         std::span<std::uint8_t> output) override
    {
        // Noted before forwarding, so a command that then fails is in the log too.
        m_log.note(m_driveNumber, AtaCommandName(SENDCMDINPARAMS::fromBytes(record).irDriveRegs));
        return m_inner->sendCommand(controlCode, record, output);
    }

private:
    std::unique_ptr<DriveHandle> m_inner;
    CommandLog& m_log;
    int m_driveNumber;
};

std::unique_ptr<DriveHandle> CommandLog::open(int platformId, int driveNumber, IoStatus& status)
{
    return wrap(m_drives.open(platformId, driveNumber, status), driveNumber);
}

std::unique_ptr<DriveHandle> CommandLog::openForPowerMode(int platformId, int driveNumber,
                                                          IoStatus& status)
{
    return wrap(m_drives.openForPowerMode(platformId, driveNumber, status), driveNumber);
}

std::unique_ptr<NvmeHandle> CommandLog::openNvme(int driveNumber, IoStatus& status)
{
    return m_drives.openNvme(driveNumber, status);
}

std::unique_ptr<DriveHandle> CommandLog::wrap(std::unique_ptr<DriveHandle> inner, int driveNumber)
{
    // A null handle stays null, so the caller still sees the failed open and its status.
    return inner ? std::make_unique<Handle>(std::move(inner), *this, driveNumber) : nullptr;
}

void CommandLog::note(int driveNumber, std::string command)
{
    const std::lock_guard lock(m_mutex);
    m_commands[driveNumber].push_back(std::move(command));
}

// Returns a copy made under the lock, so the caller can read it while commands are still being
// noted. A drive without entries gives an empty list.
std::vector<std::string> CommandLog::commandsOf(int driveNumber) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_commands.find(driveNumber);
    return found == m_commands.end() ? std::vector<std::string>() : found->second;
}

void CommandLog::clear()
{
    const std::lock_guard lock(m_mutex);
    m_commands.clear();
}

} // namespace tovalin
