// SPDX-License-Identifier: GPL-3.0-or-later
#include "main_form.h"

#include "about_page.h"
#include "attribute_page.h"
#include "drive/media_health.h"
#include "drive_info_page.h"
#include "drive_list_view.h"
#include "drive_logs_dialog.h"
#include "history_dialog.h"
#include "log_viewer.h"
#include "monitor/monitor_engine.h"
#include "navigation_bar.h"
#include "page_frame.h"
#include "performance_page.h"
#include "preferences_page.h"
#include "self_test_panel.h"
#include "self_test_runs.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>

namespace tovalin {

namespace {

// Design sizes at 96 dpi.
constexpr int kNavigationWidth = 160;
constexpr int kPanelWidth = 512;
constexpr int kDriveListHeight = 97;
constexpr int kPagesHeight = 304;
constexpr int kDriveListRows = 4;

// Only the logs of the drive known by `serial` and `model`: a disk that took its number
// meanwhile shows nothing of its own.
DriveLogs LogsOfDrive(const DriveLogs& read, const std::string& serial, const std::string& model)
{
    if (read.errorText.empty() && (read.serial != serial || read.model != model)) {
        DriveLogs changed;
        changed.errorText = kDriveChangedText;
        return changed;
    }
    return read;
}

} // namespace

TMainForm::TMainForm(MainFormParts parts, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_parts(std::move(parts))
{
    setWindowTitle("Tovalin");
    buildLayout();
}

void TMainForm::buildLayout()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    // Fixed at the size its contents need, at least the design size: every text stays whole
    // with a larger font or scale factor.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    GroupBar = new NavigationBar(this);
    QStyle* style = this->style();
    GroupBar->addGroup("Main");
    GroupBar->addItem("Infomation", style->standardIcon(QStyle::SP_DriveHDIcon));
    GroupBar->addItem("Monitor", style->standardIcon(QStyle::SP_FileDialogDetailedView));
    GroupBar->addItem("Setting", style->standardIcon(QStyle::SP_FileDialogInfoView));
    GroupBar->addItem("Preference", style->standardIcon(QStyle::SP_FileDialogListView));
    GroupBar->addGroup("Performance");
    GroupBar->addItem("Performance", style->standardIcon(QStyle::SP_MediaPlay));
    GroupBar->addGroup("Show System tray");
    GroupBar->addItem("Apply", style->standardIcon(QStyle::SP_DialogApplyButton),
                      NavigationBar::Kind::Action);
    GroupBar->addGroup("About");
    GroupBar->addItem("About", style->standardIcon(QStyle::SP_MessageBoxInformation));
    GroupBar->finish();
    GroupBar->setMinimumWidth(Scaled(this, kNavigationWidth));
    connect(GroupBar, &NavigationBar::itemClicked, this,
            [this](int item) { navigate(static_cast<Item>(item)); });
    layout->addWidget(GroupBar);

    auto* panel = new QWidget(this);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    panel->setMinimumWidth(Scaled(this, kPanelWidth));

    lvDrvList = new DriveListView(m_parts.engine.driveList(), panel);
    lvDrvList->setFixedHeight(
        std::max(Scaled(this, kDriveListHeight), lvDrvList->heightForRows(kDriveListRows)));
    connect(lvDrvList, &DriveListView::rowChosen, this, &TMainForm::lvDrvListClick);
    // Rows come as the drives answer at start-up: each caption is whole when it comes.
    connect(&m_parts.engine.driveList(), &DriveListModel::rowsInserted, lvDrvList,
            &DriveListView::setDesignColumnWidths);
    panelLayout->addWidget(lvDrvList);

    pgc1 = new QStackedWidget(panel);
    pgc1->setMinimumHeight(Scaled(this, kPagesHeight));
    ts1 = new DriveInfoPage(pgc1);
    ts2 = new AttributePage(pgc1);
    connect(ts2, &AttributePage::historyRequested, this, &TMainForm::showHistory);
    connect(ts2, &AttributePage::widened, this, &TMainForm::fitChangeColumn);
    connect(ts1, &DriveInfoPage::logsRequested, this, &TMainForm::showLogs);
    ts3 = new MonitorSettingsPage(m_parts.settings, pgc1);
    ts3->setErrorHandler([this](const std::string& text) { reportError(text); });
    connect(ts3, &MonitorSettingsPage::limitSaved, this, &TMainForm::saveTemperatureLimit);
    ts4 =
        new PreferencesPage(m_parts.settings, m_parts.loginStart, m_parts.engine.driveList(), pgc1);
    ts4->setMessages([this](const std::string& text) { reportError(text); });
    connect(ts4, &PreferencesPage::intervalSaved, &m_parts.engine,
            &MonitorEngine::setHealthInterval);
    connect(ts4, &PreferencesPage::sleepingDrivesSaved, &m_parts.engine,
            &MonitorEngine::setLetSleepingDrivesSleep);
    connect(ts4, &PreferencesPage::idleDisksSaved, &m_parts.engine, &MonitorEngine::setIdleDisks);
    connect(ts4, &PreferencesPage::repeatProblemsSaved, &m_parts.engine,
            &MonitorEngine::setRepeatProblems);
    connect(ts4, &PreferencesPage::mailSettingsRequested, this, &TMainForm::mailSettingsRequested);
    connect(ts4, &PreferencesPage::coloursSaved, this, [this] {
        if (m_parts.refreshTrayColours) {
            m_parts.refreshTrayColours();
        }
    });
    connect(ts4, &PreferencesPage::logViewRequested, this, &TMainForm::btnViewLogClick);
    ts5 = new AboutPage(pgc1);
    ts6 = new PerformancePage(m_parts.engine.driveList(), pgc1);
    for (QWidget* page : std::initializer_list<QWidget*>{ts1, ts2, ts3, ts4, ts5, ts6}) {
        pgc1->addWidget(page);
    }
    setPage(PageAbout); // the design's page until start-up
    panelLayout->addWidget(pgc1, 1);
    layout->addWidget(panel, 1);
}

void TMainForm::FormCreate()
{
    setWindowTitle(kCaption);
    setPage(PageInfo);
    ts2->setChangeColumnShown(false); // until the window knows its screen
    connect(&m_parts.engine, &MonitorEngine::startUpFinished, this, &TMainForm::afterDetection,
            Qt::SingleShotConnection);
    // From the event loop, once the window is up: a message of the start-up (a log too large,
    // a setting of the wrong type) then comes over it, and the rows come as the drives answer.
    QTimer::singleShot(0, this, [this] { m_parts.engine.startUp(); });
    connect(&m_parts.engine, &MonitorEngine::drivesRebound, this, &TMainForm::afterRedetection);
    // Placed in the middle of the screen it opens on.
    if (const QScreen* screen = this->screen()) {
        fitChangeColumn();
        // A window larger than the screen still starts at its corner: the close button and
        // the navigation bar stay within reach.
        const QRect area = screen->availableGeometry();
        const QPoint centred = area.center() - rect().center();
        move(std::max(centred.x(), area.left()), std::max(centred.y(), area.top()));
    }
}

void TMainForm::fitChangeColumn()
{
    const QScreen* screen = this->screen();
    if (screen == nullptr) {
        return;
    }
    ts2->setChangeColumnShown(false);
    adjustSize();
    // The change column only where the window still fits the screen with it: with a large
    // font on a small screen it gives way (the history window still shows the change).
    if (width() + ts2->changeColumnWidth() <= screen->availableGeometry().width()) {
        ts2->setChangeColumnShown(true);
        adjustSize();
    }
    fitScreen(screen->availableGeometry().size());
}

void TMainForm::fitScreen(const QSize& area)
{
    // The window keeps the size its contents need, which is at least the design's, so every
    // text stays whole; only where that cannot fit the screen (a large font on a small
    // screen) does it take the screen's room, and the lists scroll.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    layout()->activate();
    const QSize wanted = sizeHint();
    const QSize room = area - (frameGeometry().size() - geometry().size());
    if (wanted.width() <= room.width() && wanted.height() <= room.height()) {
        return;
    }
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setFixedSize(wanted.boundedTo(room));
}

void TMainForm::afterDetection()
{
    fitChangeColumn(); // the captions that came may have widened the list
    // A row the user chose while the drives were being read stays chosen.
    if (lvDrvList->selectedRow() < 0) {
        lvDrvList->selectRow(0);
    }
    DriveInfomation();
    ts6->LoadPerformance(); // the graph runs from now on, shown or not
    m_parts.engine.writeDefaultSettings();
}

void TMainForm::afterRedetection()
{
    // The selection stays on its disk's row wherever the row moved. When that disk went, the
    // list chose a row beside it; with no row left, nothing of the disk that went is shown.
    if (lvDrvList->selectedRow() < 0) {
        lvDrvList->selectRow(0);
    }
    if (lvDrvList->selectedRow() < 0) {
        ts1->showCaptions();
        ts2->clear();
        ts3->forgetDrive();
        m_infoDrive = -1;
        m_attributesDrive = -1;
        m_attributesRead = TSmartResult();
        return;
    }
    // Its disk may have another number now: its page is read again.
    lvDrvListClick();
}

int TMainForm::activePage() const
{
    return pgc1->currentIndex();
}

void TMainForm::setPage(Page page)
{
    pgc1->setCurrentIndex(page);
    static constexpr Item kPageItems[] = {Infomation, Monitor, Setting,
                                          Preference, About,   Performance};
    GroupBar->setCurrentItem(kPageItems[page]);
}

void TMainForm::navigate(Item item)
{
    switch (item) {
    case Infomation:
        setPage(PageInfo);
        DriveInfomation();
        break;
    case Monitor:
        setPage(PageAttributes);
        SmartShow();
        break;
    case Setting:
        setPage(PageSettings);
        loadMonitorSettings(MonitorSettingsPage::TempLabel::ValueOnly);
        break;
    case Preference:
        setPage(PagePreference);
        ts4->ReadOption();
        break;
    case Performance:
        setPage(PageGraph);
        break;
    case Apply:
        m_parts.applyTrayIcons(); // the page stays as it is
        break;
    case About:
        setPage(PageAbout);
        break;
    }
}

int TMainForm::selectedDrive() const
{
    const int row = lvDrvList->selectedRow();
    return row < 0 ? -1 : m_parts.engine.driveList().row(row).driveNumber;
}

void TMainForm::DriveInfomation()
{
    refreshPage(PageInfo);
}

void TMainForm::SmartShow()
{
    refreshPage(PageAttributes);
}

void TMainForm::refreshPage(Page page)
{
    const int row = lvDrvList->selectedRow();
    if (row < 0) {
        return; // nothing selected: the page stays as it was
    }
    const int drive = selectedDrive();
    int& shown = page == PageInfo ? m_infoDrive : m_attributesDrive;
    if (drive != shown) {
        // Until the new drive's read is back, the page shows nothing of another drive.
        if (page == PageInfo) {
            ts1->showCaptions();
        } else {
            ts2->clear();
        }
        shown = -1;
    }
    if (drive < 0) {
        return;
    }
    const PageRead what = page == PageInfo ? PageRead::Information : PageRead::Attributes;
    m_parts.reads.request(drive, what, [this, page, row, drive](const DrivePageReport& report) {
        if (activePage() != page || lvDrvList->selectedRow() != row) {
            return; // the user has moved on
        }
        if (!m_parts.engine.showsRead(drive, report.result)) {
            // Another disk's read: nothing of it is shown, and the drives are detected anew.
            if (page == PageInfo) {
                ts1->showDrive(TSmartResult(), std::string(), kDriveChangedText);
                m_infoDrive = -1;
            } else {
                ts2->clear();
                m_attributesDrive = -1;
                m_attributesRead = TSmartResult();
            }
            return;
        }
        if (page == PageInfo) {
            m_infoSerial = report.result.SerialNumber;
            ts1->showDrive(report.result, report.capacity,
                           report.ok ? std::string() : report.errorText,
                           MediaProblemsLine(MediaHealthOf(report.result),
                                             m_parts.engine.context().wearLevel));
            m_infoDrive = drive;
        } else {
            ts2->clear();
            ts2->SmartDisk(report.result, report.weekAgo);
            m_attributesDrive = drive;
            m_attributesRead = report.result;
        }
    });
}

void TMainForm::showHistory(int attributeId)
{
    const TSmartResult& read = m_attributesRead;
    if (m_attributesDrive < 0 || read.SerialNumber.empty()) {
        return;
    }
    std::vector<HistoryDialog::Attribute> attributes;
    int shown = attributeId;
    for (int slot = 0; slot < read.AttributeCount && slot < kSmartSlots; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        attributes.push_back({read.AttrId[s], read.AttrName[s]});
        // The temperature's row, as the settings page knows it, opens on its daily range.
        if (read.AttrId[s] == attributeId &&
            IsTemperatureRow(QString::fromLatin1(read.AttrName[s]))) {
            shown = HistoryDialog::kTemperatureRange;
        }
    }
    auto* dialog = new HistoryDialog(m_parts.history, read.SerialNumber, read.ModelNumber,
                                     std::move(attributes), shown, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->resize(760, 420);
    dialog->show();
    emit historyShown(dialog);
}

void TMainForm::showLogs()
{
    const int drive = m_infoDrive;
    const int row = lvDrvList->selectedRow();
    if (drive < 0 || row < 0) {
        return;
    }
    const std::string model = m_parts.engine.driveList().row(row).caption;
    const std::string label = m_parts.engine.driveList().driveLabel(row);
    m_parts.reads.request(drive, PageRead::Logs,
                          [this, drive, model, label](const DrivePageReport& report) {
                              if (m_infoDrive != drive || !report.logs) {
                                  return; // the user has moved on
                              }
                              const DriveLogs logs = LogsOfDrive(*report.logs, m_infoSerial, model);
                              auto* dialog = new DriveLogsDialog(model, logs, this);
                              dialog->setAttribute(Qt::WA_DeleteOnClose);
                              if (m_parts.selfTests != nullptr && logs.errorText.empty()) {
                                  runSelfTestsFrom(dialog, drive, model, logs.serial, label);
                              }
                              dialog->show();
                              emit logsShown(dialog);
                          });
}

void TMainForm::runSelfTestsFrom(DriveLogsDialog* dialog, int drive, const std::string& model,
                                 const std::string& serial, const std::string& label)
{
    dialog->allowSelfTests(true);
    const QPointer<DriveLogsDialog> shown(dialog);
    // While a test runs the window asks how it goes now and then, the drive's power mode first:
    // a drive that went to sleep is not woken for it.
    auto* follow = new QTimer(dialog);
    follow->setInterval(m_parts.selfTestFollow);
    const auto readAgain = [this, shown, drive, model, serial] {
        m_parts.reads.request(drive, PageRead::SelfTestProgress,
                              [shown, model, serial](const DrivePageReport& report) {
                                  if (!shown) {
                                      return;
                                  }
                                  if (report.asleep) {
                                      shown->selfTestPanel().showAsleep();
                                      return;
                                  }
                                  if (!report.logs) {
                                      return;
                                  }
                                  shown->showLogs(LogsOfDrive(*report.logs, serial, model));
                              });
    };
    connect(follow, &QTimer::timeout, dialog, [shown, follow, readAgain] {
        if (shown && shown->selfTestPanel().running()) {
            readAgain();
        } else {
            follow->stop();
        }
    });
    if (dialog->selfTestPanel().running()) {
        follow->start();
    }
    // The disk the window was opened for, by the kernel's name for it: a command must reach it.
    const std::string device = boundDevice(drive, serial);
    connect(&dialog->selfTestPanel(), &SelfTestPanel::testRequested, dialog,
            [this, shown, drive, serial, device, label, follow, readAgain](SelfTestKind kind) {
                if (boundDevice(drive, serial) != device) {
                    shown->selfTestPanel().showRefused(
                        kind, "the disks were numbered anew since this window opened. Open this "
                              "drive's logs again.");
                    return;
                }
                shown->selfTestPanel().showStarting(kind);
                m_parts.selfTests->start(
                    drive, kind,
                    [this, shown, device, label, kind, follow,
                     readAgain](const SelfTestStart& started) {
                        if (!shown) {
                            return;
                        }
                        if (!device.empty() && !started.deviceName.empty() &&
                            started.deviceName != device) {
                            shown->selfTestPanel().showRefused(
                                kind,
                                "the disks were numbered anew meanwhile, and the command went "
                                "to " +
                                    started.deviceName +
                                    ", not to this drive. Open this drive's logs again.");
                            m_parts.engine.redetect();
                            return;
                        }
                        if (!started.status.ok) {
                            shown->selfTestPanel().showRefused(kind, started.status.systemText);
                            return;
                        }
                        m_parts.engine.logEvent(
                            kind == SelfTestKind::Abort ? "Self-test stopped" : "Self-test started",
                            label + (kind == SelfTestKind::Abort
                                         ? std::string()
                                         : " " + std::string(SelfTestKindName(kind)) + " test"));
                        // The drive notes the new test in its status at once; the logs show it.
                        readAgain();
                        follow->start();
                    });
            });
}

std::string TMainForm::boundDevice(int drive, const std::string& serial)
{
    MonitorContext& context = m_parts.engine.context();
    if (drive < 0 || drive >= static_cast<int>(context.drives.size())) {
        return "?"; // the number names no disk now
    }
    const DriveBinding& bound = context.drive(drive).binding;
    if (!serial.empty() && !bound.serial.empty() && bound.serial != serial) {
        return "?"; // another disk has the number now
    }
    return bound.deviceName;
}

void TMainForm::lvDrvListClick()
{
    if (lvDrvList->selectedRow() < 0) {
        return;
    }
    switch (activePage()) {
    case PageAttributes:
        SmartShow();
        break;
    case PageInfo:
        DriveInfomation();
        break;
    case PageSettings:
        loadMonitorSettings(MonitorSettingsPage::TempLabel::WithPrefix);
        break;
    default:
        m_parts.reads.cancel(); // a read still on its way is for a page no longer shown
        break;
    }
}

void TMainForm::loadMonitorSettings(MonitorSettingsPage::TempLabel label)
{
    const int row = lvDrvList->selectedRow();
    if (row < 0) {
        ts3->forgetDrive();
        return;
    }
    const DriveRow& driveRow = m_parts.engine.driveList().row(row);
    try {
        ts3->load(driveRow, label);
    } catch (const std::exception& e) {
        reportError(e.what());
    }
    AlratSetting(row, driveRow.driveNumber);
}

// The drive's attribute names for its settings, from a fresh read on a worker.
void TMainForm::AlratSetting(int row, int drive)
{
    ts3->showAttributes(TSmartResult());
    if (drive < 0) {
        return;
    }
    m_parts.reads.request(drive, PageRead::Attributes,
                          [this, row, drive](const DrivePageReport& report) {
                              if (activePage() == PageSettings && lvDrvList->selectedRow() == row &&
                                  m_parts.engine.showsRead(drive, report.result)) {
                                  ts3->showAttributes(report.result);
                              }
                          });
}

void TMainForm::saveTemperatureLimit(const std::string& caption, std::int32_t limit)
{
    // Every drive of that model shares its settings: the poll uses the new limit at once.
    MonitorContext& context = m_parts.engine.context();
    for (DriveState& drive : context.drives) {
        if (drive.name == caption) {
            drive.tempLimit = limit;
        }
    }
}

void TMainForm::reportError(const std::string& text)
{
    if (m_parts.reportError) {
        m_parts.reportError(text);
    }
}

// The event log's viewer, over the window until it is closed.
void TMainForm::btnViewLogClick()
{
    LogViewer viewer(m_parts.engine.eventLog(), this);
    viewer.exec();
}

void TMainForm::showWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainForm::exitWithoutQuestion()
{
    m_exiting = true;
    m_parts.engine.stop();
    emit programEnds();
}

bool TMainForm::askClose()
{
    if (m_askClose) {
        return m_askClose();
    }
    return QMessageBox::warning(this, "Tovalin", "Are you sure to exit Tovalin now?",
                                QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    if (!askClose()) {
        event->ignore(); // the window stays as it was and the timers keep running
        return;
    }
    m_exiting = true;
    m_parts.engine.stop();
    event->accept();
    emit programEnds();
}

void TMainForm::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Asked at each minimise: a tray that appears after Tovalin started (at log-in) counts.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_minimiseToTray &&
        QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hidden, the window leaves the taskbar too; the tray icon brings it back. Deferred,
        // as hiding inside the state change confuses some window managers.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) {
                hide();
            }
        });
    }
}

} // namespace tovalin
