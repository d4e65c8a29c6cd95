// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The whole program, built from its real parts and wired: settings, drives (the machine's or
// recorded ones), the monitoring engine, pop-ups, tray icons, mail, the SMTP dialog and the
// window. Owned by main() for the life of the process.

#include "command_line.h"

#include <QObject>
#include <memory>
#include <string>

namespace tovalin {

class TMainForm;

class Program : public QObject {
    Q_OBJECT

public:
    explicit Program(const ProgramOptions& options);
    ~Program() override;

    TMainForm& window();
    // Shows the window and its tray icon, and starts the inventory, whose rows come as the
    // drives answer.
    void start();

signals:
    void finished();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    // The build tree's helper the window reads through, which polkit's installed action does
    // not name; empty for the installed helper, for root and for recorded drives.
    std::string m_buildHelper;
};

} // namespace tovalin
