// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace tovalin {

namespace {

// The small sizes of panels and menus (16 to 24 px): the same picture laid on whole pixels,
// its outline one pixel wide and its pulse two, so nothing is smeared over two rows.
QPixmap SmallProgramPicture(int size)
{
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const int top = size / 8;
    const QRect body(1, top, size - 2, size - 2 * top);
    painter.fillRect(body.adjusted(1, 1, -1, -1), QColor(200, 210, 225));
    painter.setPen(QColor(40, 60, 90));
    painter.drawRect(body.adjusted(0, 0, -1, -1)); // a 1-pixel outline inside `body`
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(120, 140, 170));
    const qreal radius = size * 0.26;
    painter.drawEllipse(QPointF(size / 2.0, top + radius + 1), radius, radius);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int base = body.bottom() - size / 6;
    const int x0 = body.left() + 2;
    const int x1 = body.right() - 1;
    const int middle = size / 2;
    painter.setPen(QPen(QColor(200, 30, 40), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygon({{x0, base},
                                   {middle - 3, base},
                                   {middle - 1, base - size / 5},
                                   {middle + 1, base + 2},
                                   {middle + 3, base},
                                   {x1, base}}));
    return picture;
}

} // namespace

QPixmap ProgramPicture(int size)
{
    if (size <= 24) {
        return SmallProgramPicture(size);
    }
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The disk's body.
    painter.setPen(QPen(QColor(40, 60, 90), s / 16));
    painter.setBrush(QColor(200, 210, 225));
    painter.drawRoundedRect(QRectF(s * 0.08, s * 0.12, s * 0.84, s * 0.76), s * 0.1, s * 0.1);
    // The platter.
    painter.setBrush(QColor(120, 140, 170));
    painter.drawEllipse(QPointF(s * 0.5, s * 0.46), s * 0.26, s * 0.26);
    // A pulse across it: the monitor.
    QPainterPath pulse;
    pulse.moveTo(s * 0.14, s * 0.72);
    pulse.lineTo(s * 0.38, s * 0.72);
    pulse.lineTo(s * 0.46, s * 0.58);
    pulse.lineTo(s * 0.54, s * 0.84);
    pulse.lineTo(s * 0.62, s * 0.72);
    pulse.lineTo(s * 0.86, s * 0.72);
    painter.setPen(QPen(QColor(200, 30, 40), s / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pulse);
    return picture;
}

} // namespace tovalin
