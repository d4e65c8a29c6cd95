// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_log.h"

#include "drive/ata_command.h"
#include "drive/nvme_handle.h"
#include "drive/scsi_handle.h"
#include "platform/recorded/recorded_scsi.h"

namespace tovalin {

// Wraps each opened drive handle in one that writes the command's name to the shared log and then
// passes the call on. The open methods ask the inner drives first and wrap only what they get, so
// the wrapper owns the real handle. Wrappers refer back to the CommandLog, which must therefore
// outlive them. Handles may be used on several threads, so the map is touched only under the
// mutex.
class CommandLog::Handle final : public DriveHandle {
public:
    Handle(std::unique_ptr<DriveHandle> inner, CommandLog& log, int driveNumber)
        : m_inner(std::move(inner)), m_log(log), m_driveNumber(driveNumber)
    {
    }

    AtaDevices devices() const override { return m_inner->devices(); }

    AtaReply execute(const AtaRequest& request, std::span<std::uint8_t> data) override
    {
        // Noted before sending, so a command that fails or throws in the drive is still on record.
        m_log.note(m_driveNumber, AtaCommandName(request.registers));
        return m_inner->execute(request, data);
    }

private:
    std::unique_ptr<DriveHandle> m_inner;
    CommandLog& m_log;
    int m_driveNumber;
};

class CommandLog::ScsiNoting final : public ScsiHandle {
public:
    ScsiNoting(std::unique_ptr<ScsiHandle> inner, CommandLog& log, int driveNumber)
        : m_inner(std::move(inner)), m_log(log), m_driveNumber(driveNumber)
    {
    }

    ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override
    {
        m_log.note(m_driveNumber, ScsiAnswerName(cdb));
        return m_inner->execute(cdb, data);
    }
    std::string deviceName() const override { return m_inner->deviceName(); }

private:
    std::unique_ptr<ScsiHandle> m_inner;
    CommandLog& m_log;
    int m_driveNumber;
};

std::unique_ptr<ScsiHandle> CommandLog::openScsi(int driveNumber, IoStatus& status)
{
    auto handle = inner().openScsi(driveNumber, status);
    // A failed open stays null, and the caller finds the reason in status as the inner drives set
    // it.
    return handle ? std::make_unique<ScsiNoting>(std::move(handle), *this, driveNumber) : nullptr;
}

std::unique_ptr<DriveHandle> CommandLog::open(int driveNumber, IoStatus& status)
{
    return wrap(inner().open(driveNumber, status), driveNumber);
}

std::unique_ptr<DriveHandle> CommandLog::openForPowerMode(int driveNumber, IoStatus& status)
{
    return wrap(inner().openForPowerMode(driveNumber, status), driveNumber);
}

std::unique_ptr<DriveHandle> CommandLog::wrap(std::unique_ptr<DriveHandle> inner, int driveNumber)
{
    return inner ? std::make_unique<Handle>(std::move(inner), *this, driveNumber) : nullptr;
}

void CommandLog::note(int driveNumber, std::string command)
{
    const std::lock_guard lock(m_mutex);
    // The first command for a drive makes its list.
    m_commands[driveNumber].push_back(std::move(command));
}

std::vector<std::string> CommandLog::commandsOf(int driveNumber) const
{
    const std::lock_guard lock(m_mutex);
    // Looks the drive up without adding it, so an unknown number gives an empty list. The result
    // is a copy, which later commands cannot change while the caller reads it.
    const auto found = m_commands.find(driveNumber);
    return found == m_commands.end() ? std::vector<std::string>() : found->second;
}

void CommandLog::clear()
{
    const std::lock_guard lock(m_mutex);
    m_commands.clear();
}

} // namespace tovalin
