#include "navigation_bar.h"

#include "row_colours.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace tovalin {

namespace {

const QColor kCream(255, 251, 230);
const QColor kCaptionBand(236, 233, 216);
constexpr int kGroupGap = 8;

} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(kGroupGap, kGroupGap, kGroupGap, kGroupGap);
    m_layout->setSpacing(kGroupGap);
}

void NavigationBar::addGroup(const QString& caption)
{
    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    group->setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(0);

    auto* title = new QLabel(caption, group);
    title->setTextFormat(Qt::PlainText);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    title->setAutoFillBackground(true);
    colourGroup(group, title);
    m_groups.emplace_back(group, title);
    title->setContentsMargins(6, 3, 6, 3);
    layout->addWidget(title);

    m_groupBody = new QVBoxLayout;
    m_groupBody->setContentsMargins(4, 2, 4, 0);
    m_groupBody->setSpacing(0);
    layout->addLayout(m_groupBody);
    m_layout->addWidget(group);
}

int NavigationBar::addItem(const QString& caption, const QIcon& icon)
{
    const int index = itemCount();
    auto* button = new QToolButton(this);
    button->setText(caption);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true); // hot-tracked: raised only under the mouse
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::TabFocus);
    const QKeySequence shortcut(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index));
    button->setToolTip(caption + "  (" + shortcut.toString(QKeySequence::NativeText) + ")");
    connect(button, &QToolButton::clicked, this, [this, index] { emit itemClicked(index); });
    auto* key = new QShortcut(shortcut, this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this, index] { emit itemClicked(index); });
    m_groupBody->addWidget(button);
    m_items.push_back(button);
    return index;
}

void NavigationBar::finish()
{
    m_layout->addStretch(1);
}

void NavigationBar::colourGroup(QWidget* group, QWidget* caption) const
{
    // Black on cream, 20:1; on a dark theme the theme's text on its button colour, with the
    // caption's band one step lighter, as readable as the theme's own buttons.
    const QPalette theme = palette();
    const bool dark = rowcolours::IsDark(theme.color(QPalette::Window));
    const QColor body = dark ? theme.color(QPalette::Button) : kCream;
    const QColor band = dark ? theme.color(QPalette::Button).lighter(125) : kCaptionBand;
    const QColor text = dark ? theme.color(QPalette::ButtonText) : QColor(Qt::black);
    QPalette colours = theme;
    colours.setColor(QPalette::Window, body);
    colours.setColor(QPalette::Button, body);
    colours.setColor(QPalette::WindowText, text);
    colours.setColor(QPalette::ButtonText, text);
    group->setPalette(colours);
    colours.setColor(QPalette::Window, band);
    caption->setPalette(colours);
}

void NavigationBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        for (const auto& [group, caption] : m_groups) {
            colourGroup(group, caption);
        }
    }
}

void NavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QLinearGradient shade(rect().topLeft(), rect().bottomLeft());
    shade.setColorAt(0, palette().color(QPalette::Window));
    shade.setColorAt(1, palette().color(QPalette::Mid));
    painter.fillRect(rect(), shade);
}

} // namespace tovalin
