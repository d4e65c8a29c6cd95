// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_panel.h"

#include "drive/self_test_texts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovalin {

namespace {

// Keeps a row of self-test buttons, a progress bar and a status line in step with what the drive
// last reported. showDrive copies the drive's abilities and the running flag, and enableButtons
// works out the buttons from those two. A click only emits testRequested; the panel sends no
// command itself. After showStarting the buttons stay locked until showRefused or another
// showDrive releases them.
QString TestName(SelfTestKind kind)
{
    switch (kind) {
    case SelfTestKind::Short:
        return "Short";
    case SelfTestKind::Extended:
        return "Extended";
    case SelfTestKind::Conveyance:
        return "Conveyance";
    case SelfTestKind::Abort:
        break;
    }
    // Reached for Abort; the callers here word that case themselves.
    return "Stop";
}

// The length is optional: 2 minutes gives "Short test (about 2 min)", no value gives plain "Short
// test".
QString WithMinutes(const QString& name, const std::optional<int>& minutes)
{
    if (!minutes) {
        return name + " test";
    }
    return QString("%1 test (about %2 min)").arg(name).arg(*minutes);
}

} // namespace

SelfTestPanel::SelfTestPanel(QWidget* parent) : QGroupBox("Run a self-test", parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    for (const SelfTestKind kind : {SelfTestKind::Short, SelfTestKind::Extended,
                                    SelfTestKind::Conveyance, SelfTestKind::Abort}) {
        auto* button = new QPushButton(kind == SelfTestKind::Abort ? QString("Stop the test")
                                                                   : TestName(kind) + " test",
                                       this);
        // Otherwise Enter in a surrounding dialog could press one of these buttons and start a
        // test.
        button->setAutoDefault(false);
        // Nothing can be started until showDrive has said what the drive supports.
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, kind] { emit testRequested(kind); });
        // The other methods look buttons up by kind, so each kind they use must be created in this
        // loop.
        m_buttons[kind] = button;
        row->addWidget(button);
    }
    row->addStretch(1);
    layout->addLayout(row);
    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setAccessibleName("Self-test progress");
    m_progress->hide();
    layout->addWidget(m_progress);
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    layout->addWidget(m_status);
}

void SelfTestPanel::showDrive(const DriveLogs& logs)
{
    // Both members must be set before enableButtons below, which reads them.
    m_abilities = logs.abilities;
    const SelfTestProgress progress = CurrentSelfTest(logs);
    m_running = progress.running;
    m_buttons[SelfTestKind::Short]->setText(WithMinutes("Short", m_abilities.shortMinutes));
    m_buttons[SelfTestKind::Extended]->setText(
        WithMinutes("Extended", m_abilities.extendedMinutes));
    m_buttons[SelfTestKind::Conveyance]->setText(
        WithMinutes("Conveyance", m_abilities.conveyanceMinutes));
    // A drive without the conveyance test does not show its button at all, while the other buttons
    // are only greyed out.
    m_buttons[SelfTestKind::Conveyance]->setVisible(m_abilities.conveyance);
    enableButtons(false);
    m_progress->setVisible(m_running);
    // The order of these branches matters: a running test hides any older result. With 30%
    // remaining, the bar stands at 70.
    if (m_running) {
        // The drive counts what is left; the bar shows what is done.
        m_progress->setValue(100 - progress.remainingPercent);
        m_status->setText(QString("A self-test is running: %1% remaining. The drive goes on "
                                  "serving reads and writes meanwhile, a little slower.")
                              .arg(progress.remainingPercent));
    } else if (logs.kind == DriveKind::Scsi) {
        m_status->setText("Tovalin does not start the self-tests of a SAS/SCSI disk; the results "
                          "above are the disk's own log.");
    } else if (!m_abilities.shortAndExtended) {
        m_status->setText("This drive runs no self-test.");
    } else if (logs.nvmeSelfTests && !logs.nvmeSelfTests->entries.empty()) {
        // The first entry is taken as the latest, so the log must list the newest test first.
        m_status->setText("Last self-test: " +
                          QString::fromLatin1(logs.nvmeSelfTests->entries.front().statusText) +
                          ". A test runs in the drive's background; the drive stays usable.");
    } else if (logs.kind == DriveKind::Ata && logs.selfTestExecution) {
        m_status->setText(
            "Last self-test: " + QString::fromLatin1(SelfTestStatusText(*logs.selfTestExecution)) +
            ". A test runs in the drive's background; the drive stays usable.");
    } else {
        m_status->clear();
    }
}

void SelfTestPanel::showStarting(SelfTestKind kind)
{
    // Locks every button, Stop included, so a second command cannot be requested while this one is
    // on its way.
    enableButtons(true);
    m_status->setText(kind == SelfTestKind::Abort
                          ? QString("Stopping the self-test...")
                          : QString("Starting the %1 self-test...").arg(TestName(kind).toLower()));
}

void SelfTestPanel::showRefused(SelfTestKind kind, const std::string& why)
{
    // Goes back to the state of the last showDrive: after a refused stop, m_running is still true
    // and only Stop is enabled.
    enableButtons(false);
    m_status->setText(
        (kind == SelfTestKind::Abort
             ? QString("The self-test could not be stopped: ")
             : QString("The %1 self-test could not be started: ").arg(TestName(kind).toLower())) +
        QString::fromLatin1(why));
}

void SelfTestPanel::showAsleep()
{
    // m_running and the buttons are left as they were, since nothing new was learned from the
    // drive.
    m_status->setText("The drive is asleep (standby), so it is not asked how its test goes: "
                      "asking would spin it up.");
    m_progress->hide();
}

void SelfTestPanel::enableButtons(bool starting)
{
    // A new test needs no command on its way, no test running and a drive that runs the short and
    // extended tests.
    const bool canStart = !starting && !m_running && m_abilities.shortAndExtended;
    m_buttons[SelfTestKind::Short]->setEnabled(canStart);
    m_buttons[SelfTestKind::Extended]->setEnabled(canStart);
    m_buttons[SelfTestKind::Conveyance]->setEnabled(canStart && m_abilities.conveyance);
    // The opposite condition on m_running, so Stop and the start buttons are never enabled
    // together.
    m_buttons[SelfTestKind::Abort]->setEnabled(!starting && m_running);
}

} // namespace tovalin
