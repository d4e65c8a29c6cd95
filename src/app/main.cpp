// tovalin: the disk-health monitor's window.

#include "command_line.h"
#include "program.h"
#include "single_instance.h"
#include "ui/main_form.h"

#include <QApplication>
#include <iostream>

int main(int argc, char** argv)
{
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
