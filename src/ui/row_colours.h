#pragma once

// The colours and fonts of the rows of the drive list and the attribute table: green text,
// red bold text for a drive or attribute in a bad state, light grey behind the even rows of
// the attribute table.

#include <QColor>
#include <QFont>
#include <string>

namespace tovalin::rowcolours {

inline const QColor Green(0, 128, 0);
inline const QColor Red(255, 0, 0);
inline const QColor LightGrey(224, 224, 224);
// A drive that passes every threshold but reports bad sectors: neither the green of a healthy
// drive nor the red of a bad state. Dark orange on a light background, light orange on a dark
// one, each at least 4.5:1 against it.
inline const QColor WarningOnLight(166, 77, 0);
inline const QColor WarningOnDark(255, 170, 80);

inline QColor WarningColour(const QColor& background)
{
    return background.lightnessF() < 0.5 ? WarningOnDark : WarningOnLight;
}

// A drive row is good only when its status is exactly "OK".
inline bool DriveRowIsGood(const std::string& status)
{
    return status == "OK";
}

// An attribute is good when its state is "OK" or "Always passes".
inline bool AttributeIsGood(const std::string& state)
{
    return state == "OK" || state == "Always passes";
}

inline QColor TextColour(bool good)
{
    return good ? Green : Red;
}

inline QFont RowFont(QFont font, bool good)
{
    font.setBold(!good);
    return font;
}

} // namespace tovalin::rowcolours
