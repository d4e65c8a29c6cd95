// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A detached thread for one drive read, with a stack of its own size: the size the caller's
// stack limit would give (pkexec passes that limit on, huge or unlimited as it may be) is not
// what a read needs, and a thread that cannot be had is a failed read, never an abort.

#include <functional>
#include <string>

namespace tovalin {

// Runs `work` on a new detached thread. Returns "" when it runs, else why no thread could be
// started; `work` is then not run.
std::string StartReadThread(std::function<void()> work);

} // namespace tovalin
