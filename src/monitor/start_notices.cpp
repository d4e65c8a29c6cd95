// SPDX-License-Identifier: GPL-3.0-or-later
#include "start_notices.h"

#include "drive/attribute_state.h"
#include "drive/drive_verdict.h"
#include "drive/nvme_critical_warning.h"
#include "drive_status.h"
#include "settings/log_time_text.h"
#include "settings/settings_layout.h"

#include <QDateTime>

namespace tovalin {

// Turns a drive's detection read into at most one notice and raises it as a pop-up, a log record
// or both. StartNoticeOf picks the notice, a bad slot coming before a failing verdict, and raise
// sends it out after asking isOn about each preference. isOn reads a preference once and then
// answers from memory, so a setting changed later is not seen by the same object.
std::optional<StartNotice> StartNoticeOf(const std::string& model, const TSmartResult& result)
{
    if (const auto slot = FirstBadSlot(result)) {
        return StartNotice{model, result.AttrState[*slot], result.AttrName[*slot]};
    }
    if (result.Verdict == DriveVerdict::Failing && !VerdictIsAnAttribute(result)) {
        return StartNotice{model, std::string(kStateFailingNow),
                           std::string(layout::VerdictAction)};
    }
    return std::nullopt;
}

bool StartNotices::raise(const StartNotice& notice)
{
    if (isOn(layout::MessageWhenStart)) {
        m_context.services.desktop.DesktopMessage(
            "Hard Disk " + notice.model + "  Warning Please check", "Tovalin");
    }
    // The pop-up does not count here: false means no record was logged, even when one was shown.
    if (!isOn(layout::Log)) {
        return false;
    }
    m_log.add(LogTimeText(QDateTime::currentDateTime()), notice.state,
              notice.model + " " + notice.attribute);
    return true;
}

// A value that cannot be read (of the wrong type) is reported once and counts as off: a notice
// never costs a drive its row.
bool StartNotices::isOn(std::string_view name)
{
    std::optional<bool>& known = name == layout::Log ? m_logOn : m_messageWhenStart;
    if (known) {
        return *known;
    }
    // Noted as off before the read, so a throw leaves it off and later calls return above without
    // reporting again.
    known = false;
    try {
        const auto store = m_context.settings.open();
        *known = store->OpenKey(layout::SettingsKey, true) && store->ValueExists(name) &&
                 store->ReadInteger(name) == 1;
    } catch (const std::exception& e) {
        m_context.services.dialogs.reportError(e.what());
    }
    return *known;
}

} // namespace tovalin
