#include "program.h"

#include "monitor/monitor_engine.h"
#include "notify/desktop_alerts.h"
#include "notify/drive_tray_icons.h"
#include "notify/mail_alerts.h"
#include "notify/smtp_dialog.h"
#include "notify/tray_temperature_icon.h"
#include "platform/fake/replayed_drives.h"
#include "platform/linux/helper_process.h"
#include "platform/linux/linux_disk_size.h"
#include "platform/linux/linux_drive_io.h"
#include "platform/linux/linux_drive_models.h"
#include "platform/linux/logind_power.h"
#include "platform/linux/whole_disk_count.h"
#include "platform/linux/xdg_autostart.h"
#include "settings/sqlite_settings.h"
#include "ui/drive_page_reads.h"
#include "ui/main_form.h"
#include "ui/message_box_dialogs.h"
#include "ui/program_tray_icon.h"
#include "ui/window_messages.h"

#include <QApplication>
#include <QMessageBox>
#include <iostream>
#include <unistd.h>

namespace tovalin {

namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

// The engine is made before the tray icons, which show the engine's drive list: it reaches
// them through this.
class TrayIconsRelay final : public TrayIcons {
public:
    void TaryReNew(bool create) override
    {
        if (target != nullptr) {
            target->TaryReNew(create);
        }
    }
    TrayIcons* target = nullptr;
};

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

// The drives the program reads, with their model texts and sizes.
struct DriveSources {
    std::shared_ptr<DriveIo> drives;
    std::shared_ptr<DriveModelLookup> models;
    std::shared_ptr<DiskOpener> disks;
    // How many drives there are: the machine's whole disks unless the source tells.
    std::shared_ptr<DriveCount> count = std::make_shared<WholeDiskCount>();
};

// The drives reached through tovalin-helper, started with pkexec on the first read: the
// window itself never holds the rights. Model texts come from udev and sysfs, which need
// none; only their last fallback, the drive's own IDENTIFY data, goes through the helper.
struct DrivesThroughHelper {
    DrivesThroughHelper(std::vector<std::string> command, HelperProcess::EndReport reportEnd)
        : process(std::move(command), kFirstAnswerTime, kAnswerTime, std::move(reportEnd))
    {
    }
    // The first answer waits for the user's authentication too.
    static constexpr std::chrono::minutes kFirstAnswerTime{5};
    static constexpr std::chrono::seconds kAnswerTime{30};

    LinuxDriveIo local; // tells drive kinds and numbers, which needs no rights
    HelperProcess process;
    HelperDriveIo drives{process, local};
    HelperDiskOpener disks{process};
    LinuxDriveModels models{drives};
};

// The installed helper beside the program's libexec folder, else (a build tree) beside the
// program itself.
std::filesystem::path HelperProgram()
{
    const std::filesystem::path program = RunningProgram();
    const std::filesystem::path installed =
        program.parent_path() / ".." / "libexec" / "tovalin" / "tovalin-helper";
    std::error_code error;
    return std::filesystem::exists(installed, error)
               ? std::filesystem::weakly_canonical(installed, error)
               : program.parent_path() / "tovalin-helper";
}

DriveSources MachineDrives(const std::function<void(const std::string&)>& report)
{
    if (::geteuid() == 0) {
        auto drives = std::make_shared<LinuxDriveIo>();
        return {drives, std::make_shared<LinuxDriveModels>(*drives),
                std::make_shared<LinuxDiskOpener>()};
    }
    auto helper = std::make_shared<DrivesThroughHelper>(
        std::vector<std::string>{kPkexec, HelperProgram().string()}, report);
    // Each part shares the whole, so none outlives what it refers to.
    return {std::shared_ptr<DriveIo>(helper, &helper->drives),
            std::shared_ptr<DriveModelLookup>(helper, &helper->models),
            std::shared_ptr<DiskOpener>(helper, &helper->disks)};
}

DriveSources RecordedDrives(const std::vector<std::filesystem::path>& folders)
{
    auto replayed = std::make_shared<ReplayedDrives>(folders);
    for (const std::string& problem : replayed->problems()) {
        std::cerr << "tovalin: " << problem << "\n";
    }
    return {replayed->drives(), replayed, replayed, replayed};
}

} // namespace

