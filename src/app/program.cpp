// SPDX-License-Identifier: GPL-3.0-or-later
#include "program.h"

#include "monitor/history_recorder.h"
#include "monitor/monitor_engine.h"
#include "monitor/scheduled_self_tests.h"
#include "notify/desktop_alerts.h"
#include "notify/drive_tray_icons.h"
#include "notify/mail_alerts.h"
#include "notify/smtp_dialog.h"
#include "notify/tray_temperature_icon.h"
#include "platform/linux/logind_power.h"
#include "platform/linux/machine_drives.h"
#include "platform/linux/sysfs_disk_activity.h"
#include "platform/linux/udev_disk_events.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/recorded/replayed_drives.h"
#include "settings/sqlite_settings.h"
#include "ui/drive_page_reads.h"
#include "ui/main_form.h"
#include "ui/message_box_dialogs.h"
#include "ui/program_tray_icon.h"
#include "ui/self_test_runs.h"
#include "ui/window_messages.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <iostream>
#include <unistd.h>

namespace tovalin {

namespace {

// The engine is made before the tray icons, which show the engine's drive list: it reaches
// them through this.
class TrayIconsRelay final : public TrayIcons {
public:
    // Does nothing until `target` is set, so a call made while the tray icons are still being
    // built is harmless.
    void TaryReNew(bool create) override
    {
        if (target != nullptr) {
            target->TaryReNew(create);
        }
    }
    // Not owned. Set in the body of the Parts constructor, once the tray icons exist.
    TrayIcons* target = nullptr;
};

// Lets the SMTP dialog report through the same message boxes as the rest of the program, by
// turning its QString into the std::string that UserDialogs takes.
class SmtpDialogMessages final : public DialogMessages {
public:
    explicit SmtpDialogMessages(UserDialogs& dialogs) : m_dialogs(dialogs) {}
    void show(const QString& text) override
    {
        m_dialogs.showMessage(text.toLatin1().toStdString());
    }

private:
    UserDialogs& m_dialogs;
};

// Builds the same set of sources MachineDrives gives for real disks, so the code after it need not
// know which it has. Problems with the recordings go to standard error and do not stop the start.
DriveSources RecordedDrives(const std::vector<std::filesystem::path>& folders)
{
    auto replayed = std::make_shared<ReplayedDrives>(folders);
    for (const std::string& problem : replayed->problems()) {
        std::cerr << "tovalin: " << problem << "\n";
    }
    // One object fills three of the roles, and the shared pointers keep it alive as long as any of
    // them is held.
    return {replayed->drives(), replayed, replayed, replayed};
}

// The machine's disks tell when nobody used them; recorded drives cannot, and are read at every
// poll.
MonitorPlatform platformOf(const DriveSources& sources, SystemPower& power,
                           const ProgramOptions& options, std::shared_ptr<HistorySink> history)
{
    // `power` is handed on by reference and must outlive the engine that receives this platform;
    // in Parts it is declared before the engine.
    MonitorPlatform platform(sources.drives, sources.models, sources.disks, power, sources.count);
    platform.history = std::make_shared<HistorySampler>(std::move(history));
    if (options.replay.empty()) {
        platform.activity = std::make_shared<SysfsDiskActivity>();
    }
    return platform;
}

// The helper a window that is not root reads through when it is a build tree's, which the
// installed polkit action does not name; empty otherwise.
std::string BuildTreeHelper(const ProgramOptions& options)
{
    // Recorded drives need no helper, and root reads the drives itself.
    if (!options.replay.empty() || ::geteuid() == 0) {
        return {};
    }
    const std::string helper = HelperLaunch::HelperProgram().string();
    // The path alone decides: /usr/libexec/tovalin/tovalin-helper gives an empty string, while a
    // helper in /home/me/build gives its full path, which start() then prints.
    return helper.find("/libexec/tovalin/") == std::string::npos ? helper : std::string();
}

} // namespace

// Holds every long-lived object of the program. Members are built in the order they are declared
// below, whatever the order of the initialiser list, and are destroyed in reverse. Several take
// references or pointers to earlier ones, so moving a declaration can hand out an object that does
// not exist yet, or leave one in use after its end.
struct Program::Parts {
    // The callbacks given to the parts capture `this` and look members up when called. Those that
    // may run during construction, such as the ones reporting a drive or settings problem, use
    // only `messages`, which is built before them.
    explicit Parts(const ProgramOptions& options)
        : messages(dialogs, &dialogs),
          sources(options.replay.empty() ? MachineDrives(DriveRoute::Automatic, HelperLaunch{},
                                                         [this](const std::string& reason) {
                                                             std::cerr << "tovalin: " << reason
                                                                       << "\n";
                                                             messages.show(reason);
                                                         })
                                         : RecordedDrives(options.replay)),
          settings(std::make_shared<SqliteSettings>(DefaultSettingsFile(),
                                                    [this](const std::string& problem) {
                                                        std::cerr << "tovalin: " << problem << "\n";
                                                        messages.show(problem);
                                                    })),
          mail(settings, std::shared_ptr<MailReports>(&messages, [](MailReports*) {})),
          history(std::make_shared<HistoryRecorder>(settings->file(),
                                                    [this](const std::string& problem) {
                                                        std::cerr << "tovalin: " << problem << "\n";
                                                        messages.show(problem);
                                                    })),
          driveHistory(std::make_shared<DriveHistory>(settings->file())),
          engine(settings, MonitorServices{alerts, dialogs, mail, trayRelay},
                 platformOf(sources, power, options, history),
                 std::filesystem::current_path() / "Tovalin.log"),
          trayFactory(programIcon.menu()),
          trayIcons(engine.driveList(), *settings, trayFactory,
                    [this](bool running) { running ? engine.resumePoll() : engine.pausePoll(); }),
          reads(sources.drives, sources.disks, PageHistory{driveHistory}), smtpMessages(dialogs),
          loginStart(ConfigHome(), RunningProgram()),
          // Recorded drives run no test.
          selfTestStarter(options.replay.empty()
                              ? MachineSelfTests(DriveRoute::Automatic, HelperLaunch{},
                                                 [this](const std::string& reason) {
                                                     std::cerr << "tovalin: " << reason << "\n";
                                                 })
                              : nullptr),
          selfTests(selfTestStarter ? std::make_unique<SelfTestRuns>(selfTestStarter) : nullptr),
          scheduledTests(
              engine.context(),
              {sources.drives, selfTestStarter,
               options.replay.empty() ? std::make_shared<SysfsDiskActivity>() : nullptr,
               [] { return QDateTime::currentSecsSinceEpoch(); },
               [](std::int64_t at) { return QDateTime::fromSecsSinceEpoch(at).time().hour(); },
               [this](const std::string& title, const std::string& description) {
                   engine.logEvent(title, description);
               }}),
          window(MainFormParts{engine, *settings, loginStart, reads,
                               [this] { trayIcons.ShowSystemTrayItems0Click(); },
                               [this] { trayIcons.refreshColours(); },
                               [this](const std::string& text) { dialogs.reportError(text); },
                               PageHistory{driveHistory}, selfTests.get()})
    {
        // From here on the engine's requests reach the tray icons; they could not be passed to its
        // constructor because they are themselves built from its drive list.
        trayRelay.target = &trayIcons;
        // The dialogs had to exist before the window, so they learn their parent only now.
        dialogs.setParentWindow(&window);
        window.setWindowIcon(programIcon.icon().icon());
        // The window is its Qt parent as well, but `smtp` is declared after `window` and so is
        // destroyed first. A QObject takes itself off its parent's list when it goes, so it is not
        // deleted twice.
        smtp = std::make_unique<TSmtp>(settings, smtpMessages, SmtpOptions{}, &window);
        smtp->hide();
        // Comes last, when everything a scheduled test may touch is in place.
        scheduledTests.startLooking();
    }

