// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_info_page.h"

#include "drive/manufacturer.h"
#include "page_frame.h"
#include "row_colours.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tovalin {

namespace {

// The design captions, shown until the first drive is read.
const char* const kCaptions[DriveInfoPage::kLines] = {"SerialNumber", "FirmwareRev", "ModelNumber",
                                                      "PowerCycles",  "Temperature", "HoursRunning",
                                                      "Size",         "Manufacture"};

} // namespace

DriveInfoPage::DriveInfoPage(QWidget* parent) : QWidget(parent)
{
    QGroupBox* group = AddPageGroup(this, "DriveInfomation");
    QFont bold = group->font();
    bold.setBold(true);
    group->setFont(bold);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(PageIndent(group), 24, 8, 8);
    layout->setSpacing(4);
    for (int i = 0; i < kLines; ++i) {
        auto* label = new QLabel(kCaptions[i], group);
        label->setTextFormat(Qt::PlainText);
        // Serial numbers and firmware revisions get copied into bug reports and warranty claims,
        // with the mouse or, from a Tab stop, with Shift and the arrows.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        label->setFocusPolicy(Qt::StrongFocus); // selectable labels are no Tab stops of their own
        layout->addWidget(label);
        m_lines[static_cast<std::size_t>(i)] = label;
    }
    // Why the last read failed (no rights, a drive that does not answer): without it a page
    // of zeros would look like a drive that reported zeros.
    m_failure = new QLabel(group);
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setWordWrap(true);
    m_failure->setFont(font());
    m_failure->hide();
    m_verdict = new QLabel(group);
    m_verdict->setTextFormat(Qt::PlainText);
    m_verdict->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_verdict->setFocusPolicy(Qt::StrongFocus);
    m_verdict->hide();
    layout->addWidget(m_verdict);
    m_media = new QLabel(group);
    m_media->setTextFormat(Qt::PlainText);
    m_media->setWordWrap(true);
    m_media->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_media->setFocusPolicy(Qt::StrongFocus);
    m_media->hide();
    layout->addWidget(m_media);
    // The logs are read only when asked for: a read of them sends the drive a few more
    // commands, which the page's own read does not.
    m_logs = new QPushButton("Self-tests and error log...", group);
    m_logs->setFont(font());
    m_logs->hide();
    connect(m_logs, &QPushButton::clicked, this, &DriveInfoPage::logsRequested);
    auto* logsRow = new QHBoxLayout();
    logsRow->addWidget(m_logs);
    logsRow->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(logsRow);
    layout->addSpacing(8);
    layout->addWidget(m_failure);
    layout->addStretch(1);
    colourWarnings();
}

void DriveInfoPage::colourWarnings()
{
    const QColor background = palette().color(QPalette::Window);
    QPalette red = m_failure->palette();
    red.setColor(QPalette::WindowText, rowcolours::TextColour(false, background));
    m_failure->setPalette(red);
    QPalette verdict = m_verdict->palette();
    verdict.setColor(QPalette::WindowText, m_verdict->property("failing").toBool()
                                               ? rowcolours::TextColour(false, background)
                                               : palette().color(QPalette::WindowText));
    m_verdict->setPalette(verdict);
    QPalette orange = m_media->palette();
    orange.setColor(QPalette::WindowText, rowcolours::WarningColour(background));
    m_media->setPalette(orange);
}

void DriveInfoPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        colourWarnings();
    }
}

void DriveInfoPage::showCaptions()
{
    for (int i = 0; i < kLines; ++i) {
        m_lines[static_cast<std::size_t>(i)]->setText(kCaptions[i]);
    }
    m_failure->hide();
    m_verdict->hide();
    m_media->hide();
    m_logs->hide();
}

void DriveInfoPage::showDrive(const TSmartResult& result, const std::string& capacity,
                              const std::string& failure, const std::string& mediaProblems)
{
    std::string maker;
    GetManufacturer(result.ModelNumber, maker);
    const QString texts[kLines] = {
        "SerialNumber: " + QString::fromLatin1(result.SerialNumber),
        "FirmwareRev: " + QString::fromLatin1(result.FirmwareRev),
        "ModelNumber: " + QString::fromLatin1(result.ModelNumber),
        "PowerCycles: " + QString::number(result.PowerCycles),
        "Temperature: " + QString::number(result.Temperature),
        "HoursRunning: " + QString::number(result.HoursRunning),
        "Size: " + QString::fromLatin1(capacity) + "GB",
        "Manufacture: " + QString::fromLatin1(maker),
    };
    for (int i = 0; i < kLines; ++i) {
        m_lines[static_cast<std::size_t>(i)]->setText(texts[i]);
    }
    m_failure->setText(failure.empty()
                           ? QString()
                           : "The drive could not be read: " + QString::fromLatin1(failure));
    m_failure->setVisible(!failure.empty());
    m_media->setText(QString::fromLatin1(mediaProblems));
    m_media->setVisible(!mediaProblems.empty());
    // Only a verdict the drive gave: an unknown one (a bridge that drops the registers, a
    // recording of sectors) says nothing either way.
    const bool failing = result.Verdict == DriveVerdict::Failing;
    m_verdict->setText(failing ? "Drive's own verdict: FAILING" : "Drive's own verdict: passed");
    m_verdict->setVisible(result.Verdict != DriveVerdict::Unknown);
    m_verdict->setProperty("failing", failing);
    m_logs->setVisible(!result.ModelNumber.empty()); // a drive that answered IDENTIFY
    colourWarnings();
}

QStringList DriveInfoPage::lines() const
{
    QStringList texts;
    for (const QLabel* label : m_lines) {
        texts << label->text();
    }
    return texts;
}

} // namespace tovalin
