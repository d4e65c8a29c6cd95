#include "attribute_page.h"

#include "column_widths.h"
#include "drive/attribute_names.h"
#include "page_frame.h"
#include "row_colours.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovalin {

AttributePage::AttributePage(QWidget* parent) : QWidget(parent)
{
    // The table's group box sits at the bottom, below an empty strip.
    QGroupBox* group = AddPageGroup(this, "Monitor Drive", 32);
    auto* layout = new QVBoxLayout(group);
    lv1 = new QTreeWidget(group);
    lv1->setRootIsDecorated(false);
    lv1->setUniformRowHeights(true);
    lv1->setAllColumnsShowFocus(true);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setHeaderLabels({"Name", "Threshold", "Current", "Worst", "Raw  Value", "State"});
    lv1->header()->setSectionsMovable(false);
    fitColumns();
    layout->addWidget(lv1);
}

// The widths come from every text the table may show, not from the drive shown now, so the
// window keeps its size from drive to drive and no name or number is ever cut.
void AttributePage::fitColumns()
{
    QStringList names;
    for (int id = 0; id <= 255; ++id) {
        names << QString::fromLatin1(AttributeNames(static_cast<std::uint8_t>(id)));
    }
    const QStringList byte{"255"};
    const QStringList raw{"281474976710655"}; // the largest 48-bit raw value
    const QStringList states{"Always passes", "OK", "Failing Now", "Failed In Past", "Warning"};
    const std::vector<int> needed = {
        TextColumnWidth(*lv1, names, true), TextColumnWidth(*lv1, byte, true),
        TextColumnWidth(*lv1, byte, true),  TextColumnWidth(*lv1, byte, true),
        TextColumnWidth(*lv1, raw, true),   TextColumnWidth(*lv1, states, true)};
    lv1->setMinimumWidth(FitColumns(*lv1, {120, 66, 50, 50, 80, 88}, needed));
}

void AttributePage::clear()
{
    lv1->clear();
}

void AttributePage::SmartDisk(const TSmartResult& result)
{
    const QFont normal = lv1->font();
    const QColor base = lv1->palette().color(QPalette::Base);
    for (int slot = 0; slot < result.AttributeCount && slot < kSmartSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        auto* item = new QTreeWidgetItem(lv1);
        item->setText(Name, QString::fromLatin1(result.AttrName[s]));
        item->setText(Threshold, QString::number(result.AttrThreshold[s]));
        item->setText(Current, QString::number(result.AttrCurrent[s]));
        item->setText(Worst, QString::number(result.AttrWorst[s]));
        item->setText(RawValue, QString::number(result.AttrRaw[s]));
        item->setText(State, QString::fromLatin1(result.AttrState[s]));
        const bool good = rowcolours::AttributeIsGood(result.AttrState[s]);
        const int row = lv1->indexOfTopLevelItem(item);
        // The text's colour is chosen against the row's own background.
        const QColor background = row % 2 == 0 ? rowcolours::StripeColour(base) : base;
        for (int column = 0; column < ColumnCount; ++column) {
            item->setForeground(column, rowcolours::TextColour(good, background));
            item->setFont(column, rowcolours::RowFont(normal, good));
            if (row % 2 == 0) {
                item->setBackground(column, background);
            }
        }
    }
}

} // namespace tovalin
