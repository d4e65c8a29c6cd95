// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The SMTP settings dialog: the mail server, sender, recipient, the test mail's subject and
// port, and the optional log-in, stored in the settings (the password only scrambled). "Test"
// sends a mail with the fields as they stand, on a worker: the dialog stays responsive and
// shows the results when they come.

#include "monitor/window_thread_post.h"
#include "settings/settings_store.h"
#include "smtp_client.h"
#include "smtp_test_mail.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tovalin {

// Where the dialog's messages go: modal boxes in the program, a list in tests.
class DialogMessages {
public:
    virtual ~DialogMessages() = default;
    virtual void show(const QString& text) = 0;
};

inline constexpr const char* kPasswordPlaceholder = "press to enter password";

class TSmtp : public QDialog {
    Q_OBJECT

public:
    TSmtp(std::shared_ptr<SettingsStores> settings, DialogMessages& messages,
          SmtpOptions testOptions = {}, QWidget* parent = nullptr);
    ~TSmtp() override;

    // Fills the fields from the settings; done once, when the dialog is made.
    void load();
    bool testRunning() const { return m_testRunning; }

signals:
    void testFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BtnOKClick();
    void btnTestClick();
    void EdtPasswordClick();
    void finishTest(const SmtpTestOutcome& outcome);
    void showPasswordText(const QString& text, bool realPassword);
    // The password a log-in would use now: what was typed or loaded, else the stored one.
    std::string currentPassword();

    std::shared_ptr<SettingsStores> m_settings;
    DialogMessages& m_messages;
    SmtpOptions m_testOptions;
    std::shared_ptr<WindowThreadPost> m_window;
    bool m_testRunning = false;
    // True while the password box holds a password the user typed or a click loaded; false
    // while it shows the placeholder or the digits an "OK" left in it.
    bool m_passwordIsReal = false;

    QCheckBox* chkPassword;
    QLineEdit* EdtUsername;
    QLineEdit* EdtPassword;
    QLineEdit* edtSMTPServer;
    QLineEdit* edtPort;
    QLineEdit* edtSubject;
    QLineEdit* EdtFrom;
    QLineEdit* EdtSender;
    QPushButton* BtnOK;
    QPushButton* BtnCancel;
    QPushButton* btnTest;
};

} // namespace tovalin
