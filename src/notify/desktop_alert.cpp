#include "desktop_alert.h"

#include "program_picture.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovalin {

DesktopAlert::DesktopAlert(const QString& header, const QString& message, int displayTimeMs)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setObjectName("DesktopAlert");
    setFixedWidth(320);

    auto* picture = new QLabel(this);
    picture->setObjectName("picture");
    picture->setPixmap(ProgramPicture(33));
    picture->setFixedSize(33, 33);

    m_header = new QLabel(header, this);
    m_header->setObjectName("header");
    QFont bold = m_header->font();
    bold.setBold(true);
    m_header->setFont(bold);
    m_header->setWordWrap(true);

    m_message = new QLabel(message, this);
    m_message->setObjectName("message");
    m_message->setWordWrap(true);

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
    adjustSize();

    QTimer::singleShot(displayTimeMs, this, &QWidget::close);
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
