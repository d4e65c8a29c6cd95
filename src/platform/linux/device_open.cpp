// SPDX-License-Identifier: GPL-3.0-or-later
#include "device_open.h"

#include "error_text.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tovalin {

UniqueFd OpenDriveDevice(const std::filesystem::path& path, mode_t type, IoStatus& status)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        status = IoStatus::failure(ErrnoText(errno));
        return fd;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || (info.st_mode & S_IFMT) != type) {
        status = IoStatus::failure(ErrnoText(type == S_IFBLK ? ENOTBLK : ENODEV));
        return UniqueFd();
    }
    // Checked on the node opened, not on its path before: nothing put in its place between a
    // look and the open is reached. The kernel's drive nodes are root's.
    if (info.st_uid != 0) {
        status = IoStatus::failure("Refused: " + path.string() + " is not a device owned by root");
        return UniqueFd();
    }
    status = IoStatus::success();
    return fd;
}

} // namespace tovalin
