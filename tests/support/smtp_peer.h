// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A real SMTP server (aiosmtpd) on 127.0.0.1 for a test: started here, stopped when this goes.
// Every message it receives is read back as Python's email package parsed it.

#include "child_process.h"

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace tovalin::testing {

class SmtpPeer {
public:
    // Options of support/smtp_peer.py: --auth USER:PASSWORD, --classic-prompts,
    // --tls CERT KEY, --refuse-starttls, --implicit-tls CERT KEY, --auth-after-tls, --silent,
    // --no-ehlo.
    SmtpPeer(const std::filesystem::path& folder, std::vector<std::string> options);

    std::vector<nlohmann::json> messages() const;
    // Connections since the server was ready.
    int newConnections() const;
    // Everything clients sent before their connection was encrypted, as Latin-1 text.
    std::string receivedInClear() const;

    int port = 0;

private:
    int connections() const;

    std::filesystem::path m_folder;
    std::unique_ptr<ChildProcess> m_process;
    int m_baseline = 0;
};

// A port on 127.0.0.1 on which nothing listens.
int ClosedPort();

} // namespace tovalin::testing
