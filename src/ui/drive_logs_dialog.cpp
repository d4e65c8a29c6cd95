// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_logs_dialog.h"

#include "drive/self_test_texts.h"
#include "self_test_panel.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tovalin {

namespace {

// Builds a window over one drive's logs and refills it in place each time showLogs is given a
// read. The constructor lays out two tables, two summary labels and the self-test panel, then
// calls showLogs itself. That call settles whether the panel shows, stops early if the read
// failed, and otherwise goes by the drive kind to fill ATA or NVMe rows. A table with nothing to
// list is hidden, and the summary above it says why. The self-test summaries look at the panel's
// visibility, so it must be settled before they are written.
QTreeWidget* MakeTable(QWidget* parent, const QStringList& headers, const QString& name)
{
    auto* table = new QTreeWidget(parent);
    table->setRootIsDecorated(false);
    table->setHeaderLabels(headers);
    table->setAlternatingRowColors(true);
    table->setAccessibleName(name);
    table->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

QLabel* MakeCaption(QWidget* parent, const QString& text)
{
    auto* caption = new QLabel(text, parent);
    QFont bold = caption->font();
    bold.setBold(true);
    caption->setFont(bold);
    return caption;
}

// Pads with zeros to at least `digits` hex digits and never cuts a longer value. The upper-casing
// runs last and takes in the suffix too, so 10 with two digits becomes "0AH".
QString Hex(std::uint64_t value, int digits)
{
    return QString("%1h").arg(value, digits, 16, QChar('0')).toUpper();
}

} // namespace

DriveLogsDialog::DriveLogsDialog(const std::string& model, const DriveLogs& logs, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("Logs of " + QString::fromLatin1(model));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeCaption(this, "Self-tests"));
    m_selfTestSummary = new QLabel(this);
    m_selfTestSummary->setWordWrap(true);
    layout->addWidget(m_selfTestSummary);
    m_selfTests = MakeTable(
        this, {"Test", "Status", "Remaining", "Lifetime hours", "First failing LBA"}, "Self-tests");
    layout->addWidget(m_selfTests, 1);
    m_panel = new SelfTestPanel(this);
    layout->addWidget(m_panel);
    layout->addWidget(MakeCaption(this, "Errors"));
    m_errorSummary = new QLabel(this);
    m_errorSummary->setWordWrap(true);
    layout->addWidget(m_errorSummary);
    // No headers yet: ATA and NVMe errors have different columns, set once the drive kind is
    // known.
    m_errors = MakeTable(this, {}, "Errors");
    layout->addWidget(m_errors, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Escape closes the window; Return is not taken by a default button painted in the
    // theme's highlight, which some themes fill too dark for the button's text.
    buttons->button(QDialogButtonBox::Close)->setAutoDefault(false);
    // Close has the reject role, so the button box reports it as rejected, never as accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Must follow the creation of every widget above, since showLogs writes to the tables, the
    // labels and the panel.
    showLogs(logs);
    resize(760, 560);
}

// The flag is kept because each later showLogs decides the panel's visibility anew. Permission
// alone is not enough: after a failed read the panel stays hidden until a read succeeds.
void DriveLogsDialog::allowSelfTests(bool allowed)
{
    m_selfTestsAllowed = allowed;
    m_panel->setVisible(allowed && m_logsRead);
}

void DriveLogsDialog::showLogs(const DriveLogs& logs)
{
    m_selfTests->clear();
    m_errors->clear();
    // An earlier read may have hidden either table. The self-test paths below only ever hide
    // theirs, so without this it would stay hidden once the drive has entries.
    m_selfTests->show();
    m_errors->show();
    m_panel->showDrive(logs);
    m_logsRead = logs.errorText.empty();
    // Has to come before showSelfTests, which leaves the test status out of its summary when the
    // panel is there to say it.
    m_panel->setVisible(m_selfTestsAllowed && m_logsRead);
    if (!logs.errorText.empty()) {
        const QString text = "The logs could not be read: " + QString::fromLatin1(logs.errorText);
        m_selfTestSummary->setText(text);
        m_errorSummary->setText(text);
        m_selfTests->hide();
        m_errors->hide();
        return;
    }
    showSelfTests(logs);
    if (logs.kind == DriveKind::Nvme) {
        showNvmeErrors(logs);
    } else {
        showAtaErrors(logs);
    }
}

void DriveLogsDialog::showSelfTests(const DriveLogs& logs)
{
    if (logs.kind == DriveKind::Nvme) {
        showNvmeSelfTests(logs);
        return;
    }
    QString summary;
    // Where the self-test buttons show, their status line says how the last test went.
    if (logs.selfTestExecution && !m_panel->isVisibleTo(this)) {
        const std::uint8_t status = *logs.selfTestExecution;
        // A high nibble of 0Fh means a test is running, and the low nibble counts the tenths left:
        // F3h gives "30% remaining". Other values go to SelfTestStatusText as a finished test's
        // outcome.
        summary = (status >> 4) == 0x0F
                      ? QString("A self-test is running: %1% remaining.").arg((status & 0x0F) * 10)
                      : "Last self-test: " + QString::fromLatin1(SelfTestStatusText(status)) + ".";
    }
    // Each case appends its reason after the status sentence, if there is one, with a space
    // between. The order matters: the log must be known to exist before its error text or entries
    // are looked at.
    if (!logs.selfTests) {
        summary += (summary.isEmpty() ? "" : " ") + QString::fromLatin1(logs.selfTestsMissing);
        m_selfTests->hide();
    } else if (!logs.selfTests->errorText.empty()) {
        summary += (summary.isEmpty() ? "" : " ") + QString::fromLatin1(logs.selfTests->errorText);
        m_selfTests->hide();
    } else if (logs.selfTests->entries.empty()) {
        summary += (summary.isEmpty() ? "" : " ") + QString("The drive has logged no self-test.");
        m_selfTests->hide();
    }
    m_selfTestSummary->setText(summary);
    // The summary is complete by now, but without a log there is nothing to dereference for rows.
    if (!logs.selfTests) {
        return;
    }
    addSelfTestRows(logs.selfTests->entries);
}

void DriveLogsDialog::showNvmeSelfTests(const DriveLogs& logs)
{
    if (!logs.nvmeSelfTests) {
        m_selfTestSummary->setText(QString::fromLatin1(logs.selfTestsMissing));
        m_selfTests->hide();
        return;
    }
    const NvmeSelfTestLog& log = *logs.nvmeSelfTests;
    QString summary;
    // NVMe counts upwards, in percent done, where the ATA summary gives the percent remaining. As
    // there, the line is left out while the panel shows.
    if (log.running && !m_panel->isVisibleTo(this)) {
        summary = QString("A self-test is running: %1% done.").arg(log.completionPercent);
    }
    if (log.entries.empty()) {
        summary +=
            (summary.isEmpty() ? "" : " ") + QString("The controller has logged no self-test.");
        m_selfTests->hide();
    }
    m_selfTestSummary->setText(summary);
    addSelfTestRows(log.entries);
}

void DriveLogsDialog::addSelfTestRows(const std::vector<SelfTestEntry>& entries)
{
    for (const SelfTestEntry& e : entries) {
        // Constructing the item with the table as parent appends it as a row and hands over
        // ownership, so clear() in showLogs deletes it.
        auto* row = new QTreeWidgetItem(m_selfTests);
        row->setText(0, QString::fromLatin1(e.typeText));
        row->setText(1, QString::fromLatin1(e.statusText));
        row->setText(2, QString("%1%").arg(e.remainingPercent));
        row->setText(3, QString::number(e.lifetimeHours));
        // The test is for presence, not for zero: a failure at LBA 0 shows "0", and "-" means no
        // failing address was recorded.
        row->setText(4, e.firstFailingLba ? QString::number(*e.firstFailingLba) : "-");
    }
}

void DriveLogsDialog::showAtaErrors(const DriveLogs& logs)
{
    m_errors->setHeaderLabels(
        {"Error", "Lifetime hours", "Device state", "Error register", "Status register", "LBA"});
    if (!logs.errors || !logs.errors->errorText.empty()) {
        // A log that was read with an error gives its own text; a log that is absent altogether
        // has its reason in errorsMissing.
        m_errorSummary->setText(
            QString::fromLatin1(logs.errors ? logs.errors->errorText : logs.errorsMissing));
        m_errors->hide();
        return;
    }
    const AtaErrorLog& log = *logs.errors;
    m_errorSummary->setText(
        log.errorCount == 0
            ? QString("The drive has logged no error over its life.")
            : QString("The drive has logged %1 errors over its life; the last of them:")
                  .arg(log.errorCount));
    // The summary goes by the lifetime count but the table by the entries held, so a drive can
    // report errors and still have no rows to show.
    m_errors->setVisible(!log.entries.empty());
    for (const AtaErrorEntry& e : log.entries) {
        auto* row = new QTreeWidgetItem(m_errors);
        row->setText(0, QString::number(e.number));
        row->setText(1, QString::number(e.lifetimeHours));
        row->setText(2, QString::fromLatin1(e.deviceState));
        row->setText(3, Hex(e.error, 2));
        row->setText(4, Hex(e.status, 2));
        row->setText(5, QString::number(e.lba));
    }
}

void DriveLogsDialog::showNvmeErrors(const DriveLogs& logs)
{
    m_errors->setHeaderLabels(
        {"Error count", "Queue", "Command", "Status type", "Status code", "LBA", "Namespace"});
    if (!logs.nvmeErrors || !logs.nvmeErrors->errorText.empty()) {
        m_errorSummary->setText(
            QString::fromLatin1(logs.nvmeErrors ? logs.nvmeErrors->errorText : logs.errorsMissing));
        m_errors->hide();
        return;
    }
    const NvmeErrorLog& log = *logs.nvmeErrors;
    m_errorSummary->setText(log.entries.empty() ? QString("The controller has logged no error.")
                                                : QString("The controller's newest errors:"));
    // Sets the visibility both ways, so an empty log leaves only the summary line.
    m_errors->setVisible(!log.entries.empty());
    for (const NvmeErrorEntry& e : log.entries) {
        auto* row = new QTreeWidgetItem(m_errors);
        row->setText(0, QString::number(e.errorCount));
        row->setText(1, QString::number(e.submissionQueueId));
        row->setText(2, QString::number(e.commandId));
        row->setText(3, QString::number(e.statusCodeType));
        row->setText(4, Hex(e.statusCode, 2));
        row->setText(5, QString::number(e.lba));
        row->setText(6, QString::number(e.namespaceId));
    }
}

} // namespace tovalin
