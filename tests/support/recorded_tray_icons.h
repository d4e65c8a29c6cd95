// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Tray temperature icons that keep what they were told instead of drawing it.

#include "notify/temperature_icon.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tovalin::testing {

struct RecordedIcon final : TemperatureIcon {
    explicit RecordedIcon(std::shared_ptr<int> alive = {}) : alive(std::move(alive))
    {
        if (this->alive) {
            ++*this->alive;
        }
    }
    ~RecordedIcon() override
    {
        if (alive) {
            --*alive;
        }
    }
    RecordedIcon(const RecordedIcon&) = delete;
    RecordedIcon& operator=(const RecordedIcon&) = delete;

    std::shared_ptr<int> alive; // the factory's count of its icons still there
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
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    std::unique_ptr<TemperatureIcon> createIcon() override
    {
        ++made;
        return std::make_unique<RecordedIcon>(alive);
    }
};

} // namespace tovalin::testing
