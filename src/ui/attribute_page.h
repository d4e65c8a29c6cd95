#pragma once

// ts2, "Monitor Drive": lv1, the table of the selected drive's attributes. Green rows, red bold
// rows for attributes in a bad state, light grey behind the even rows.

#include "drive/smart_result.h"

#include <QWidget>

class QTreeWidget;

namespace tovalin {

class AttributePage : public QWidget {
    Q_OBJECT

public:
    enum Column { Name, Threshold, Current, Worst, RawValue, State, ColumnCount };

    explicit AttributePage(QWidget* parent = nullptr);

    void clear();
    // Appends a row for each attribute of the read, in table order.
    void SmartDisk(const TSmartResult& result);

    QTreeWidget* table() const { return lv1; }

private:
    void fitColumns();

    QTreeWidget* lv1;
};

} // namespace tovalin
