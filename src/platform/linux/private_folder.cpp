// SPDX-License-Identifier: GPL-3.0-or-later
#include "private_folder.h"

#include "error_text.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovalin {

// Decides whether folders, files and socket peers belong to the effective user of this process.
// The checks use lstat, so a link is judged as itself and never stands in for its target.
// MakePrivateFolder creates first and checks afterwards, which gives a folder that was already
// there the same scrutiny as a new one.
std::string PrivateFolderProblem(const std::filesystem::path& folder)
{
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return folder.string() + ": " + ErrnoText(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return folder.string() + " is not a folder";
    }
    if (info.st_uid != ::geteuid()) {
        return folder.string() + " belongs to another user";
    }
    // Any group or other bit counts: 0750 leaves 050 and is refused, 0700 leaves 0.
    if ((info.st_mode & 077) != 0) {
        return folder.string() + " is open to other users";
    }
    return {};
}

std::string MakePrivateFolder(const std::filesystem::path& folder)
{
    std::error_code ignored;
    // A failure here needs no report of its own, since the mkdir below then fails and gives the
    // reason.
    std::filesystem::create_directories(folder.parent_path(), ignored);
    // Made owner-only from the start: never open to others for a moment.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return folder.string() + ": " + ErrnoText(errno);
    }
    return PrivateFolderProblem(folder);
}

bool OwnedByAnotherUser(const std::filesystem::path& file)
{
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 && info.st_uid != ::geteuid();
}

bool PeerIsThisUser(int socket)
{
    struct ucred peer {};
    socklen_t size = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           size == sizeof peer && peer.uid == ::geteuid();
}

} // namespace tovalin
