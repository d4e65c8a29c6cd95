// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace tovalin {

// One drive's icon in the notification area: its temperature drawn on its colour.
class TemperatureIcon {
public:
    virtual ~TemperatureIcon() = default;
    virtual void setText(const std::string& text) = 0;
    virtual void setToolTip(const std::string& text) = 0;
    // A Windows colour value: red in the low byte, then green, then blue.
    virtual void setColour(std::int32_t colourValue) = 0;
    virtual void setVisible(bool visible) = 0;
};

class TemperatureIconFactory {
public:
    virtual ~TemperatureIconFactory() = default;
    // A new icon, not yet shown, with the program's tray menu.
    virtual std::unique_ptr<TemperatureIcon> createIcon() = 0;
};

} // namespace tovalin
