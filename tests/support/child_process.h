// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A helper program run by a test: its standard input is held open for as long as it should
// live, and its first output line is read back. Closing the input ends it; it is killed if it
// does not end by itself.

#include <string>
#include <vector>

namespace tovalin::testing {

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& arguments);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // The next line the program writes, without its line break; empty at its end.
    std::string readLine();
    bool running() const { return m_pid > 0; }

private:
    int m_pid = -1;
    int m_input = -1;
    int m_output = -1;
};

} // namespace tovalin::testing
