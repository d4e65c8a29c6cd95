// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// GroupBar: the window's navigation on the left, groups of items that are always open, each
// group a bold caption over a cream body of hot-tracked items. Clicking an item, or its
// shortcut (Ctrl+1 for the first item, and on), reports the item. On a dark theme the groups
// take the theme's own colours instead of the cream, which would glare, and follow the theme
// when it changes while the program runs.
//
// From the keyboard every item is a Tab stop; the arrow keys move between the items, Home and
// End to the first and last; Return, Enter and Space choose the focused item. The item of the
// page shown stays pressed in (checked, as screen readers say). A screen reader meets the bar
// as a tool bar of grouped push buttons, each group named by its caption.

#include <QIcon>
#include <QWidget>
#include <utility>
#include <vector>

class QToolButton;
class QVBoxLayout;

namespace tovalin {

class NavigationBar : public QWidget {
    Q_OBJECT

public:
    explicit NavigationBar(QWidget* parent = nullptr);

    // What an item stands for: a page, which stays marked while shown, or an action.
    enum class Kind { Page, Action };

    void addGroup(const QString& caption);
    // Adds an item to the last group; returns its index among all items.
    int addItem(const QString& caption, const QIcon& icon, Kind kind = Kind::Page);
    // Ends the groups: what is left of the bar's height stays empty below them.
    void finish();

    QToolButton* item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    int itemCount() const { return static_cast<int>(m_items.size()); }
    // Marks the page item `index` as the page shown, and no other.
    void setCurrentItem(int index);
    // The page item marked as shown, or -1.
    int currentItem() const { return m_current; }

signals:
    void itemClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sets the colours of a group and of its caption from the bar's palette.
    void colourGroup(QWidget* group, QWidget* caption) const;

    // Moves the focus to item `index`, kept within the items.
    void focusItem(int index);

    QVBoxLayout* m_layout;
    QVBoxLayout* m_groupBody = nullptr;
    std::vector<QToolButton*> m_items;
    int m_current = -1;                                  // the page item pressed in
    std::vector<std::pair<QWidget*, QWidget*>> m_groups; // each group with its caption
};

} // namespace tovalin
