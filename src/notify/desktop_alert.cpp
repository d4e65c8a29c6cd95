// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_alert.h"

#include "program_picture.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tovalin {

DesktopAlert::DesktopAlert(const QString& header, const QString& message, int displayTimeMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName("DesktopAlert");

    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    picture->setPixmap(ProgramPicture(33));
    picture->setFixedSize(33, 33);

    // Texts come from drives and settings: a model text that looks like markup is shown as it
    // is, never rendered (an <img> would make Qt load a file), and its blanks stay.
    m_header = new QLabel(this);
    m_header->setObjectName("header");
    m_header->setTextFormat(Qt::PlainText);
    m_header->setText(header);
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);

    m_message = new QLabel(this);
    m_message->setObjectName("message");
    m_message->setTextFormat(Qt::PlainText);
    m_message->setText(message);

    auto* close = new QToolButton(this);
    close->setObjectName("close");
    close->setText(QStringLiteral("\u00d7"));
    close->setToolTip(tr("Close"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &QWidget::close);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_header);
    texts->addWidget(m_message);
    auto* row = new QHBoxLayout(this);
    row->addWidget(picture, 0, Qt::AlignTop);
    row->addLayout(texts, 1);
    row->addWidget(close, 0, Qt::AlignTop);
    fitToTexts();

    QTimer::singleShot(displayTimeMs, this, &QWidget::close);
}

void DesktopAlert::fitToTexts()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int widest =
        screen != nullptr ? screen->availableGeometry().width() - 2 * kGap : kMinimumWidth;
    const int natural = sizeHint().width(); // every text on one line
    if (natural > widest) {
        // Wider than the screen allows: the texts wrap, and the pop-up grows downwards.
        m_header->setWordWrap(true);
        m_message->setWordWrap(true);
        for (QLayout* inner : findChildren<QLayout*>()) {
            inner->invalidate(); // their heights now depend on their width
        }
    }
    const int width = std::clamp(natural, std::min(kMinimumWidth, widest), widest);
    setFixedSize(width, hasHeightForWidth() ? heightForWidth(width) : sizeHint().height());
}

QString DesktopAlert::header() const
{
    return m_header->text();
}
QString DesktopAlert::message() const
{
    return m_message->text();
}

void DesktopAlert::closeEvent(QCloseEvent* event)
{
    emit closed();
    event->accept();
}

void DesktopAlert::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().toolTipBase());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tovalin
