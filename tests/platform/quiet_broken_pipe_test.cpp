// SPDX-License-Identifier: GPL-3.0-or-later
// A write to a pipe whose reader has gone, in a process that does not ignore SIGPIPE (the
// window, the command-line tool): inside the guard it fails with EPIPE, and the signal it
// raised is neither delivered nor left pending, so the test process lives on to check it.

#include "platform/linux/fd_io.h"
#include "platform/linux/quiet_broken_pipe.h"
#include "platform/linux/unique_fd.h"

#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tovalin {
namespace {

TEST(QuietBrokenPipe, AWriteToAGoneReaderFailsAndLeavesNoSignal)
{
    std::signal(SIGPIPE, SIG_DFL); // a broken pipe's signal ends this process unless held back
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const UniqueFd writer(ends[1]);
    ::close(ends[0]); // the reader goes
    const std::uint8_t byte = 1;
    bool written = true;
    {
        const QuietBrokenPipe quiet;
        written = WriteAll(writer.get(), &byte, 1);
    }
    const int error = errno; // the write's own reason, through the guard's end
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EPIPE);
    sigset_t pending;
    sigpending(&pending);
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

} // namespace
} // namespace tovalin
