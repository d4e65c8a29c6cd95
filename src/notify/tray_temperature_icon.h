// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The temperature icon in a real notification area: a QSystemTrayIcon whose picture is the
// temperature digits painted on the drive's colour, at every size a tray may ask for.

#include "temperature_icon.h"

#include <QColor>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tovalin {

// Red from the low byte, then green, then blue.
QColor ColourFromValue(std::int32_t colourValue);

// The icon's picture: `text` in digits that fill the square, black or white, whichever reads
// better on `background`.
QImage TemperatureIconImage(const QString& text, const QColor& background, int size);

class TrayTemperatureIcon final : public TemperatureIcon {
public:
    explicit TrayTemperatureIcon(QMenu* menu);

    void setText(const std::string& text) override;
    void setToolTip(const std::string& text) override;
    void setColour(std::int32_t colourValue) override;
    void setVisible(bool visible) override;

    QSystemTrayIcon& trayIcon() { return m_icon; }

private:
    void repaint();

    QSystemTrayIcon m_icon;
    QString m_text;
    QColor m_colour;
};

class TrayTemperatureIcons final : public TemperatureIconFactory {
public:
    explicit TrayTemperatureIcons(QMenu* menu) : m_menu(menu) {}
    std::unique_ptr<TemperatureIcon> createIcon() override;

private:
    QPointer<QMenu> m_menu;
};

} // namespace tovalin
