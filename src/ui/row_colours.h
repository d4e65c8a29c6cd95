// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The colours and fonts of the rows of the drive list and the attribute table: green text,
// red bold text for a drive or attribute in a bad state, light grey behind the even rows of
// the attribute table; lighter text and a lighter stripe on a dark theme. Every text colour
// here keeps at least 4.5:1 against each background it is drawn on.

#include "drive/attribute_state.h"

#include <QColor>
#include <QFont>
#include <cmath>
#include <string>

namespace tovalin::rowcolours {

// A shade darker than the web's green (0, 128, 0) and pure red, which reach only 3.9:1 and
// 3.0:1 on the light grey stripe: these reach 6.5:1 on white and 4.9:1 on the stripe.
inline const QColor Green(0, 110, 0);
inline const QColor Red(192, 0, 0);
inline const QColor LightGrey(224, 224, 224);
// A drive that passes every threshold but reports bad sectors: neither the green of a healthy
// drive nor the red of a bad state. Dark orange on a light background, light orange on a dark
// one, each at least 4.5:1 against it (the light one 6.6:1 on white and 5.0:1 on the attribute
// table's light grey stripe, where (166, 77, 0) reached only 4.3:1).
inline const QColor WarningOnLight(150, 70, 0);
inline const QColor WarningOnDark(255, 170, 80);

// The same meanings on a dark theme's background, where the dark green would be
// unreadable; each at least 4.5:1 against the stripe of a GTK dark theme's lists (45 grey,
// lightened to 63), the lightest dark background they are drawn on: the red was (255, 120, 120),
// 4.1:1 there.
inline const QColor GreenOnDark(110, 210, 110);
inline const QColor RedOnDark(255, 140, 140);

// The colour `share` of the way from `from` to `to`: a line drawn in a quieter shade of the
// text still follows the theme.
inline QColor Blend(const QColor& from, const QColor& to, double share)
{
    const auto mix = [share](int a, int b) {
        return a + static_cast<int>(std::lround((b - a) * share));
    };
    return QColor(mix(from.red(), to.red()), mix(from.green(), to.green()),
                  mix(from.blue(), to.blue()));
}

inline bool IsDark(const QColor& background)
{
    return background.lightnessF() < 0.5;
}

inline QColor WarningColour(const QColor& background)
{
    return IsDark(background) ? WarningOnDark : WarningOnLight;
}

// Every other row of the attribute table: light grey, or a shade lighter than a dark base.
inline QColor StripeColour(const QColor& base)
{
    return IsDark(base) ? base.lighter(140) : LightGrey;
}

// A drive row is good only when its status is exactly "OK".
inline bool DriveRowIsGood(const std::string& status)
{
    return status == "OK";
}

// An attribute is good when its state is "OK" or "Always passes".
inline bool AttributeIsGood(const std::string& state)
{
    return !IsBadState(state);
}

inline QColor TextColour(bool good, const QColor& background = Qt::white)
{
    if (IsDark(background)) {
        return good ? GreenOnDark : RedOnDark;
    }
    return good ? Green : Red;
}

inline QFont RowFont(QFont font, bool good)
{
    font.setBold(!good);
    return font;
}

} // namespace tovalin::rowcolours
