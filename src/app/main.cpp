// SPDX-License-Identifier: GPL-3.0-or-later
// tovalin: the disk-health monitor's window.

#include "command_line.h"
#include "program.h"
#include "single_instance.h"
#include "ui/main_form.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string_view>

namespace {

// Whether Qt has a display to open: a window system, or a platform named outright (the tests'
// offscreen one). Without one, QApplication aborts in its platform plugin.
bool HasDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    // Asked for help, and where there is no display, answered before Qt looks for a display.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << tovalin::UsageText();
            return 0;
        }
    }
    if (!HasDisplay()) {
        std::cerr << "tovalin: the window needs a graphical session (neither DISPLAY nor "
                     "WAYLAND_DISPLAY is set); in a terminal, 'tovalin-smart list' and "
                     "'tovalin-smart read N' show the drives.\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tovalin");
    // Pop-ups close themselves and the window hides in the tray: the program ends only
    // when the user closes it or chooses "E&xit".
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList arguments = QApplication::arguments();
    arguments.removeFirst();
    const tovalin::ProgramOptions options = tovalin::ParseCommandLine(arguments);
    if (options.help) {
        std::cout << tovalin::UsageText();
        return 0;
    }
    if (!options.error.empty()) {
        std::cerr << "tovalin: " << options.error << "\n\n" << tovalin::UsageText();
        return 2;
    }

    // A replay is a look at recorded drives, not the machine's monitor: it runs beside it.
    std::unique_ptr<tovalin::SingleInstance> instance;
    if (options.replay.empty()) {
        instance =
            std::make_unique<tovalin::SingleInstance>(tovalin::SingleInstance::sessionFolder());
        switch (instance->claim()) {
        case tovalin::SingleInstance::Claim::AnotherRuns:
            std::cout << "Tovalin runs already: its window was brought to the front.\n";
            return 0;
        case tovalin::SingleInstance::Claim::Failed:
            std::cerr << "tovalin: " << instance->problem().toStdString() << "\n";
            return 1;
        case tovalin::SingleInstance::Claim::First:
            if (!instance->problem().isEmpty()) {
                std::cerr << "tovalin: " << instance->problem().toStdString() << "\n";
            }
            break;
        }
    }

    tovalin::Program program(options);
    QObject::connect(&program, &tovalin::Program::finished, &app, [] { QApplication::exit(0); });
    if (instance) {
        QObject::connect(instance.get(), &tovalin::SingleInstance::activationRequested,
                         &program.window(), &tovalin::TMainForm::showWindow);
    }
    program.start();
    return QApplication::exec();
}
