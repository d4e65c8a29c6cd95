// SPDX-License-Identifier: GPL-3.0-or-later
#include "smtp_dialog.h"

#include "drive/latin1.h"
#include "mail_alerts.h"
#include "password_scrambler.h"
#include "settings/settings_layout.h"
#include "smtp_test_mail.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValidator>
#include <charconv>
#include <thread>

namespace tovalin {

namespace {

// Runs the SMTP settings dialog: it fills its boxes from the settings store, writes them back on
// OK and sends a test mail from what the boxes hold. The password box can hold a placeholder, the
// digits of a scrambled text or a real password, and m_passwordIsReal tells which; saving and
// testing take the box's text as a password only when it is set. A test runs on its own thread,
// which gets a copy of the request and posts the outcome back to the window thread, where
// finishTest shows it.
constexpr std::size_t kMaxPasswordLength = 255;

// Gives one byte per character, so the length limit on passwords counts characters: "é" is one
// byte here, where UTF-8 would take two. Characters outside Latin-1 do not survive the conversion.
std::string latin1(const QLineEdit* edit)
{
    return edit->text().toLatin1().toStdString();
}
QString fromLatin1(const std::string& text)
{
    return QString::fromLatin1(text);
}

QLineEdit* lineEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    return edit;
}

// The only characters the port box takes, typed or pasted: the ASCII digits. QChar::isDigit
// would let other scripts' digits in, which no port number conversion reads.
bool isPortCharacter(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Keeps only the port characters of whatever reaches the box by any way (paste, drop, input
// method), where the key filter sees only typed keys.
class PortCharacters final : public QValidator {
public:
    using QValidator::QValidator;

    // Rewrites the text instead of refusing it, so a paste with stray characters still leaves its
    // digits. The cursor moves back by the number of dropped characters before it: "2a5" with the
    // cursor at 2 becomes "25" with the cursor at 1.
    State validate(QString& text, int& cursor) const override
    {
        QString kept;
        int keptBeforeCursor = 0;
        for (int i = 0; i < text.size(); ++i) {
            if (isPortCharacter(text.at(i))) {
                kept += text.at(i);
                keptBeforeCursor += i < cursor ? 1 : 0;
            }
        }
        text = kept;
        cursor = keptBeforeCursor;
        return Acceptable;
    }
};

// The port box as a number: nothing when it holds no whole number.
std::optional<long long> portNumber(const QString& text)
{
    const std::string digits = text.toStdString();
    long long value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

// The widgets belong to the dialog through their Qt parents. The boxes must exist before load()
// fills them, so that call comes last.
TSmtp::TSmtp(std::shared_ptr<SettingsStores> settings, DialogMessages& messages,
             SmtpOptions testOptions, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(std::move(settings)), m_messages(messages), m_testOptions(std::move(testOptions)),
      m_window(std::make_shared<WindowThreadPost>(this))
{
    setWindowTitle("SMTP server setting");
    setObjectName("TSmtp");

    auto* authentication = new QGroupBox("Authentication", this);
    chkPassword = new QCheckBox("Use username and passowrd", authentication);
    chkPassword->setObjectName("chkPassword");
    EdtUsername = lineEdit(authentication, "EdtUsername");
    EdtPassword = lineEdit(authentication, "EdtPassword");
    auto* authenticationForm = new QFormLayout(authentication);
    authenticationForm->addRow(chkPassword);
    authenticationForm->addRow("Username", EdtUsername);
    authenticationForm->addRow("Password", EdtPassword);

    edtSMTPServer = lineEdit(this, "edtSMTPServer");
    edtPort = lineEdit(this, "edtPort");
    edtPort->setText("25");
    // The validator covers text that arrives by paste or drop, the event filter below covers typed
    // keys. The box is the validator's parent and deletes it.
    edtPort->setValidator(new PortCharacters(edtPort));
    edtSubject = lineEdit(this, "edtSubject");
    EdtFrom = lineEdit(this, "EdtFrom");
    EdtSender = lineEdit(this, "EdtSender");
    auto* server = new QFormLayout;
    server->addRow("SMTP Server", edtSMTPServer);
    server->addRow("Port:", edtPort);
    server->addRow("Subject", edtSubject);
    server->addRow("From", EdtFrom);
    server->addRow("To", EdtSender);

    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    btnTest = new QPushButton("Test", this);
    btnTest->setObjectName("btnTest");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnTest);
    buttons->addStretch();
    buttons->addWidget(BtnOK);
    buttons->addWidget(BtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(server);
    layout->addWidget(authentication);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(BtnOK, &QPushButton::clicked, this, &TSmtp::BtnOKClick);
    connect(BtnCancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(btnTest, &QPushButton::clicked, this, &TSmtp::btnTestClick);
    EdtPassword->setEchoMode(QLineEdit::Password);
    // Whatever the user types is a password, however the box was reached (a click or Tab).
    connect(EdtPassword, &QLineEdit::textEdited, this, [this] {
        m_passwordIsReal = true;
        EdtPassword->setEchoMode(QLineEdit::Password);
    });
    // Both boxes pass their events to eventFilter before handling them.
    edtPort->installEventFilter(this);
    EdtPassword->installEventFilter(this);

    load();
}

// The test thread is detached and may outlive the dialog. It holds its own share of m_window, so
// the dialog has to let go here, before its members are destroyed.
TSmtp::~TSmtp()
{
    m_window->letGo();
}

// Sets text, echo mode and flag together, so the flag matches what the box holds. A real password
// that happens to equal the placeholder is still masked, because realPassword is checked as well.
void TSmtp::showPasswordText(const QString& text, bool realPassword)
{
    // Only the placeholder is ever shown as it is.
    EdtPassword->setEchoMode(text == kPasswordPlaceholder && !realPassword ? QLineEdit::Normal
                                                                           : QLineEdit::Password);
    EdtPassword->setText(text);
    m_passwordIsReal = realPassword;
}

// Values that are not stored leave their boxes as the constructor set them, the port at 25 for
// example. If a read throws, the boxes filled before it keep their new text and the later ones are
// not touched.
void TSmtp::load()
{
    const auto store = m_settings->open();
    if (!store->OpenKey(layout::SettingsKey, false)) {
        return;
    }
    try {
        if (store->ValueExists(layout::UsePassword)) {
            chkPassword->setChecked(store->ReadBool(layout::UsePassword));
        }
        // The stored password is not unscrambled here; that waits for a click into the box or for
        // a test.
        showPasswordText(kPasswordPlaceholder, false);
        const std::pair<std::string_view, QLineEdit*> texts[] = {
            {layout::Username, EdtUsername},
            {layout::Subject, edtSubject},
            {layout::FromMail, EdtFrom},
            {layout::ToMail, EdtSender},
        };
        for (const auto& [name, edit] : texts) {
            if (store->ValueExists(name)) {
                edit->setText(fromLatin1(store->ReadString(name)));
            }
        }
        if (store->ValueExists(layout::Port)) {
            edtPort->setText(QString::number(store->ReadInteger(layout::Port)));
        }
        if (store->ValueExists(layout::SMTPServer)) {
            edtSMTPServer->setText(fromLatin1(store->ReadString(layout::SMTPServer)));
        }
    } catch (const std::exception& e) {
        m_messages.show(QString::fromLatin1(e.what())); // loading ends here
    }
}

// Returning true swallows the event. In the port box a typed "a" stops here and "5" goes on, while
// a key without text, such as Home, also goes on.
bool TSmtp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtPort && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // A shortcut (paste, select all) types no character; what it brings in passes the
        // box's validator.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
        const bool typesACharacter = key->key() == Qt::Key_Backspace ||
                                     (!shortcut && !text.isEmpty() && text.at(0).isPrint());
        // Only the digits reach the box; keys that type nothing act as usual.
        return typesACharacter && !(text.size() == 1 && isPortCharacter(text.at(0)));
    }
    if (watched == EdtPassword && event->type() == QEvent::MouseButtonPress) {
        // Runs before the box handles the press, so the click then places the cursor in the text
        // that was just put in.
        EdtPasswordClick();
    }
    return QDialog::eventFilter(watched, event);
}

// Replaces the placeholder with the stored password, masked and marked as real. If the stored text
// cannot be unscrambled, the message is shown and control falls through to the emptying below, so
// a new password can be typed.
void TSmtp::EdtPasswordClick()
{
    const auto store = m_settings->open();
    if (store->OpenKey(layout::SettingsKey, false) && store->ValueExists(layout::Password)) {
        try {
            showPasswordText(fromLatin1(UnscramblePassword(store->ReadString(layout::Password),
                                                           ReadScrambleKey(*store))),
                             true);
            return;
        } catch (const std::exception& e) {
            m_messages.show(QString::fromLatin1(e.what()));
        }
    }
    // Nothing stored: the user types a new one, not after the placeholder or old digits.
    if (!m_passwordIsReal) {
        showPasswordText(QString(), true);
    }
}

// Gives the typed or revealed password when the box holds one, otherwise the stored one, and an
// empty string when none is stored. A damaged stored text throws, and btnTestClick catches it.
std::string TSmtp::currentPassword()
{
    if (m_passwordIsReal) {
        return latin1(EdtPassword);
    }
    const auto store = m_settings->open();
    if (store->OpenKey(layout::SettingsKey, false) && store->ValueExists(layout::Password)) {
        return UnscramblePassword(store->ReadString(layout::Password), ReadScrambleKey(*store));
    }
    return {};
}

// Writes field by field, not as a whole: whatever is stored before an early return or an exception
// stays stored.
void TSmtp::BtnOKClick()
{
    try {
        const auto store = m_settings->open();
        if (!store->OpenKey(layout::SettingsKey, true)) {
            hide();
            return;
        }
        // An empty box brings up its message and writes nothing, so the old stored value remains
        // and saving goes on with the next field.
        const auto writeOrAsk = [&](QLineEdit* edit, std::string_view name, const char* missing) {
            if (edit->text().isEmpty()) {
                m_messages.show(missing);
            } else {
                store->WriteString(name, latin1(edit));
            }
        };
        // With the box unchecked, the stored username and password are left as they are; only the
        // flag written at the end changes.
        if (chkPassword->isChecked()) {
            writeOrAsk(EdtUsername, layout::Username, "You must be to fill Username");
            if (EdtPassword->text().isEmpty()) {
                // The flag keeps the placeholder, or the digits of an earlier OK, from being
                // stored as if they were the password.
                m_messages.show("You must be to fill Password");
            } else if (m_passwordIsReal) {
                const std::string password = latin1(EdtPassword);
                if (password.size() > kMaxPasswordLength) {
                    m_messages.show("The password is too long: at most 255 characters are kept");
                } else {
                    store->WriteString(layout::Password,
                                       ScramblePassword(password, ReadScrambleKey(*store)));
                }
            }
        }
        // Must come after the password is stored, since it overwrites the box and clears the flag.
        // The text is cut to 255 characters because ScramblePassword returns an empty text for
        // anything longer.
        if (!EdtPassword->text().isEmpty()) {
            // The box now shows digits; what they stand for stays in the settings.
            showPasswordText(
                fromLatin1(ScramblePassword(latin1(EdtPassword).substr(0, kMaxPasswordLength),
                                            ReadScrambleKey(*store))),
                false);
        }
        writeOrAsk(edtSMTPServer, layout::SMTPServer, "You must be to fill SMTPServer");
        writeOrAsk(edtSubject, layout::Subject, "You must be to fill Subject");
        // The port box lets only digits in, so this fails for an empty box or a number too large
        // for long long. Server and subject are already handled by then; From, To and the checkbox
        // are not yet written.
        const auto port = portNumber(edtPort->text());
        if (!port) {
            m_messages.show(QString("'%1' is not a valid integer value").arg(edtPort->text()));
            return; // the dialog stays open
        }
        // 0 and 70000 each get a message and leave the stored port alone, while the remaining
        // fields are still saved. The cast below cannot lose anything, as the value is 1 to 65535.
        if (*port <= 0) {
            m_messages.show("You must be to fill Port");
        } else if (*port > 65535) {
            m_messages.show("The port must be a number from 1 to 65535");
        } else {
            store->WriteInteger(layout::Port, static_cast<std::int32_t>(*port));
        }
        writeOrAsk(EdtFrom, layout::FromMail, "You must be to fill table");
        writeOrAsk(EdtSender, layout::ToMail, "You must be to fill table");
        store->WriteBool(layout::UsePassword, chkPassword->isChecked());
    } catch (const std::exception& e) {
        m_messages.show(QString::fromLatin1(e.what()));
    }
    hide();
}

// Tests what the boxes hold now, saved or not. Only a password not typed or revealed, and the
// permission for plain log-ins, come from the settings.
void TSmtp::btnTestClick()
{
    if (m_testRunning) {
        return;
    }
    const auto port = portNumber(edtPort->text());
    if (!port) {
        m_messages.show(QString("'%1' is not a valid integer value").arg(edtPort->text()));
        return;
    }
    if (*port < 1 || *port > 65535) {
        m_messages.show("The port must be a number from 1 to 65535");
        return;
    }
    SmtpTestRequest request{latin1(edtSMTPServer), static_cast<int>(*port), latin1(edtSubject),
                            latin1(EdtFrom),       latin1(EdtSender),       std::nullopt};
    // Reading the password or the settings can throw. This happens before the test is marked as
    // running, so the buttons stay usable after the message.
    try {
        if (chkPassword->isChecked()) {
            request.login = SmtpLogin{latin1(EdtUsername), currentPassword()};
            const auto store = m_settings->open();
            // Plain log-ins need a stored value of exactly 1; a missing key or value, or another
            // number, leaves encryption required. The order of the checks keeps ReadInteger from
            // running on a missing value.
            request.allowPlainLogin = store->OpenKey(layout::SettingsKey, false) &&
                                      store->ValueExists(layout::AllowPlainLogin) &&
                                      store->ReadInteger(layout::AllowPlainLogin) == 1;
        }
    } catch (const std::exception& e) {
        m_messages.show(QString::fromLatin1(e.what()));
        return;
    }

    // Set here and cleared in finishTest, both on the window thread, so the flag needs no lock.
    m_testRunning = true;
    for (QPushButton* button : {BtnOK, BtnCancel, btnTest}) {
        button->setEnabled(false);
    }
    // Sending can block for the length of the connection and reply time-outs, which would freeze
    // the window. Request and options are copied, so the thread reads no dialog members; `this` is
    // used only inside the posted function.
    std::thread([window = m_window, request, options = m_testOptions, this] {
        const SmtpTestOutcome outcome = SendTestMail(request, options);
        // Delivered on the window thread, and only while the dialog exists.
        window->post([this, outcome] { finishTest(outcome); });
    }).detach();
}

// Ends the running state before showing messages: first the connection result, then the reasons if
// there are any, then the server's replies. testFinished comes last, after all of them have been
// passed on.
void TSmtp::finishTest(const SmtpTestOutcome& outcome)
{
    m_testRunning = false;
    for (QPushButton* button : {BtnOK, BtnCancel, btnTest}) {
        button->setEnabled(true);
    }
    m_messages.show(outcome.connected ? "OK" : "Can not Connect SMTP server");
    if (!outcome.noEncryption.empty()) {
        m_messages.show(fromLatin1(outcome.noEncryption));
    }
    if (!outcome.certificate.empty()) {
        m_messages.show(fromLatin1(outcome.certificate));
    }
    m_messages.show(fromLatin1(outcome.connectReplies));
    m_messages.show(outcome.sent ? fromLatin1(outcome.lastReply) : QString("Can not Send mail"));
    emit testFinished();
}

} // namespace tovalin
