// SPDX-License-Identifier: GPL-3.0-or-later
#include "health_watch.h"

#include "drive/attribute_state.h"
#include "drive/nvme_critical_warning.h"
#include "settings/alert_action.h"
#include "settings/settings_layout.h"
#include "temperature_watch.h"

#include <algorithm>
#include <set>

namespace tovalin {

namespace {

// "AutoRun": 1 when shutdown and restart go ahead without asking; 0 when absent.
std::int32_t ReadRun(SettingsStores& settings)
{
    const auto store = settings.open();
    if (!store->OpenKey(layout::SettingsKey, true) || !store->ValueExists(layout::AutoRun)) {
        return 0;
    }
    return store->ReadInteger(layout::AutoRun);
}

// A shutdown or restart an attribute's action asks for: at once with "AutoRun", else after
// the question. Only the 1 the preferences page writes skips the question, as the page shows
// it ticked only then: an unattended shutdown is never a guess from a stray value.
void ShutDownAsChosen(MonitorContext& context, bool reboot)
{
    if (ReadRun(context.settings) == 1) {
        context.shutdown.ShutdownOrReboot(!reboot, reboot);
    } else {
        context.shutdown.confirmThenShutdown(!reboot, reboot);
    }
}

enum class Walk { GoOn, End };

// One run of the health check. It reaches every bad attribute of every watched drive: one
// drive's warning must not hide another's failure. A pop-up text is shown once per run, the
// attributes of a drive whose action is "Send mail" go out together in one mail, and a
// shutdown or restart on its way ends the run.
class HealthRun {
public:
    HealthRun(MonitorContext& context, SettingsStore& store) : m_context(context), m_store(store) {}

    // `label` names the drive in pop-ups: its caption, with its number when a twin shares it.
    Walk walkDrive(const std::string& caption, const std::string& label, int driveNumber,
                   const TSmartResult& result)
    {
        std::vector<std::string> mailed;
        Walk walk = Walk::GoOn;
        const std::string drive = result.SerialNumber.empty()
                                      ? "drive " + std::to_string(driveNumber)
                                      : result.SerialNumber;
        const MonitorClock::time_point now = m_context.clock();
        for (int slot = 0; slot < result.AttributeCount && walk == Walk::GoOn; ++slot) {
            const std::string& name = result.AttrName[slot];
            if (!IsBadState(result.AttrState[slot]) || name == layout::TemperatureAction) {
                continue;
            }
            walk = act(storedAction(caption, name, ""), label, name + " waring", name, mailed,
                       {drive, name + " (slot " + std::to_string(slot) + ")",
                        result.AttrState[slot], result.AttrRaw[slot]},
                       now);
        }
        // The drive's own verdict, apart from any attribute: acted on as an attribute failing
        // now, with an action of its own.
        if (walk == Walk::GoOn && result.Verdict == DriveVerdict::Failing &&
            !VerdictIsAnAttribute(result)) {
            const std::string text = std::string(layout::VerdictAction) + ": FAILING";
            walk = act(
                storedAction(caption, layout::VerdictAction, kActionShowMessage), label, text, text,
                mailed,
                {drive, std::string(layout::VerdictAction), std::string(kStateFailingNow), 0}, now);
        }
        if (!mailed.empty()) {
            std::string body;
            for (const std::string& name : mailed) {
                body += (body.empty() ? "" : "\n") + name;
            }
            m_context.services.mail.StartMail(m_context.drive(driveNumber).name + "Message", body);
        }
        return walk;
    }

private:
    // The action stored under the drive's key for `valueName`, else `absent`.
    std::string storedAction(const std::string& caption, std::string_view valueName,
                             std::string_view absent)
    {
        if (!m_store.OpenKey(layout::DriveKey(caption), false)) {
            return {};
        }
        return m_store.ValueExists(valueName) ? m_store.ReadString(valueName) : std::string(absent);
    }

    // Runs `action` for a problem: a pop-up saying `message`, a line `mailLine` in the drive's
    // mail, or a shutdown or restart.
    Walk act(const std::string& action, const std::string& label, const std::string& message,
             const std::string& mailLine, std::vector<std::string>& mailed,
             const ProblemMemory::Problem& problem, MonitorClock::time_point now)
    {
        const bool acts = action == kActionShowMessage || action == kActionSendMail ||
                          action == kActionShutdown || action == kActionReboot;
        // Only a problem raised counts as raised: one without an action yet comes when it gets
        // one.
        if (!acts || !m_context.problems.raiseNow(problem, m_context.repeatProblems, now)) {
            return Walk::GoOn;
        }
        if (action == kActionShowMessage) {
            if (m_shown.insert({label, message}).second) {
                m_context.services.desktop.DesktopMessage(message, label);
            }
        } else if (action == kActionSendMail) {
            if (std::find(mailed.begin(), mailed.end(), mailLine) == mailed.end()) {
                mailed.push_back(mailLine);
            }
        } else if (action == kActionShutdown || action == kActionReboot) {
            ShutDownAsChosen(m_context, action == kActionReboot);
            if (m_context.shutdown.goingDown()) {
                return Walk::End;
            }
        }
        return Walk::GoOn;
    }

    MonitorContext& m_context;
    SettingsStore& m_store;
    std::set<std::pair<std::string, std::string>> m_shown; // (header, message) of this run
};

} // namespace

void ActOnMediaGrowth(MonitorContext& context, int row, const std::string& serial,
                      const MediaGrowth& growth)
{
    ActOnDriveReport(context, row, serial, growth.attribute, GrowthText(growth), std::nullopt);
}

void ActOnDriveReport(MonitorContext& context, int row, const std::string& serial,
                      std::string_view valueName, const std::string& text,
                      std::optional<std::string_view> whenAbsent)
{
    if (row < 0 || row >= context.rows.size()) {
        return; // the row went while the report was made
    }
    const std::string caption = context.rows.row(row).caption;
    const std::string label = context.rows.driveLabel(row);
    const int n = context.rows.row(row).driveNumber;
    const auto store = context.settings.open();
    const bool stored =
        store->OpenKey(layout::DriveKey(caption), false) && store->ValueExists(valueName);
    if (!stored && !whenAbsent) {
        return;
    }
    const std::string action = stored ? store->ReadString(valueName) : std::string(*whenAbsent);
    if (action == kActionShowMessage) {
        context.services.desktop.DesktopMessage(text, label);
    } else if (action == kActionSendMail && context.knowsDrive(n)) {
        context.services.mail.StartMail(context.drive(n).name + "Message",
                                        label + ", serial number " + serial + ": " + text);
    } else if (action == kActionShutdown || action == kActionReboot) {
        ShutDownAsChosen(context, action == kActionReboot);
    }
}

void SmartMessage(MonitorContext& context, const DriveReader& readDrive)
{
    const auto store = context.settings.open();
    HealthRun run(context, *store);
    for (int row = 0; row < context.rows.size(); ++row) {
        // Copies: a nested check under a modal question must not pull them away.
        const std::string caption = context.rows.row(row).caption;
        const std::string label = context.rows.driveLabel(row);
        const int n = context.rows.row(row).driveNumber;
        if (!context.rows.row(row).watched || !context.knowsDrive(n)) {
            continue;
        }
        const std::optional<TSmartResult> result = readDrive(n);
        if (!result) {
            continue; // asleep: neither a failed read nor a temperature
        }
        SmartTemperature(context, n, result->Temperature);
        if (run.walkDrive(caption, label, n, *result) == Walk::End) {
            return;
        }
    }
}

} // namespace tovalin
