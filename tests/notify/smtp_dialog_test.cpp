// SPDX-License-Identifier: GPL-3.0-or-later
// The SMTP settings dialog driven with Qt Test on the offscreen platform, against a real
// settings file and, for "Test", a real SMTP server on 127.0.0.1.

#include "notify/password_scrambler.h"
#include "notify/smtp_dialog.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/smtp_peer.h"
#include "support/temp_folder.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Types any Latin-1 text, as keyClicks types only ASCII.
void typeText(QWidget* widget, const QString& text)
{
    // QTest sends a press and a release whose text is the character itself, under a key code that
    // names no key. The widget so gets é or an Arabic digit through its normal key handling, which
    // setText would bypass.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Takes the place of message boxes: the texts are kept in the order they were shown, so a test can
// compare the whole sequence, and no box waits for a user to close it.
struct RecordedMessages final : DialogMessages {
    QStringList shown;
    void show(const QString& text) override { shown << text; }
};

} // namespace

// Qt Test runs the private slots as tests and calls init() before each of them. A test first
// stores what the dialog should find, then sets m_dialog from dialog(). The helpers below work on
// m_dialog, so they need it set.
class SmtpDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void loadFillsTheFieldsOnce();
    void okWithEverythingMissing();
    void okWithAnEmptyPortBoxStopsAndStaysOpen();
    void missingLogInComesFirst();
    void portBoxTakesDigitsOnly();
    void passwordIsStoredOnlyWhenTypedOrLoaded();
    void overlongPasswordAndPortAreRefused();
    void typedPasswordIsMaskedHoweverTheBoxWasReached();
    void testMailGoesOutWithTheFieldsAsTheyStand();
    void testAfterOkLogsInWithThePasswordNotTheDigits();
    void testLogInWithheldFromAServerWithoutEncryption();
    void testWithoutAServer();
    void testAgainstACertificateNotTrustedSaysSo();

private:
    std::unique_ptr<TSmtp> dialog(SmtpOptions options = {});
    // Widgets are looked up by object name, and findChild gives null for a name it does not know,
    // so a widget renamed in the dialog must be renamed in these tests too.
    QLineEdit* edit(const char* name) { return m_dialog->findChild<QLineEdit*>(name); }
    QPushButton* button(const char* name) { return m_dialog->findChild<QPushButton*>(name); }
    void setText(const char* name, const QString& text)
    {
        edit(name)->setText(text);
        if (QString(name) == "EdtPassword") {
            QTest::keyClicks(edit(name), ""); // nothing typed
        }
    }
    // The server on this machine at `port`, and the two addresses.
    void fillServer(int port)
    {
        // The subject is left alone; a test that needs one sets it itself.
        setText("edtSMTPServer", "127.0.0.1");
        setText("edtPort", QString::number(port));
        setText("EdtFrom", "monitor@example.org");
        // EdtSender holds the recipient, whatever its name says: loadFillsTheFieldsOnce finds
        // ToMail in it, and the test mail arrives with this address in its To header.
        setText("EdtSender", "admin@example.org");
    }
    // A log-in as alice, her password typed into the box.
    void typeLogIn()
    {
        m_dialog->findChild<QCheckBox*>("chkPassword")->setChecked(true);
        setText("EdtUsername", "alice");
        // The click must come before the keys. It puts the stored password, or nothing, in place
        // of the placeholder; with nothing stored, the keys then make up the whole password.
        QTest::mouseClick(edit("EdtPassword"), Qt::LeftButton);
        QTest::keyClicks(edit("EdtPassword"), "s3cret");
    }
    // "Test" clicked; true once the test mail has finished.
    bool runTest()
    {
        // The spy is connected before the click so that the signal cannot slip by. wait() runs the
        // event loop meanwhile, and gives false when no signal comes within 30 seconds.
        QSignalSpy finished(m_dialog.get(), &TSmtp::testFinished);
        QTest::mouseClick(button("btnTest"), Qt::LeftButton);
        return finished.wait(30000);
    }
    void type(const char* name, const QString& text)
    {
        edit(name)->clear();
        QTest::keyClicks(edit(name), text);
    }
    // Opening with true creates the key when it is missing. A bare call to store() therefore turns
    // "no settings at all" into "a key without values", two states in which the password box
    // starts differently.
    std::unique_ptr<SettingsStore> store()
    {
        auto s = m_settings->open();
        s->OpenKey(layout::SettingsKey, true);
        return s;
    }

    // Held by pointer so that init() can swap in a new, empty folder for the next test.
    std::unique_ptr<TempFolder> m_folder;
    std::shared_ptr<SqliteSettings> m_settings;
    RecordedMessages m_messages;
    // Declared last, so destroyed first: the messages, the settings and the folder it works with
    // are still there while it goes.
    std::unique_ptr<TSmtp> m_dialog;
};

