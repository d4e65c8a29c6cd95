// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Messages from any thread (a mail thread's report, a settings problem met by a worker),
// shown as message boxes on the window thread.

#include "monitor/monitor_services.h"
#include "monitor/window_thread_post.h"
#include "notify/mail_alerts.h"

#include <QObject>
#include <memory>

namespace tovalin {

class WindowMessages final : public MailReports {
public:
    // `dialogs` and `receiver` live on the window thread.
    WindowMessages(UserDialogs& dialogs, QObject* receiver)
        : m_dialogs(dialogs), m_post(std::make_shared<WindowThreadPost>(receiver))
    {
    }
    ~WindowMessages() override { m_post->letGo(); }

    void mailMessage(const std::string& text) override { show(text); }
    void show(const std::string& text)
    {
        m_post->post([dialogs = &m_dialogs, text] { dialogs->showMessage(text); });
    }

private:
    UserDialogs& m_dialogs;
    std::shared_ptr<WindowThreadPost> m_post;
};

} // namespace tovalin
