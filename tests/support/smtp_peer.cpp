// SPDX-License-Identifier: GPL-3.0-or-later
#include "smtp_peer.h"

#include "drive/latin1.h"

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tovalin::testing {

namespace fs = std::filesystem;

// Runs a Python SMTP server as a child process and learns what it received from the files in the
// folder given to both. The constructor waits for the server's port line before it counts
// connections, and newConnections() subtracts that count. Each query reads the files afresh, so it
// reports what has been written by then.
SmtpPeer::SmtpPeer(const fs::path& folder, std::vector<std::string> options) : m_folder(folder)
{
    std::vector<std::string> arguments = {"/usr/bin/python3", TOVALIN_SMTP_PEER, folder.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    m_process = std::make_unique<ChildProcess>(arguments);
    const std::string line = m_process->readLine();
    // "PORT 2525" gives 2525; with any other first line `port` stays 0, which tells a test that
    // the server did not start.
    if (line.rfind("PORT ", 0) == 0) {
        port = std::stoi(line.substr(5));
    }
    m_baseline = connections();
}

std::vector<nlohmann::json> SmtpPeer::messages() const
{
    std::vector<nlohmann::json> received;
    // Messages are numbered from 1 without gaps: the first missing number ends the list.
    for (int n = 1; fs::exists(m_folder / (std::to_string(n) + ".json")); ++n) {
        std::ifstream in(m_folder / (std::to_string(n) + ".json"));
        received.push_back(nlohmann::json::parse(in));
    }
    return received;
}

int SmtpPeer::newConnections() const
{
    return connections() - m_baseline;
}

std::string SmtpPeer::receivedInClear() const
{
    std::ifstream in(m_folder / "wire.log");
    std::string clear;
    for (std::string line; std::getline(in, line);) {
        const auto entry = nlohmann::json::parse(line);
        if (!entry["tls"].get<bool>()) {
            // The log holds each byte as the Latin-1 character of its value.
            clear += Utf8ToLatin1(entry["data"].get<std::string>());
        }
    }
    return clear;
}

int SmtpPeer::connections() const
{
    // One line per connection; a file that does not exist yet reads as no lines, so the count is
    // 0.
    std::ifstream in(m_folder / "connections");
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        ++count;
    }
    return count;
}

int ClosedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at 0, so bind() lets the system choose a free one and getsockname() reads
    // it back. The socket never listens and is closed before the number is returned.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

} // namespace tovalin::testing
