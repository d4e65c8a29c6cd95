// SPDX-License-Identifier: GPL-3.0-or-later
#include "child_process.h"

#include <csignal>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tovalin::testing {

// Starts a program with its standard input and output on two pipes and keeps the parent's ends.
// The first argument is the program's path, as execv does not search PATH; if it cannot start, the
// child exits with 127 and readLine() gives an empty line. The destructor closes the pipes first,
// as the end of input tells the program to finish.
ChildProcess::ChildProcess(const std::vector<std::string>& arguments)
{
    int input[2];
    int output[2];
    if (::pipe(input) != 0 || ::pipe(output) != 0) {
        throw std::runtime_error("no pipe for the helper program");
    }
    m_pid = ::fork();
    if (m_pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::close(input[1]);
        ::close(output[0]);
        std::vector<char*> argv;
        for (const auto& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    m_input = input[1];
    m_output = output[0];
}

ChildProcess::~ChildProcess()
{
    ::close(m_input);
    ::close(m_output);
    if (m_pid > 0) {
        // Waits up to 100 * 50 ms = 5 s, then kills and reaps, so no zombie stays.
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                return;
            }
            ::usleep(50'000);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

std::string ChildProcess::readLine()
{
    std::string line;
    char c = 0;
    // Reading single bytes leaves the following line in the pipe for the next call.
    while (::read(m_output, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

} // namespace tovalin::testing
