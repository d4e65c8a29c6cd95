// SPDX-License-Identifier: GPL-3.0-or-later
// Writes Tovalin's icon as PNG files of the sizes the desktop's icon theme uses, from the same
// painting the program uses for its own pictures.
//
// Usage: tovalin-icons DIR SIZE...   (writes DIR/SIZExSIZE/org.tovalin.Tovalin.png)

#include "notify/program_picture.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "Usage: tovalin-icons DIR SIZE...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString sized = QString("%1/%2x%2").arg(folder).arg(size);
        if (size <= 0 || !QDir().mkpath(sized) ||
            !tovalin::ProgramPicture(size).save(sized + "/org.tovalin.Tovalin.png")) {
            std::fprintf(stderr, "tovalin-icons: cannot write the %s px icon into %s\n", argv[i],
                         argv[1]);
            return 1;
        }
    }
    return 0;
}
