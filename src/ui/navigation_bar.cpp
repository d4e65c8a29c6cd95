// SPDX-License-Identifier: GPL-3.0-or-later
#include "navigation_bar.h"

#include "accessible_role.h"
#include "navigation_item.h"
#include "row_colours.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace tovalin {

namespace {

const QColor kCream(255, 251, 230);
const QColor kCaptionBand(236, 233, 216);
constexpr int kGroupGap = 8;

} // namespace

NavigationBar::NavigationBar(QWidget* parent) : QWidget(parent), m_layout(new QVBoxLayout(this))
{
    SetAccessibleRole(this, QAccessible::ToolBar);
    setAccessibleName("Navigation");
    m_layout->setContentsMargins(kGroupGap, kGroupGap, kGroupGap, kGroupGap);
    m_layout->setSpacing(kGroupGap);
}

void NavigationBar::addGroup(const QString& caption)
{
    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    group->setAutoFillBackground(true);
    SetAccessibleRole(group, QAccessible::Grouping);
    group->setAccessibleName(caption);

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

int NavigationBar::addItem(const QString& caption, const QIcon& icon, Kind kind)
{
    const int index = itemCount();
    auto* button = new NavigationItem(this);
    button->setText(caption);
    button->setIcon(icon);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true); // hot-tracked: raised only under the mouse
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(this);
    // Not in an exclusive button group, which would leave every item but the pressed one out
    // of the Tab chain: the bar keeps one item pressed in itself.
    button->setCheckable(kind == Kind::Page);
    const QKeySequence shortcut(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + index));
    button->setToolTip(caption + "  (" + shortcut.toString(QKeySequence::NativeText) + ")");
    connect(button, &QToolButton::clicked, this, [this, index] {
        emit itemClicked(index);
        setCurrentItem(m_current); // a click toggled the item; the page shown decides
    });
    auto* key = new QShortcut(shortcut, this);
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this, index] { emit itemClicked(index); });
    m_groupBody->addWidget(button);
    m_items.push_back(button);
    return index;
}

void NavigationBar::setCurrentItem(int index)
{
    if (index < 0 || index >= itemCount() || !item(index)->isCheckable()) {
        return;
    }
    m_current = index;
    for (int i = 0; i < itemCount(); ++i) {
        item(i)->setChecked(i == index);
    }
}

void NavigationBar::focusItem(int index)
{
    item(std::clamp(index, 0, itemCount() - 1))->setFocus(Qt::TabFocusReason);
}

bool NavigationBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto found = std::find(m_items.begin(), m_items.end(), watched);
    if (found == m_items.end()) {
        return QWidget::eventFilter(watched, event);
    }
    const int index = static_cast<int>(found - m_items.begin());
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return QWidget::eventFilter(watched, event);
    }
    // The items stand in a column: Up and Left go back, Down and Right on, as in a menu,
    // and stay inside the bar (Tab leaves it).
    switch (key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
        focusItem(index - 1);
        return true;
    case Qt::Key_Down:
    case Qt::Key_Right:
        focusItem(index + 1);
        return true;
    case Qt::Key_Home:
        focusItem(0);
        return true;
    case Qt::Key_End:
        focusItem(itemCount() - 1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A tool button takes only Space: Return chooses the item as a push button would.
        if (!key->isAutoRepeat()) {
            (*found)->click();
        }
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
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
