// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// TMainForm: the program's window. The navigation bar on the left, the drive list at the top
// right and below it one page at a time: drive information, attributes, monitor settings,
// preferences, about, and the temperature graph. It only assembles the pages and routes the
// navigation; the monitoring lives in the engine, the drive reads on workers.

#include "drive_page_reads.h"
#include "monitor_settings_page.h"
#include "settings/run_at_login.h"

#include <QWidget>
#include <functional>

class QStackedWidget;

namespace tovalin {

class DriveLogsDialog;
class SelfTestRuns;

class AboutPage;
class AttributePage;
class DriveInfoPage;
class DriveListView;
class MonitorEngine;
class NavigationBar;
class PerformancePage;
class PreferencesPage;

struct MainFormParts {
    MonitorEngine& engine;
    SettingsStores& settings;
    LoginStartEntry& loginStart;
    DrivePageReads& reads;
    // "Apply" of the tray group: the watched check boxes to the temperature icons.
    std::function<void()> applyTrayIcons;
    // The temperature icons take the colours the preferences page stored.
    std::function<void()> refreshTrayColours;
    // The general error handler: a failure the operation in progress stopped at.
    std::function<void(const std::string&)> reportError;
    // The drives' history, for the attribute page's history window; none shows none.
    PageHistory history = {};
    // Starts the drives' self-tests; none where the window cannot (recorded drives).
    SelfTestRuns* selfTests = nullptr;
    // How often a log window asks how the test of its drive goes while one runs.
    std::chrono::milliseconds selfTestFollow = std::chrono::seconds(30);
};

class TMainForm : public QWidget {
    Q_OBJECT

public:
    enum Page { PageInfo, PageAttributes, PageSettings, PagePreference, PageAbout, PageGraph };
    enum Item { Infomation, Monitor, Setting, Preference, Performance, Apply, About };

    static constexpr const char* kCaption = "Larkwell Tovalin Personal ";

    explicit TMainForm(MainFormParts parts, QWidget* parent = nullptr);

    // The start-up: the engine's inventory and watches, and once every drive is back the first
    // drive selected and its information read, the default settings written. Returns at once.
    void FormCreate();

    // A navigation item's action.
    void navigate(Item item);
    void DriveInfomation();
    void SmartShow();
    void lvDrvListClick();
    // Opens the history window of the attribute page's drive on `attributeId`.
    void showHistory(int attributeId);
    // Reads the information page's drive's logs on a worker and opens them in a window.
    void showLogs();

    // Shows the window in its normal state and in front ("&Show window", a double-click).
    void showWindow();
    // Minimising hides the window into the notification area, whenever there is one then.
    void setMinimiseToTray(bool toTray) { m_minimiseToTray = toTray; }
    // Ends the program without the close question ("E&xit").
    void exitWithoutQuestion();
    // The close question; a message box unless a test answers it.
    void setCloseQuestion(std::function<bool()> ask) { m_askClose = std::move(ask); }

    int activePage() const;
    DriveListView* driveList() const { return lvDrvList; }
    NavigationBar* navigation() const { return GroupBar; }
    DriveInfoPage* infoPage() const { return ts1; }
    AttributePage* attributePage() const { return ts2; }
    MonitorSettingsPage* settingsPage() const { return ts3; }
    PreferencesPage* preferencesPage() const { return ts4; }
    PerformancePage* performancePage() const { return ts6; }
    AboutPage* aboutPage() const { return ts5; }

signals:
    // The user confirmed the close, or chose "E&xit": the program ends.
    void programEnds();
    // "E-Mail setting" of the preferences page.
    void mailSettingsRequested();
    // A history window was opened.
    void historyShown(QWidget* window);
    // A window of a drive's logs was opened.
    void logsShown(QWidget* window);

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void afterDetection();
    // The drives were detected anew: rows may have come, gone or moved.
    void afterRedetection();
    // Shows the attribute table's change column when the window fits its screen with it.
    void fitChangeColumn();
    void fitScreen(const QSize& area);
    void setPage(Page page);
    // The selected row's drive number, or -1.
    int selectedDrive() const;
    // Reads the selected drive for `page` and shows it there if still wanted when it comes.
    void refreshPage(Page page);
    void loadMonitorSettings(MonitorSettingsPage::TempLabel label);
    void AlratSetting(int row, int drive);
    void saveTemperatureLimit(const std::string& caption, std::int32_t limit);
    void reportError(const std::string& text);
    void btnViewLogClick();
    // The self-test buttons of the log window of drive `drive`, known by `model` and `serial`.
    void runSelfTestsFrom(DriveLogsDialog* dialog, int drive, const std::string& model,
                          const std::string& serial, const std::string& label);
    // The kernel's name of the disk `drive` is bound to ("" where it has none), or "?" when the
    // number is bound to no disk or to one with another serial number than `serial`.
    std::string boundDevice(int drive, const std::string& serial);
    bool askClose();

    MainFormParts m_parts;
    NavigationBar* GroupBar;
    DriveListView* lvDrvList;
    QStackedWidget* pgc1;
    DriveInfoPage* ts1;
    AttributePage* ts2;
    MonitorSettingsPage* ts3;
    PreferencesPage* ts4;
    AboutPage* ts5;
    PerformancePage* ts6;
    // The drive each drive page shows now, -1 for none.
    int m_infoDrive = -1;
    int m_attributesDrive = -1;
    // The serial number the information page shows, whose logs alone it opens.
    std::string m_infoSerial;
    // The read the attribute page shows, for its history window.
    TSmartResult m_attributesRead;
    bool m_minimiseToTray = false;
    bool m_exiting = false;
    std::function<bool()> m_askClose;
};

} // namespace tovalin
