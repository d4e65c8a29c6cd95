// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The event log's viewer: a modal window "Tovalin" with one row per record ("Time", "Title",
// "Description"), "Save" (Ctrl+S) to a file of the lines "[time] title > description", and
// "&Print" (Ctrl+P) of the same lines. A save writes the whole file or leaves the old one as
// it was, and says why when it cannot.
//
//     LogViewer viewer(engine.eventLog(), window);
//     viewer.exec();

#include "settings/event_log.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

class QAction;
class QPrinter;
class QTreeWidget;

namespace tovalin {

class LogViewer : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCsvFilter = "CSV File (*.csv)";
    static constexpr const char* kDatFilter = "Binary File (*.dat)";

    // The file the user chose to save to, and the filter chosen with it.
    struct SaveTarget {
        QString fileName;
        QString filter;
    };
    // Each of these is a dialog unless a test answers instead.
    using SaveNameChooser = std::function<std::optional<SaveTarget>(QWidget* parent)>;
    using PrinterChooser = std::function<bool(QPrinter& printer, QWidget* parent)>;
    using MessageShower = std::function<void(const QString& text)>;

    explicit LogViewer(const EventLog& log, QWidget* parent = nullptr);

    void setSaveNameChooser(SaveNameChooser choose) { m_chooseSaveName = std::move(choose); }
    void setPrinterChooser(PrinterChooser choose) { m_choosePrinter = std::move(choose); }
    void setMessageShower(MessageShower show) { m_show = std::move(show); }

    // "Save": asks for a file and writes the lines there. A name without an extension takes the
    // chosen filter's.
    void save();
    // "&Print": asks for a printer and prints the lines.
    void print();

    QTreeWidget* list() const { return m_list; }
    QAction* saveAction() const { return m_save; }
    QAction* printAction() const { return m_print; }

private:
    const EventLog& m_log;
    QTreeWidget* m_list;
    QAction* m_save;
    QAction* m_print;
    SaveNameChooser m_chooseSaveName;
    PrinterChooser m_choosePrinter;
    MessageShower m_show;
};

} // namespace tovalin
