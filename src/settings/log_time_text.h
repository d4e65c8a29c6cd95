// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <string>

namespace tovalin {

// The time of a log record: the system locale's short date, a blank, and its long time;
// at exactly midnight the time is left out. Never contains "]", which ends the field.
std::string LogTimeText(const QDateTime& when);

} // namespace tovalin
