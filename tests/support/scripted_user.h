// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The user's side of the monitor, scripted: every pop-up, question, message, mail and tray
// refresh is recorded, and questions get the answers queued for them.

#include "monitor/monitor_services.h"
#include "monitor/system_power.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace tovalin::testing {

// One ScriptedUser plays all four user-facing interfaces, so services() passes the same object
// four times and a test reads everything back from its public fields. Pop-ups, questions,
// messages, errors and mails go both to their own list or counter and to `events`, which keeps
// their order across kinds; tray refreshes go to trayCalls alone. ScriptedPower stands apart: it
// logs what it is asked and answers from its preset fields.
struct Popup {
    std::string message;
    std::string header;
    bool operator==(const Popup&) const = default;
};

struct Mail {
    std::string subject;
    std::string body;
    bool operator==(const Mail&) const = default;
};

class ScriptedUser final : public DesktopMessages,
                           public UserDialogs,
                           public MailAlerts,
                           public TrayIcons {
public:
    void DesktopMessage(const std::string& message, const std::string& header) override
    {
        popups.push_back({message, header});
        events.push_back("popup " + header + ": " + message);
    }
    bool confirmShutdown(const std::string& question) override
    {
        ++questions;
        // The expected wording is logged as plain "question"; a changed one is logged with its
        // full text, so a comparison of `events` fails and shows the difference.
        events.push_back(question == "Tovalin will shutdown your computer are you sure?"
                             ? "question"
                             : "question with another text: " + question);
        // Runs after the question is logged but before an answer is taken, so the callback can
        // still queue the answer to this question. A question asked from inside it takes the front
        // answer first.
        if (whileAsking) {
            whileAsking();
        }
        // With nothing queued the user says no; front() on an empty deque would be undefined.
        const bool answer = answers.empty() ? false : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    void showMessage(const std::string& text) override
    {
        messages.push_back(text);
        events.push_back("message " + text);
    }
    void reportError(const std::string& text) override
    {
        errors.push_back(text);
        events.push_back("error " + text);
    }
    void StartMail(const std::string& subject, const std::string& body) override
    {
        mails.push_back({subject, body});
        events.push_back("mail " + subject + ": " + body);
    }
    bool readyToSend() override { return mailReady; }
    void TaryReNew(bool create) override { trayCalls.push_back(create); }

    MonitorServices services() { return {*this, *this, *this, *this}; }

    std::vector<Popup> popups;
    std::vector<Mail> mails;
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    std::vector<std::string> events;
    std::vector<bool> trayCalls;
    std::deque<bool> answers;
    int questions = 0;
    bool mailReady = true;             // the mail settings are complete
    std::function<void()> whileAsking; // runs inside the modal question, like a nested loop
};

// The operating system's side of a shutdown, scripted.
class ScriptedPower final : public SystemPower {
public:
    Permission mayShutDown(bool reboot) override
    {
        asked.push_back(reboot);
        return permission;
    }
    bool requestShutdown(bool force, bool reboot) override
    {
        // Logged whatever `accept` says, so a refused request shows up here too.
        requests.push_back({force, reboot});
        return accept;
    }

    Permission permission = Permission::Yes;
    bool accept = true;
    std::vector<bool> asked;
    std::vector<std::pair<bool, bool>> requests; // (force, reboot)
};

} // namespace tovalin::testing
