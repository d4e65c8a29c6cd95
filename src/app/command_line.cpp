// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_line.h"

namespace tovalin {

// Walks the arguments once and stops at the first one it cannot use, leaving the reason in `error`
// and the folders accepted so far in `replay`. `--help` does not stop the walk, so `--help --bad`
// sets both `help` and `error`, and the caller decides which counts.
ProgramOptions ParseCommandLine(const QStringList& arguments)
{
    ProgramOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--replay" || argument.startsWith("--replay=")) {
            QString folder;
            if (argument == "--replay") {
                if (i + 1 == arguments.size()) {
                    options.error = "--replay needs a folder";
                    return options;
                }
                // The next argument is taken as the folder whatever it looks like, and the index
                // moves past it: `--replay A --replay=B` gives A, then B.
                folder = arguments[++i];
            } else {
                folder = argument.mid(QString("--replay=").size());
            }
            const std::filesystem::path path(folder.toStdString());
            std::error_code error;
            // Passing `error` keeps an unreadable or missing path from throwing; it simply counts
            // as no folder. So does the empty text left by a bare `--replay=`.
            if (!std::filesystem::is_directory(path, error)) {
                options.error = folder.toStdString() + " is not a folder";
                return options;
            }
            options.replay.push_back(path);
        } else {
            options.error = "unknown argument: " + argument.toStdString();
            return options;
        }
    }
    return options;
}

// Plain text that needs no QApplication, because main() also prints it before Qt is started.
std::string UsageText()
{
    return "Usage: tovalin [--replay DIR]...\n"
           "\n"
           "Tovalin watches the health of the computer's drives: their S.M.A.R.T. attributes\n"
           "and temperatures, with a pop-up, a mail, a shutdown or a reboot when one goes bad.\n"
           "\n"
           "  --replay DIR  read the drive recorded in DIR (by `tovalin-smart record N DIR`)\n"
           "                instead of the machine's drives; give it once per drive, in\n"
           "                drive-number order. Model texts and capacities come from the\n"
           "                recorded IDENTIFY data. Such a run is an instance of its own.\n"
           "  -h, --help    this text\n"
           "\n"
           "Reading the machine's drives needs the rights to send them commands. Run as an\n"
           "ordinary user, the window reads through tovalin-helper, started with pkexec: the\n"
           "installed polkit action lets the active local user do so without a password\n"
           "(anyone else, or a helper from a build tree, needs an administrator's). Run as\n"
           "root, it reads the drives itself. Without the rights every drive is listed, and\n"
           "the information page says why it could not be read.\n"
           "Settings: $XDG_CONFIG_HOME/tovalin/settings.db. Event log: Tovalin.log in the\n"
           "working directory.\n";
}

} // namespace tovalin
