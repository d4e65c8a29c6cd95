// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray_temperature_icon.h"

#include <QFontMetrics>
#include <QMenu>
#include <QPainter>

namespace tovalin {

// Takes the three low bytes and ignores the top one: 0x00FF8000 gives red 0, green 128, blue 255.
QColor ColourFromValue(std::int32_t colourValue)
{
    const auto v = static_cast<std::uint32_t>(colourValue);
    return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF));
}

// At size 16 the tile is 14 pixels wide, columns 1 to 14, and columns 0 and 15 stay transparent.
QImage TemperatureIconImage(const QString& text, const QColor& background, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // A clear column at each side: the icons of several drives sit side by side in the tray,
    // and without a gap "44" and "40" would read as "4440".
    const QRect tile(1, 0, size - 2, size);
    QPainter painter(&image);
    painter.fillRect(tile, background);
    painter.setClipRect(tile);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // qGray weighs green most and blue least, so pure blue (grey 39) gets white digits and pure
    // yellow (grey 215) gets black ones.
    const bool dark = qGray(background.rgb()) < 128;
    painter.setPen(dark ? Qt::white : Qt::black);
    QFont font = painter.font();
    font.setBold(true);
    // The largest pixel size at which the digits fit the square.
    int pixels = size;
    // Counts down, so the first size that fits is the largest. When none fits, the loop ends with
    // 4, which is then used as it is.
    for (; pixels > 4; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= tile.width() && metrics.ascent() <= size) {
            break;
        }
    }
    font.setPixelSize(pixels);
    painter.setFont(font);
    painter.drawText(tile, Qt::AlignCenter, text);
    return image;
}

TrayTemperatureIcon::TrayTemperatureIcon(QMenu* menu)
{
    m_icon.setContextMenu(menu);
}

void TrayTemperatureIcon::setText(const std::string& text)
{
    m_text = QString::fromLatin1(text);
    repaint();
}

void TrayTemperatureIcon::setToolTip(const std::string& text)
{
    m_icon.setToolTip(QString::fromLatin1(text));
}

void TrayTemperatureIcon::setColour(std::int32_t colourValue)
{
    m_colour = ColourFromValue(colourValue);
    repaint();
}

void TrayTemperatureIcon::setVisible(bool visible)
{
    m_icon.setVisible(visible);
}

// Paints each size afresh instead of scaling one picture, so the digits are fitted to that size.
// Both the text and the colour setter end here, since either one changes the picture.
void TrayTemperatureIcon::repaint()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        icon.addPixmap(QPixmap::fromImage(TemperatureIconImage(m_text, m_colour, size)));
    }
    m_icon.setIcon(icon);
}

std::unique_ptr<TemperatureIcon> TrayTemperatureIcons::createIcon()
{
    // The QPointer turns null once the menu is destroyed, so an icon made later gets no menu
    // rather than a dangling pointer.
    return std::make_unique<TrayTemperatureIcon>(m_menu.data());
}

} // namespace tovalin