void SmtpDialogTest::init()
{
    // The old dialog goes before the folder and the settings under it are replaced.
    // typedPasswordIsMaskedHoweverTheBoxWasReached also calls init() by hand and relies on this
    // order.
    m_dialog.reset();
    m_folder = std::make_unique<TempFolder>();
    m_settings = std::make_shared<SqliteSettings>(m_folder->path() / "settings.db");
    m_messages.shown.clear();
}

std::unique_ptr<TSmtp> SmtpDialogTest::dialog(SmtpOptions options)
{
    // When a test makes a second dialog, the first one lives until the assignment to m_dialog, so
    // for a moment both exist on the same settings.
    auto made = std::make_unique<TSmtp>(m_settings, m_messages, options);
    made->show();
    return made;
}

void SmtpDialogTest::loadFillsTheFieldsOnce()
{
    {
        // The block closes this handle before the dialog is made; the values have to be stored by
        // then, as later changes do not reach the fields.
        auto s = store();
        s->WriteBool(layout::UsePassword, true);
        s->WriteString(layout::Username, "alice");
        s->WriteString(layout::Subject, "Test from Tovalin");
        s->WriteString(layout::FromMail, "monitor@example.org");
        s->WriteString(layout::ToMail, "admin@example.org");
        s->WriteInteger(layout::Port, 587);
        s->WriteString(layout::SMTPServer, "mail.example.org");
    }
    m_dialog = dialog();
    QCOMPARE(m_dialog->windowTitle(), QString("SMTP server setting"));
    QVERIFY(m_dialog->findChild<QCheckBox*>("chkPassword")->isChecked());
    QCOMPARE(edit("EdtUsername")->text(), QString("alice"));
    QCOMPARE(edit("edtPort")->text(), QString("587"));
    QCOMPARE(edit("edtSMTPServer")->text(), QString("mail.example.org"));
    QCOMPARE(edit("EdtSender")->text(), QString("admin@example.org"));
    // No password was stored above. The placeholder shows because the settings key exists, and it
    // is readable because it is a fixed text and no secret.
    QCOMPARE(edit("EdtPassword")->text(), QString(kPasswordPlaceholder));
    QCOMPARE(edit("EdtPassword")->echoMode(), QLineEdit::Normal);
    store()->WriteString(layout::SMTPServer, "changed.example.org");
    QCOMPARE(edit("edtSMTPServer")->text(), QString("mail.example.org")); // not reloaded
}

void SmtpDialogTest::okWithEverythingMissing()
{
    store(); // the key exists, empty
    m_dialog = dialog();
    // 0 converts to a number, so OK is not stopped as it is by an empty box, but it still counts
    // as not filled in.
    setText("edtPort", "0");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    // With the log-in box unticked, no user name or password is asked for. The complaints come one
    // after another in the order of OK's steps; the last two, with the same words, are for the two
    // addresses. The dialog closes all the same.
    QCOMPARE(m_messages.shown,
             (QStringList{"You must be to fill SMTPServer", "You must be to fill Subject",
                          "You must be to fill Port", "You must be to fill table",
                          "You must be to fill table"}));
    QVERIFY(!m_dialog->isVisible());
    auto s = store();
    QVERIFY(s->ValueExists(layout::UsePassword));
    QCOMPARE(s->ReadInteger(layout::UsePassword), 0);
    for (const auto name : {layout::SMTPServer, layout::Subject, layout::Port, layout::FromMail,
                            layout::ToMail, layout::Password}) {
        QVERIFY2(!s->ValueExists(name), std::string(name).c_str());
    }
}

void SmtpDialogTest::okWithAnEmptyPortBoxStopsAndStaysOpen()
{
    m_dialog = dialog();
    setText("edtSMTPServer", "mail.example.org");
    setText("edtSubject", "Subject");
    // Filled in so that its absence from the store afterwards can only mean that OK stopped at the
    // port.
    setText("EdtFrom", "monitor@example.org");
    setText("edtPort", "");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    QCOMPARE(m_messages.shown, QStringList{"'' is not a valid integer value"});
    QVERIFY(m_dialog->isVisible());
    auto s = store();
    QCOMPARE(s->ReadString(layout::SMTPServer), std::string("mail.example.org"));
    QCOMPARE(s->ReadString(layout::Subject), std::string("Subject"));
    QVERIFY(!s->ValueExists(layout::FromMail)); // the steps after the port did not happen
}

