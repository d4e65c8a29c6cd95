// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_time_text.h"

#include <QLocale>

namespace tovalin {

// Formats a moment in the system locale, then swaps out characters that would end the field or
// break the line.
std::string LogTimeText(const QDateTime& when)
{
    const QLocale locale = QLocale::system();
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    // 00:00:00.000 gives the date alone; one millisecond later the time is added.
    if (when.time() != QTime(0, 0)) {
        text += QLatin1Char(' ') + locale.toString(when.time(), QLocale::LongFormat);
    }
    text.replace(QLatin1Char(']'), QLatin1Char(')'));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text.toLatin1().toStdString();
}

} // namespace tovalin