struct Program::Parts {
    explicit Parts(const ProgramOptions& options)
        : messages(dialogs, &dialogs),
          sources(options.replay.empty() ? MachineDrives([this](const std::string& reason) {
              std::cerr << "tovalin: " << reason << "\n";
              messages.show(reason);
          })
                                         : RecordedDrives(options.replay)),
          settings(std::make_shared<SqliteSettings>(DefaultSettingsFile(),
                                                    [this](const std::string& problem) {
                                                        std::cerr << "tovalin: " << problem << "\n";
                                                        messages.show(problem);
                                                    })),
          mail(settings, std::shared_ptr<MailReports>(&messages, [](MailReports*) {})),
          engine(*settings, MonitorServices{alerts, dialogs, mail, trayRelay},
                 MonitorPlatform{sources.drives, *sources.models, *sources.disks, power,
                                 *sources.count},
                 std::filesystem::current_path() / "Tovalin.log"),
          trayFactory(programIcon.menu()),
          trayIcons(engine.driveList(), *settings, trayFactory,
                    [this](bool running) { running ? engine.resumePoll() : engine.pausePoll(); }),
          reads(sources.drives, sources.disks), smtpMessages(dialogs),
          loginStart(ConfigHome(), RunningProgram()),
          window(MainFormParts{engine, *settings, loginStart, reads,
                               [this] { trayIcons.ShowSystemTrayItems0Click(); },
                               [this](const std::string& text) { dialogs.reportError(text); }})
    {
        trayRelay.target = &trayIcons;
        dialogs.setParentWindow(&window);
        window.setWindowIcon(programIcon.icon().icon());
        smtp = std::make_unique<TSmtp>(settings, smtpMessages, SmtpOptions{}, &window);
        smtp->hide();
    }

    MessageBoxDialogs dialogs;
    WindowMessages messages;
    DriveSources sources;
    std::shared_ptr<SqliteSettings> settings;
    DesktopAlerts alerts;
    MailSender mail;
    LogindPower power;
    TrayIconsRelay trayRelay;
    MonitorEngine engine;
    ProgramTrayIcon programIcon;
    TrayTemperatureIcons trayFactory;
    DriveTrayIcons trayIcons;
    DrivePageReads reads;
    SmtpDialogMessages smtpMessages;
    XdgAutostartEntry loginStart;
    TMainForm window;
    std::unique_ptr<TSmtp> smtp;
};

Program::Program(const ProgramOptions& options) : m_parts(std::make_unique<Parts>(options))
{
    TMainForm& window = m_parts->window;
    ProgramTrayIcon& icon = m_parts->programIcon;
    connect(&icon, &ProgramTrayIcon::showWindowRequested, &window, &TMainForm::showWindow);
    connect(&icon, &ProgramTrayIcon::exitRequested, &window, &TMainForm::exitWithoutQuestion);
    connect(&window, &TMainForm::programEnds, this, &Program::finished);
    // The mail settings open beside the window, which goes on working.
    connect(&window, &TMainForm::mailSettingsRequested, &window, [this] {
        TSmtp& smtp = *m_parts->smtp;
        smtp.setWindowModality(Qt::NonModal);
        smtp.show();
        smtp.raise();
        smtp.activateWindow();
    });
}

Program::~Program() = default;

TMainForm& Program::window()
{
    return m_parts->window;
}

void Program::start()
{
    TMainForm& window = m_parts->window;
    window.FormCreate();
    // The icon waits for a notification area that is not there yet; minimising hides the
    // window only while there is one, so the window never becomes unreachable.
    m_parts->programIcon.icon().show();
    window.setMinimiseToTray(true);
    window.show();
}

} // namespace tovalin
