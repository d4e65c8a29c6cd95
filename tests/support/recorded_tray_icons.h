// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tray temperature icons that keep what they were told instead of drawing it.

#include "notify/temperature_icon.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tovalin::testing {

struct RecordedIcon final : TemperatureIcon {
    std::string text, toolTip;
    std::int32_t colour = -1;
    bool visible = false;
    void setText(const std::string& t) override { text = t; }
    void setToolTip(const std::string& t) override { toolTip = t; }
    void setColour(std::int32_t c) override { colour = c; }
    void setVisible(bool v) override { visible = v; }
};

struct RecordedIcons final : TemperatureIconFactory {
    int made = 0;
    std::unique_ptr<TemperatureIcon> createIcon() override
    {
        ++made;
        return std::make_unique<RecordedIcon>();
    }
};

} // namespace tovalin::testing
