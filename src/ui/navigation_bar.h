#pragma once

// GroupBar: the window's navigation on the left, groups of items that are always open, each
// group a bold caption over a cream body of hot-tracked items. Clicking an item, or its
// shortcut (Ctrl+1 for the first item, and on), reports the item. On a dark theme the groups
// take the theme's own colours instead of the cream, which would glare, and follow the theme
// when it changes while the program runs.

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

    void addGroup(const QString& caption);
    // Adds an item to the last group; returns its index among all items.
    int addItem(const QString& caption, const QIcon& icon);
    // Ends the groups: what is left of the bar's height stays empty below them.
    void finish();

    QToolButton* item(int index) const { return m_items.at(static_cast<std::size_t>(index)); }
    int itemCount() const { return static_cast<int>(m_items.size()); }

signals:
    void itemClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Sets the colours of a group and of its caption from the bar's palette.
    void colourGroup(QWidget* group, QWidget* caption) const;

    QVBoxLayout* m_layout;
    QVBoxLayout* m_groupBody = nullptr;
    std::vector<QToolButton*> m_items;
    std::vector<std::pair<QWidget*, QWidget*>> m_groups; // each group with its caption
};

} // namespace tovalin