    MessageBoxDialogs dialogs;
    WindowMessages messages;
    DriveSources sources;
    // Comes before both histories, which open the file it names.
    std::shared_ptr<SqliteSettings> settings;
    DesktopAlerts alerts;
    // Gets `messages` through a shared pointer with an empty deleter: the pointer does not own it,
    // and `messages` outlives the mail sender by being declared earlier.
    MailSender mail;
    std::shared_ptr<HistoryRecorder> history;
    std::shared_ptr<const DriveHistory> driveHistory;
    LogindPower power;
    TrayIconsRelay trayRelay;
    // Built from `alerts`, `dialogs`, `mail`, `trayRelay`, `power` and the drive sources, all of
    // which must stay above it.
    MonitorEngine engine;
    ProgramTrayIcon programIcon;
    // Built on the menu of `programIcon`, so it has to follow it.
    TrayTemperatureIcons trayFactory;
    DriveTrayIcons trayIcons;
    DrivePageReads reads;
    SmtpDialogMessages smtpMessages;
    XdgAutostartEntry loginStart;
    // Null for recorded drives. The scheduled tests receive it as it is, and `selfTests` is then
    // null too, which is what the window is given.
    std::shared_ptr<SelfTestStarter> selfTestStarter;
    std::unique_ptr<SelfTestRuns> selfTests;
    ScheduledSelfTests scheduledTests;
    TMainForm window;
    std::unique_ptr<TSmtp> smtp;
    // The machine's disks coming and going; recorded drives never do.
    std::unique_ptr<UdevDiskEvents> diskEvents;
};

// Builds all parts, then only connects them; the window and its icon are not shown before start().
// This gives main() time to connect `finished` and the second-start request first.
Program::Program(const ProgramOptions& options)
    : m_parts(std::make_unique<Parts>(options)), m_buildHelper(BuildTreeHelper(options))
{
    TMainForm& window = m_parts->window;
    ProgramTrayIcon& icon = m_parts->programIcon;
    connect(&icon, &ProgramTrayIcon::showWindowRequested, &window, &TMainForm::showWindow);
    connect(&icon, &ProgramTrayIcon::exitRequested, &window, &TMainForm::exitWithoutQuestion);
    // main() turns this signal into the end of the event loop. Closing the last window does not
    // end it, since main() switches that off.
    connect(&window, &TMainForm::programEnds, this, &Program::finished);
    if (options.replay.empty()) {
        // Made after the engine that receives its signal, and declared last in Parts so that it is
        // the first to go.
        m_parts->diskEvents = std::make_unique<UdevDiskEvents>();
        connect(m_parts->diskEvents.get(), &DiskEvents::wholeDisksChanged, &m_parts->engine,
                &MonitorEngine::wholeDisksChanged);
    }
    // The mail settings open beside the window, which goes on working.
    connect(&window, &TMainForm::mailSettingsRequested, &window, [this] {
        TSmtp& smtp = *m_parts->smtp;
        // Modality takes effect when a window is shown, so it is set before show(). The same
        // dialog serves every request: if it is already open, it is just brought to the front.
        smtp.setWindowModality(Qt::NonModal);
        smtp.show();
        smtp.raise();
        smtp.activateWindow();
    });
}

// Defined here because destroying the unique_ptr needs the complete Parts, which the header only
// declares.
Program::~Program() = default;

TMainForm& Program::window()
{
    return m_parts->window;
}

// To be called once, after the caller has made its own connections. The password notice goes out
// before FormCreate() starts the reads that may bring up pkexec's question.
void Program::start()
{
    if (!m_buildHelper.empty()) {
        std::cerr << "tovalin: the drives are read through this build's helper (" << m_buildHelper
                  << "), which the installed polkit action does not cover: pkexec will ask for an "
                     "administrator's password. Install the package, or start the window as "
                     "root, to read without one.\n";
    }
    TMainForm& window = m_parts->window;
    window.FormCreate(); // returns at once: the drives are read on workers
    // The icon waits for a notification area that is not there yet; minimising hides the
    // window only while there is one, so the window never becomes unreachable.
    m_parts->programIcon.icon().show();
    window.setMinimiseToTray(true);
    window.show();
}

} // namespace tovalin
