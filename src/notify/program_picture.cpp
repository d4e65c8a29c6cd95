#include "program_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace tovalin {

QPixmap ProgramPicture(int size)
{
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
