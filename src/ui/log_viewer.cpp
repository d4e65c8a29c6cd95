// SPDX-License-Identifier: GPL-3.0-or-later
#include "log_viewer.h"

#include "column_widths.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

namespace tovalin {

namespace {

// Design column widths at 96 dpi.
constexpr int kTimeWidth = 115;
constexpr int kTitleWidth = 120;
constexpr int kDescriptionWidth = 150;

QString SuffixOf(const QString& filter)
{
    return filter == LogViewer::kDatFilter ? "dat" : "csv";
}

std::optional<LogViewer::SaveTarget> AskSaveName(QWidget* parent)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({LogViewer::kCsvFilter, LogViewer::kDatFilter});
    dialog.setDefaultSuffix("csv");
    // The dialog's own question before replacing a file asks about the name that is written.
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixOf(filter)); });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return LogViewer::SaveTarget{dialog.selectedFiles().first(), dialog.selectedNameFilter()};
}

bool AskPrinter(QPrinter& printer, QWidget* parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

// Writes `bytes` as the whole content of `file`: into a new file beside it, which then takes
// its name. On failure the old file stays as it was; the result is the reason.
std::optional<QString> WriteWhole(const QString& file, const QByteArray& bytes)
{
    // Unbuffered, so that a full disk shows in the writes: QSaveFile's commit does not report a
    // buffer it failed to flush, and would rename a cut-short file into place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return out.errorString();
    }
    // A short write is retried, so that the write that fails tells why.
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = out.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            return out.errorString();
        }
        written += count;
    }
    if (!out.commit()) {
        return out.errorString();
    }
    return std::nullopt;
}

} // namespace

LogViewer::LogViewer(const EventLog& log, QWidget* parent)
    : QDialog(parent), m_log(log), m_chooseSaveName(AskSaveName), m_choosePrinter(AskPrinter)
{
    setWindowTitle("Tovalin");
    setModal(true);
    m_show = [this](const QString& text) { QMessageBox::warning(this, "Tovalin", text); };

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_save = tools->addAction("Save", this, &LogViewer::save);
    m_save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    m_print = tools->addAction("&Print", this, &LogViewer::print);
    m_print->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    layout->addWidget(tools);

    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({"Time", "Title", "Description"});
    m_list->header()->setSectionsMovable(false);
    for (const LogRecord& record : m_log.records()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QString::fromLatin1(record.Time));
        item->setText(1, QString::fromLatin1(record.Title));
        item->setText(2, QString::fromLatin1(record.Description));
    }
    // The design's widths at the least, and every text whole.
    std::vector<int> needed;
    for (int column = 0; column < m_list->columnCount(); ++column) {
        needed.push_back(WidestCell(*m_list, column));
    }
    m_list->setMinimumWidth(
        FitColumns(*m_list, {kTimeWidth, kTitleWidth, kDescriptionWidth}, needed));
    layout->addWidget(m_list, 1);
}

void LogViewer::save()
{
    const std::optional<SaveTarget> target = m_chooseSaveName(this);
    if (!target) {
        return;
    }
    QString file = target->fileName;
    if (QFileInfo(file).suffix().isEmpty()) {
        file += "." + SuffixOf(target->filter);
    }
    QByteArray bytes;
    for (const std::string& line : m_log.csvLines()) {
        bytes.append(line.data(), static_cast<qsizetype>(line.size()));
        bytes.append("\r\n");
    }
    if (const std::optional<QString> reason = WriteWhole(file, bytes)) {
        m_show("Cannot create file \"" + file + "\". " + *reason);
    }
}

void LogViewer::print()
{
    QPrinter printer;
    if (!m_choosePrinter(printer, this)) {
        return;
    }
    QStringList lines;
    for (const std::string& line : m_log.csvLines()) {
        lines << QString::fromLatin1(line);
    }
    QTextDocument document;
    document.setPlainText(lines.join('\n'));
    document.print(&printer);
}

} // namespace tovalin