void SmtpDialogTest::missingLogInComesFirst()
{
    m_dialog = dialog();
    m_dialog->findChild<QCheckBox*>("chkPassword")->setChecked(true);
    setText("EdtPassword", "");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    QVERIFY(m_messages.shown.size() >= 2);
    // Other empty boxes, such as the server, add their complaints after these two, so only the
    // front of the list is compared.
    QCOMPARE(m_messages.shown.mid(0, 2),
             (QStringList{"You must be to fill Username", "You must be to fill Password"}));
}

void SmtpDialogTest::portBoxTakesDigitsOnly()
{
    m_dialog = dialog();
    QLineEdit* port = edit("edtPort");
    QCOMPARE(port->text(), QString("25"));
    port->setFocus();
    // Puts the cursor behind 25 with nothing selected, so what gets through is appended: of "a-9
    // x" only the 9 does, which makes 259.
    port->end(false);
    QTest::keyClicks(port, "a-9 x");
    QCOMPARE(port->text(), QString("259"));
    // The box swallows Backspace, so 259 stays. Home and Delete still work and take off the
    // leading 2, leaving 59.
    QTest::keyClick(port, Qt::Key_Backspace);
    QCOMPARE(port->text(), QString("259"));
    QTest::keyClick(port, Qt::Key_Home);
    QTest::keyClick(port, Qt::Key_Delete); // keys that type nothing act as usual
    QCOMPARE(port->text(), QString("59"));

    // Other scripts' digits are digits to Qt, but no port number; typed or pasted, only the
    // characters 0 to 9 get in.
    const QString arabicIndicThree = QChar(0x0663);
    const QString fullWidthTwo = QChar(0xFF12);
    port->end(false);
    // Arabic-Indic three, full-width two and superscript two are dropped and only the 7 is kept:
    // 59 becomes 597.
    typeText(port, arabicIndicThree + fullWidthTwo + QChar(0x00B2) + "7");
    QCOMPARE(port->text(), QString("597"));
    QGuiApplication::clipboard()->setText("1" + arabicIndicThree + "x 2" + fullWidthTwo);
    QTest::keyClick(port, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(port->text(), QString("59712"));
    // paste() is called directly, with no key event, so the filter has to work on pasted text as
    // well as on keys. The selection is replaced, which leaves just the 1 and the 2 from the
    // clipboard.
    port->selectAll();
    port->paste();
    QCOMPARE(port->text(), QString("12"));
}

void SmtpDialogTest::passwordIsStoredOnlyWhenTypedOrLoaded()
{
    m_dialog = dialog();
    QCheckBox* check = m_dialog->findChild<QCheckBox*>("chkPassword");
    check->setChecked(true);
    setText("EdtUsername", "alice");
    QLineEdit* password = edit("EdtPassword");
    QTest::mouseClick(password, Qt::LeftButton); // nothing stored: an empty, masked box
    QCOMPARE(password->text(), QString());
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    typeText(password, QString::fromLatin1("s3cr\xe9t"));
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);

    // Compares the password and not the stored digits, because those depend on the clock and
    // differ from one scrambling to the next. The store is opened anew for each look.
    const auto stored = [this] {
        auto s = store();
        return UnscramblePassword(s->ReadString(layout::Password), kDefaultScrambleKey);
    };
    QCOMPARE(stored(), std::string("s3cr\xe9t"));
    const QString digits = password->text();
    // The stored form has 39 digits of key parts and three more per character, here 39 + 3 * 6 =
    // 57. The check asks only for the 39 that even an empty password has.
    QVERIFY(digits.size() >= 39 &&
            digits.toStdString().find_first_not_of("0123456789") == std::string::npos);
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    // OK hid the dialog but did not destroy it, so the box still holds the digits from the first
    // OK. Scrambling them again would lose the real password.
    m_dialog->show();
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton); // the digits are not a password
    QCOMPARE(stored(), std::string("s3cr\xe9t"));

    m_dialog->show();
    QTest::mouseClick(password, Qt::LeftButton); // a click loads the stored password
    QCOMPARE(password->text(), QString::fromLatin1("s3cr\xe9t"));
    // The cursor goes to the end without a selection, so the 2 extends the loaded password instead
    // of replacing it.
    password->end(false);
    QTest::keyClicks(password, "2");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    QCOMPARE(stored(), std::string("s3cr\xe9t2"));

    // A new dialog shows the placeholder; OK keeps the stored password.
    m_dialog = dialog();
    m_messages.shown.clear();
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    QCOMPARE(stored(), std::string("s3cr\xe9t2"));
}

