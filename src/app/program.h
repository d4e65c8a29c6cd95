#pragma once

// The whole program, built from its real parts and wired: settings, drives (the machine's or
// recorded ones), the monitoring engine, pop-ups, tray icons, mail, the SMTP dialog and the
// window. Owned by main() for the life of the process.

#include "command_line.h"

#include <QObject>
#include <memory>

namespace tovalin {

class TMainForm;

class Program : public QObject {
    Q_OBJECT

public:
    explicit Program(const ProgramOptions& options);
    ~Program() override;

    TMainForm& window();
    // Builds the inventory, shows the window.
    void start();

signals:
    void finished();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
    // Not root, and the helper is a build tree's, which polkit's installed action does not name.
    bool m_readsThroughBuildHelper = false;
};

} // namespace tovalin
