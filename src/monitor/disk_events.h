// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Word from the platform that whole disks came or went. A disk that comes or goes moves the
// numbers of the others, so the monitor detects the drives anew when it hears this, rather
// than at a read that reached another disk than its row's.

#include <QObject>

namespace tovalin {

class DiskEvents : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    // A whole disk was attached or detached. Several may come at once (a controller with its
    // disks): the monitor takes a burst as one change.
    void wholeDisksChanged();
};

} // namespace tovalin
