// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The window on replayed drives: a whole monitor (real settings file, recorded drives, the
// scripted user), the page reads, and the main form, as the program builds them.

#include "monitor/monitor_engine.h"
#include "platform/linux/xdg_autostart.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"
#include "ui/attribute_page.h"
#include "ui/drive_info_page.h"
#include "ui/drive_list_view.h"
#include "ui/main_form.h"
#include "ui/navigation_bar.h"
#include "ui/self_test_runs.h"

#include <QCoreApplication>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>

namespace tovalin::testing {

inline AttributeSpec failing(std::uint8_t id)
{
    return {id, true, 10, 10, 50, 0};
}

// A read of one drive held inside the drive until the test lets it go. With kEveryDrive, every
// drive's read is held: a helper whose first answer waits for the user's password.
class HeldDrive {
public:
    static constexpr int kEveryDrive = -1;

    explicit HeldDrive(FakeDriveIo& drives, int driveNumber)
    {
        drives.setStepHook([this, driveNumber](DriveStep step, int n, int) {
            if ((driveNumber != kEveryDrive && n != driveNumber) || step != DriveStep::Open) {
                return;
            }
            std::unique_lock lock(m_mutex);
            ++m_entered;
            m_released.wait(lock, [this] { return m_open; });
        });
    }
    int entered()
    {
        const std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void release()
    {
        const std::lock_guard lock(m_mutex);
        m_open = true;
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    int m_entered = 0;
};

struct WindowRig {
    MonitorRig monitor;
    std::shared_ptr<DiskOpener> disks{std::shared_ptr<DiskOpener>(), &monitor.sizes};
    XdgAutostartEntry loginStart{monitor.folder / "config", "/usr/bin/tovalin"};
    // The drives' history in the rig's settings file, on the monitor's wall clock.
    std::shared_ptr<DriveHistory> history =
        std::make_shared<DriveHistory>(monitor.settingsFile.file());
    std::unique_ptr<DrivePageReads> reads;
    // Set before begin() for a window that starts self-tests; the log windows follow a running
    // test at the pace below.
    std::shared_ptr<SelfTestStarter> selfTestStarter;
    std::chrono::milliseconds selfTestFollow{50};
    std::unique_ptr<SelfTestRuns> selfTestRuns;
    std::unique_ptr<TMainForm> form;
    int applies = 0;
    int colourRefreshes = 0;
    int questions = 0;
    std::vector<std::string> errors;
    bool closeAnswer = false;
    bool defaultsWritten = false; // the last step of the start-up

    // The form made and its start-up begun, as the program does; nothing waited for.
    TMainForm& begin()
    {
        const PageHistory pages{history, [this] { return monitor.wallNow; }};
        reads = std::make_unique<DrivePageReads>(monitor.drives, disks, pages);
        if (selfTestStarter) {
            selfTestRuns = std::make_unique<SelfTestRuns>(selfTestStarter);
        }
        form = std::make_unique<TMainForm>(
            MainFormParts{monitor.engine(), monitor.settingsFile, loginStart, *reads,
                          [this] { ++applies; }, [this] { ++colourRefreshes; },
                          [this](const std::string& text) { errors.push_back(text); }, pages,
                          selfTestRuns.get(), selfTestFollow});
        form->setCloseQuestion([this] {
            ++questions;
            return closeAnswer;
        });
        QObject::connect(&monitor.engine(), &MonitorEngine::defaultSettingsWritten, form.get(),
                         [this] { defaultsWritten = true; });
        form->FormCreate();
        return *form;
    }
    // The form with its start-up finished.
    TMainForm& start()
    {
        begin();
        settle();
        monitor.engine().pausePoll(); // the page reads are the only reads from here on
        return *form;
    }
    // Waits for the start-up the form began: every drive back, the default settings written.
    void settle() { QTRY_VERIFY_WITH_TIMEOUT(defaultsWritten, 10000); }
    // Chooses a row as a person does: a mouse click in the middle of its "Status" cell (clear
    // of the check box).
    void select(int row)
    {
        DriveListView& list = *form->driveList();
        if (!form->isVisible()) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
        const QModelIndex index = list.model()->index(row, DriveListModel::StatusColumn);
        list.scrollTo(index); // scrolled into view first, as a person would
        const QRect cell = list.visualRect(index);
        QVERIFY(list.viewport()->rect().contains(cell.center()));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    }
    void click(TMainForm::Item item) { form->navigation()->item(item)->click(); }
    std::size_t driveOpens() const { return monitor.drives->openedDrives().size(); }
    bool readsSettle() { return reads->waitIdle(std::chrono::seconds(5)); }
    QString infoLine(int line) const { return form->infoPage()->lines().at(line); }
    QTreeWidget& attributes() const { return *form->attributePage()->table(); }
};

} // namespace tovalin::testing
