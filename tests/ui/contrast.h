// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// WCAG's contrast ratio of two colours, 1 (the same) to 21 (black on white): 4.5 is what text
// needs, 3 what lines and frames need to be seen.

#include <QColor>
#include <algorithm>
#include <cmath>

namespace tovalin::testing {

inline double Luminance(const QColor& c)
{
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace tovalin::testing
