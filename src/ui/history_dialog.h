// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's history in a window of its own: an attribute's raw and normalised values, or the
// temperature's daily range, over the last 7 days to a year. The year is read once, on a
// worker, when the window opens; choosing another attribute or span only draws again.

#include "drive_page_reads.h"
#include "history_chart.h"

#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLabel;

namespace tovalin {

class WindowThreadPost;

class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    // The choice that shows the temperature's daily range instead of an attribute.
    static constexpr int kTemperatureRange = -1;

    struct Attribute {
        int id = 0;
        std::string name;
    };

    // Opens on `shown` (an attribute id or kTemperatureRange) of the drive `serial`, whose
    // attributes are `attributes` in table order.
    HistoryDialog(PageHistory history, const std::string& serial, const std::string& model,
                  std::vector<Attribute> attributes, int shown, QWidget* parent = nullptr);
    ~HistoryDialog() override;

    HistoryChart& chart() const { return *m_chart; }
    QComboBox& choice() const { return *m_choice; }
    QComboBox& span() const { return *m_span; }
    QLabel& status() const { return *m_status; }
    // Whether the history has been read (or failed to be).
    bool loaded() const { return m_loaded; }

signals:
    void historyLoaded();

private:
    void showRead(const DriveHistoryRead& read, const std::string& problem);
    void draw();

    PageHistory m_history;
    std::int64_t m_now = 0;
    DriveHistoryRead m_read;
    bool m_loaded = false;
    HistoryChart* m_chart;
    QComboBox* m_choice;
    QComboBox* m_span;
    QLabel* m_status;
    std::shared_ptr<WindowThreadPost> m_post;
};

} // namespace tovalin
