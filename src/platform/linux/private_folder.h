// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Folders and files that only this user can have made. A name in a folder anyone may write to
// (the temporary folder) can be taken by another local user first; what is found there is
// trusted only when this user owns it and no one else can change it.

#include <filesystem>
#include <string>

namespace tovalin {

// "" when `folder` is a folder itself (not a link to one), owned by this process's user, with
// no rights for anyone else; else why it is not.
std::string PrivateFolderProblem(const std::filesystem::path& folder);

// Makes `folder` (and the folders above it) owner-only where missing, then checks it as above.
std::string MakePrivateFolder(const std::filesystem::path& folder);

// Whether `file` (not followed if a link) belongs to another user. False when it is missing.
bool OwnedByAnotherUser(const std::filesystem::path& file);

// Whether the process at the other end of connected local socket `socket` runs as this user.
bool PeerIsThisUser(int socket);

} // namespace tovalin
