// SPDX-License-Identifier: GPL-3.0-or-later
#include "attribute_page.h"

#include "column_widths.h"
#include "drive/attribute_names.h"
#include "drive/attribute_state.h"
#include "drive/media_health.h"
#include "page_frame.h"
#include "row_colours.h"

#include <QDateTime>
#include <QGroupBox>
#include <QHeaderView>
#include <QLocale>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovalin {

AttributePage::AttributePage(QWidget* parent) : QWidget(parent)
{
    // The table's group box sits at the bottom, below an empty strip.
    QGroupBox* group = AddPageGroup(this, "Monitor Drive", 32);
    auto* layout = new QVBoxLayout(group);
    lv1 = new QTreeWidget(group);
    // A screen reader names a list by its accessible name; the group caption names the page.
    lv1->setAccessibleName("Attributes");
    lv1->setRootIsDecorated(false);
    lv1->setUniformRowHeights(true);
    lv1->setAllColumnsShowFocus(true);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setHeaderLabels(
        {"Name", "Threshold", "Current", "Worst", "Raw  Value", "7 days", "State"});
    lv1->headerItem()->setToolTip(Change, "How much the raw value changed over the last 7 "
                                          "days; blank when it did not or is not known yet");
    connect(lv1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        const int id = attributeIdOf(lv1->indexOfTopLevelItem(item));
        if (id >= 0) {
            emit historyRequested(id);
        }
    });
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
    // The longer names of the drives shown so far (a SAS/SCSI disk's, an NVMe drive's): only a
    // machine that has such a drive gives the table their room.
    names << m_longNames;
    const QStringList byte{"255"};
    const QStringList raw{"281474976710655"}; // the largest 48-bit raw value
    QStringList states;
    for (const std::string_view state :
         {kStateAlwaysPasses, kStateOk, kStateFailingNow, kStateFailedInPast, kStateWarning}) {
        states << QString::fromLatin1(QByteArrayView(state));
    }
    const QStringList change{"7 days", "+999999"};
    const std::vector<int> needed = {
        TextColumnWidth(*lv1, names, true), TextColumnWidth(*lv1, byte, true),
        TextColumnWidth(*lv1, byte, true),  TextColumnWidth(*lv1, byte, true),
        TextColumnWidth(*lv1, raw, true),   TextColumnWidth(*lv1, change, true),
        TextColumnWidth(*lv1, states, true)};
    m_nameWidth = needed[Name];
    const std::vector<int> design = {120, 66, 50, 50, 80, 50, 88};
    // What the change column takes when shown, hidden or not: whether it is shown depends on it.
    m_changeWidth = FittedColumnWidth(*lv1, Change, design[Change], needed[Change]);
    lv1->setMinimumWidth(FitColumns(*lv1, design, needed));
}

int AttributePage::changeColumnWidth() const
{
    return m_changeWidth;
}

void AttributePage::setChangeColumnShown(bool shown)
{
    lv1->setColumnHidden(Change, !shown);
    refit();
}

void AttributePage::refit()
{
    fitColumns();
    // The layouts around the table forget the size they took from it.
    for (QWidget* widget = lv1->parentWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (widget->layout() != nullptr) {
            widget->layout()->invalidate();
        }
    }
}

void AttributePage::fitNamesOf(const TSmartResult& result)
{
    QStringList names;
    for (int slot = 0; slot < result.AttributeCount && slot < kSmartSlots; ++slot) {
        names << QString::fromLatin1(result.AttrName[static_cast<std::size_t>(slot)]);
    }
    if (TextColumnWidth(*lv1, names, true) <= m_nameWidth) {
        return;
    }
    // Kept for good: the table does not narrow again from drive to drive.
    m_longNames << names;
    m_longNames.removeDuplicates();
    refit();
    emit widened();
}

void AttributePage::clear()
{
    lv1->clear();
    m_ids.clear();
}

int AttributePage::attributeIdOf(int row) const
{
    return row >= 0 && row < static_cast<int>(m_ids.size()) ? m_ids[static_cast<std::size_t>(row)]
                                                            : -1;
}

namespace {

// "+7", "-2", or empty when the attribute did not change or was not sampled then.
QString ChangeText(const std::optional<HistorySample>& before, std::int32_t id, std::int64_t raw)
{
    if (!before) {
        return {};
    }
    for (const AttributeSample& then : before->attributes) {
        if (then.id == id) {
            const auto change = static_cast<std::int64_t>(static_cast<std::uint64_t>(raw) -
                                                          static_cast<std::uint64_t>(then.raw));
            return change > 0   ? "+" + QString::number(change)
                   : change < 0 ? QString::number(change)
                                : QString();
        }
    }
    return {};
}

} // namespace

void AttributePage::SmartDisk(const TSmartResult& result,
                              const std::optional<HistorySample>& before)
{
    const QString since = before
                              ? "Change of the raw value since " +
                                    QLocale().toString(QDateTime::fromSecsSinceEpoch(before->taken),
                                                       QLocale::ShortFormat)
                              : QString();
    const QFont normal = lv1->font();
    const QColor base = lv1->palette().color(QPalette::Base);
    // A bad-sector count above zero passes its threshold of 0 all the same ("Always passes"):
    // its row keeps that state but is drawn in the warning colour, never in the healthy green.
    std::vector<bool> damaged(kSmartSlots, false);
    for (const MediaCount& count : MediaHealthOf(result).counts) {
        if (count.count > 0 && count.slot >= 0 && count.slot < kSmartSlots) {
            damaged[static_cast<std::size_t>(count.slot)] = true;
        }
    }
    fitNamesOf(result);
    for (int slot = 0; slot < result.AttributeCount && slot < kSmartSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        auto* item = new QTreeWidgetItem(lv1);
        item->setText(Name, QString::fromLatin1(result.AttrName[s]));
        item->setText(Threshold, QString::number(result.AttrThreshold[s]));
        item->setText(Current, QString::number(result.AttrCurrent[s]));
        item->setText(Worst, QString::number(result.AttrWorst[s]));
        item->setText(RawValue, QString::number(result.AttrRaw[s]));
        item->setText(Change, ChangeText(before, result.AttrId[s], result.AttrRaw[s]));
        item->setToolTip(Change, since);
        item->setTextAlignment(Change, Qt::AlignRight | Qt::AlignVCenter);
        m_ids.push_back(result.AttrId[s]);
        item->setText(State, QString::fromLatin1(result.AttrState[s]));
        const bool good = rowcolours::AttributeIsGood(result.AttrState[s]);
        const int row = lv1->indexOfTopLevelItem(item);
        // The text's colour is chosen against the row's own background.
        const QColor background = row % 2 == 0 ? rowcolours::StripeColour(base) : base;
        const QColor ink = good && damaged[s] ? rowcolours::WarningColour(background)
                                              : rowcolours::TextColour(good, background);
        for (int column = 0; column < ColumnCount; ++column) {
            item->setForeground(column, ink);
            item->setFont(column, rowcolours::RowFont(normal, good));
            if (row % 2 == 0) {
                item->setBackground(column, background);
            }
        }
    }
}

} // namespace tovalin