void SmtpDialogTest::overlongPasswordAndPortAreRefused()
{
    m_dialog = dialog();
    m_dialog->findChild<QCheckBox*>("chkPassword")->setChecked(true);
    setText("EdtUsername", "alice");
    QLineEdit* password = edit("EdtPassword");
    QTest::mouseClick(password, Qt::LeftButton);
    // One character over the limit of 255. A refused password does not end OK's work: the port is
    // still looked at and gets its own message.
    QTest::keyClicks(password, QString(256, 'p'));
    setText("edtPort", "70000");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton);
    QVERIFY(m_messages.shown.contains("The password is too long: at most 255 characters are kept"));
    QVERIFY(m_messages.shown.contains("The port must be a number from 1 to 65535"));
    auto s = store();
    // An overlong password is refused whole, not cut to 255 characters.
    QVERIFY(!s->ValueExists(layout::Password));
    QVERIFY(!s->ValueExists(layout::Port));
}

// The box has two starting states, tested in turn. With a settings key it shows the readable
// placeholder and must switch to masked at the first typed character; without one it is empty and
// masked from the start.
void SmtpDialogTest::typedPasswordIsMaskedHoweverTheBoxWasReached()
{
    store(); // the placeholder shows, unmasked
    m_dialog = dialog();
    QLineEdit* password = edit("EdtPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Normal);
    password->setFocus(Qt::TabFocusReason); // reached with Tab: no click
    QTest::keyClicks(password, "x");
    QCOMPARE(password->echoMode(), QLineEdit::Password);

    init(); // no settings at all: the box starts empty, and masked
    m_dialog = dialog();
    QCOMPARE(edit("EdtPassword")->text(), QString());
    QCOMPARE(edit("EdtPassword")->echoMode(), QLineEdit::Password);
}

void SmtpDialogTest::testMailGoesOutWithTheFieldsAsTheyStand()
{
    SmtpPeer peer(m_folder->path() / "mail", {});
    m_dialog = dialog();
    fillServer(peer.port);
    setText("edtSubject", QString::fromLatin1("Tovalin test \xe9t\xe9"));
    // Done by hand and not with runTest(), so that the dialog can be looked at between the click
    // and the end of the test mail.
    QSignalSpy finished(m_dialog.get(), &TSmtp::testFinished);
    QTest::mouseClick(button("btnTest"), Qt::LeftButton);
    QVERIFY(m_dialog->testRunning());
    QVERIFY(!button("BtnOK")->isEnabled()); // the dialog waits, without a nested loop
    QVERIFY(finished.wait(30000));
    // The texts have fixed places: how connecting went, the server's greeting, then how sending
    // went, here the server's 250 reply.
    QCOMPARE(m_messages.shown.size(), 3);
    QCOMPARE(m_messages.shown[0], QString("OK"));
    QVERIFY2(m_messages.shown[1].contains("220"), qPrintable(m_messages.shown[1])); // greeting
    QVERIFY2(m_messages.shown[2].startsWith("250"), qPrintable(m_messages.shown[2]));
    const auto messages = peer.messages();
    QCOMPARE(messages.size(), std::size_t{1});
    const auto& m = messages[0];
    // The test mail is built differently from an alert: alerts name the recipient "Tovalin" and
    // use quoted-printable, this one says "Tovalin notif" and uses base64.
    QCOMPARE(std::string(m["to"]), std::string("Tovalin notif <admin@example.org>"));
    QCOMPARE(std::string(m["from"]), std::string("Tovalin <monitor@example.org>"));
    QCOMPARE(std::string(m["subject"]), std::string("Tovalin test \u00e9t\u00e9"));
    QCOMPARE(std::string(m["body"]), std::string("Tovalin SMTP test"));
    QCOMPARE(std::string(m["transfer_encoding"]), std::string("base64"));
    QCOMPARE(std::string(m["x_priority"]), std::string("3"));
    QVERIFY(button("BtnOK")->isEnabled());
}

void SmtpDialogTest::testAfterOkLogsInWithThePasswordNotTheDigits()
{
    SmtpPeer peer(m_folder->path() / "mail", {"--auth", "alice:s3cret"});
    // Has to be stored, as the peer offers no TLS and the log-in would otherwise be withheld, as
    // the next test shows.
    store()->WriteBool(layout::AllowPlainLogin, true); // a relay without TLS, allowed
    m_dialog = dialog();
    typeLogIn();
    fillServer(peer.port);
    // Fills the last box OK asks for, so it has nothing to complain about.
    setText("edtSubject", "S");
    QTest::mouseClick(button("BtnOK"), Qt::LeftButton); // the box now holds digits
    m_dialog->show();
    m_messages.shown.clear();
    QVERIFY(runTest());
    // value(0) gives an empty string when nothing was shown, so the comparison fails cleanly
    // instead of reading past the list. The peer accepts only s3cret, so "OK" proves that the
    // digits in the box were not sent.
    QCOMPARE(m_messages.shown.value(0), QString("OK"));
    QCOMPARE(peer.messages().size(), std::size_t{1});
    QCOMPARE(std::string(peer.messages()[0]["login"]), std::string("alice"));
}

// Without the stored exception, a log-in never goes to a server that cannot encrypt; the
// dialog says why.
void SmtpDialogTest::testLogInWithheldFromAServerWithoutEncryption()
{
    SmtpPeer peer(m_folder->path() / "mail", {"--auth", "alice:s3cret"});
    m_dialog = dialog();
    typeLogIn();
    fillServer(peer.port);
    QVERIFY(runTest());
    // One text more than for a server that is down: the reason comes right after the connect
    // failure, which moves "Can not Send mail" from index 2 to index 3.
    QCOMPARE(m_messages.shown.size(), 4);
    QCOMPARE(m_messages.shown[0], QString("Can not Connect SMTP server"));
    QCOMPARE(m_messages.shown[1], QString(kNoEncryptionText));
    QCOMPARE(m_messages.shown[3], QString("Can not Send mail"));
    // The peer does offer AUTH, so its absence from what the client sent shows that the log-in was
    // not even begun.
    QVERIFY(peer.receivedInClear().find("AUTH") == std::string::npos);
}

void SmtpDialogTest::testWithoutAServer()
{
    SmtpOptions quick;
    quick.connectTimeoutSeconds = 5;
    m_dialog = dialog(quick);
    setText("edtSMTPServer", "127.0.0.1");
    setText("edtPort", QString::number(ClosedPort()));
    QSignalSpy finished(m_dialog.get(), &TSmtp::testFinished);
    QTest::mouseClick(button("btnTest"), Qt::LeftButton);
    QVERIFY(finished.wait(30000));
    // No server ever spoke, so the middle text, where the greeting stands after a successful test,
    // is empty.
    QCOMPARE(m_messages.shown,
             (QStringList{"Can not Connect SMTP server", "", "Can not Send mail"}));
}

// A server whose certificate the system does not trust (it signed its own): no connection, and
// the dialog says the certificate is why.
void SmtpDialogTest::testAgainstACertificateNotTrustedSaysSo()
{
    const std::string folder = m_folder->path().string();
    QCOMPARE(std::system(("cd '" + folder +
                          "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout server.key "
                          "-out server.pem -days 2 -subj '/CN=127.0.0.1' "
                          "-addext subjectAltName=IP:127.0.0.1 2>/dev/null")
                             .c_str()),
             0);
    SmtpPeer peer(m_folder->path() / "mail",
                  {"--tls", folder + "/server.pem", folder + "/server.key"});
    m_dialog = dialog();
    // No log-in is filled in: the certificate is checked, and the mail held back, even when there
    // is no password to protect.
    fillServer(peer.port);
    QVERIFY(runTest());
    QCOMPARE(m_messages.shown.size(), 4);
    QCOMPARE(m_messages.shown[0], QString("Can not Connect SMTP server"));
    // The fixed text must be followed by something more, the particular reason, hence the
    // comparison of lengths.
    QVERIFY2(m_messages.shown[1].startsWith(kCertificateRefusedText) &&
                 m_messages.shown[1].size() > QString(kCertificateRefusedText).size(),
             qPrintable(m_messages.shown[1]));
    QCOMPARE(m_messages.shown[3], QString("Can not Send mail"));
    QVERIFY(peer.messages().empty());
}

// Supplies main() with the QApplication that widgets need. The .moc include after it is required
// because a class with Q_OBJECT is declared in this .cpp and not in a header.
QTEST_MAIN(SmtpDialogTest)
#include "smtp_dialog_test.moc"
