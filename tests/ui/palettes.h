// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The palettes the window is checked on: the style's own light one, and a dark one as Qt's GTK
// platform theme makes from Adwaita's dark variant (the window a shade lighter than the lists,
// light grey text, a deep blue selection).

#include <QApplication>
#include <QPalette>
#include <QStyle>

namespace tovalin::testing {

inline QPalette LightPalette()
{
    return QApplication::style()->standardPalette();
}

inline QPalette GtkDarkPalette()
{
    const QColor window(53, 53, 53);
    const QColor base(45, 45, 45);
    const QColor text(238, 238, 236);
    QPalette palette = LightPalette();
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, QColor(50, 50, 50));
        palette.setColor(group, QPalette::Light, window.lighter(150));
        palette.setColor(group, QPalette::Midlight, window.lighter(125));
        palette.setColor(group, QPalette::Mid, window.darker(120));
        palette.setColor(group, QPalette::Dark, window.darker(150));
        palette.setColor(group, QPalette::Shadow, Qt::black);
        for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            palette.setColor(group, role, text);
        }
        palette.setColor(group, QPalette::Highlight, QColor(21, 83, 158));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::PlaceholderText, QColor(146, 149, 149));
        palette.setColor(group, QPalette::Link, QColor(53, 132, 228));
        palette.setColor(group, QPalette::ToolTipBase, QColor(30, 30, 30));
        palette.setColor(group, QPalette::ToolTipText, text);
    }
    palette.setColor(QPalette::Disabled, QPalette::Window, window);
    palette.setColor(QPalette::Disabled, QPalette::Button, window);
    palette.setColor(QPalette::Disabled, QPalette::Base, window);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, QColor(146, 149, 149));
    }
    return palette;
}

} // namespace tovalin::testing
