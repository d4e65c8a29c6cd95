// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The desktop pop-ups of the program: each DesktopMessage opens one in the bottom-right corner
// of the screen's work area, newer ones stacked above older ones, and each closes itself after
// ten minutes. A pop-up equal in header and message to one still open is not opened again.

#include "desktop_alert.h"
#include "monitor/monitor_services.h"

#include <QObject>
#include <QPointer>
#include <vector>

namespace tovalin {

class DesktopAlerts : public QObject, public DesktopMessages {
    Q_OBJECT

public:
    static constexpr int kDisplayTimeMs = 600000;
    static constexpr int kGap = DesktopAlert::kGap;

    explicit DesktopAlerts(QObject* parent = nullptr);
    ~DesktopAlerts() override;

    void DesktopMessage(const std::string& message, const std::string& header) override;

    std::vector<DesktopAlert*> openAlerts() const;
    void setDisplayTime(int milliseconds) { m_displayTimeMs = milliseconds; }

private:
    void arrange();

    std::vector<QPointer<DesktopAlert>> m_alerts; // oldest first
    int m_displayTimeMs = kDisplayTimeMs;
};

} // namespace tovalin
