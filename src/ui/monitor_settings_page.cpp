// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_settings_page.h"

#include "drive/nvme_critical_warning.h"
#include "drive/nvme_layout.h"
#include "drive/smart_result.h"
#include "monitor/drive_list_model.h"
#include "page_frame.h"
#include "settings/alert_action.h"
#include "settings/settings_layout.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <charconv>

namespace tovalin {

namespace {

constexpr std::int32_t kLowestLimitBelow = 20;

// The radio buttons' captions: each stands for the alert action of the same text.
constexpr std::string_view kActions[] = {kActionShowMessage, kActionShutdown, kActionReboot,
                                         kActionSendMail, kActionNever};

// True when `text` is a limit the page stores: digits 0 to 9 only, a signed 32-bit number
// above 20.
bool IntOnly(const QString& text)
{
    if (text.isEmpty()) {
        return false;
    }
    for (const QChar c : text) {
        if (c < '0' || c > '9') {
            return false; // only the ASCII digits: other scripts' digits are no limit
        }
    }
    const std::string digits = text.toStdString();
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() &&
           value > kLowestLimitBelow;
}

} // namespace

bool IsTemperatureRow(const QString& attribute)
{
    return attribute == QLatin1String(kTemperatureRow.data(), kTemperatureRow.size()) ||
           attribute == kNvmeTemperatureName;
}

MonitorSettingsPage::MonitorSettingsPage(SettingsStores& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    QGroupBox* group = AddPageGroup(this, "MonitorSetting");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, Scaled(this, 16), 8, 8);

    auto* temperature = new QGroupBox("Temperature notice", group);
    auto* grid = new QGridLayout(temperature);
    grid->setContentsMargins(Scaled(this, 24), 6, 8, 6);
    edt1 = new QLineEdit(temperature);
    edt1->setMaximumWidth(
        std::max(Scaled(this, 49), edt1->fontMetrics().horizontalAdvance("0000000")));
    edt1->installEventFilter(this);
    cbMessage = new QComboBox(temperature);
    for (const TemperatureChoice& choice : kTemperatureChoices) {
        cbMessage->addItem(choice.item);
    }
    cbMessage->setCurrentIndex(-1);
    connect(edt1, &QLineEdit::textEdited, this, [this] { m_temperatureEdited = true; });
    connect(cbMessage, &QComboBox::activated, this, [this] { m_temperatureEdited = true; });
    auto* label1 =
        new QLabel(QString::fromLatin1(QByteArrayView(kTemperatureRow)) + ":", temperature);
    lblTempCur = new QLabel(temperature);
    lblTempCur->setTextFormat(Qt::PlainText);
    grid->addWidget(edt1, 0, 0);
    grid->addWidget(cbMessage, 0, 1);
    grid->addWidget(label1, 1, 0);
    grid->addWidget(lblTempCur, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(temperature);

    auto* lower = new QHBoxLayout;
    lv2 = new QListWidget(group);
    // No caption stands over the list: a screen reader needs its name.
    lv2->setAccessibleName("Attributes");
    lv2->setSelectionMode(QAbstractItemView::SingleSelection);
    lv2->setMinimumWidth(Scaled(this, 185));
    QPalette keep = lv2->palette();
    for (const auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
        keep.setColor(QPalette::Inactive, role, keep.color(QPalette::Active, role));
    }
    lv2->setPalette(keep);
    connect(lv2, &QListWidget::itemClicked, this, [this] { lv2Click(); });
    connect(lv2, &QListWidget::currentRowChanged, this, [this] { lv2Click(); });
    lower->addWidget(lv2, 1);

    auto* status = new QGroupBox("Status notice", group);
    auto* statusLayout = new QGridLayout(status);
    statusLayout->setContentsMargins(Scaled(this, 24), 6, 8, 8);
    auto* exclusive = new QButtonGroup(status);
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        m_actions[i] = new QRadioButton(QString::fromLatin1(QByteArrayView(kActions[i])), status);
        exclusive->addButton(m_actions[i]);
        statusLayout->addWidget(m_actions[i], static_cast<int>(i), 0);
    }
    btnNotice = new QPushButton("OK", status);
    connect(btnNotice, &QPushButton::clicked, this, [this] { btnNoticeClick(); });
    statusLayout->addWidget(btnNotice, static_cast<int>(m_actions.size()) - 1, 1,
                            Qt::AlignRight | Qt::AlignBottom);
    statusLayout->setColumnStretch(1, 1);
    lower->addWidget(status, 1);
    layout->addLayout(lower, 1);
}

bool MonitorSettingsPage::eventFilter(QObject* watched, QEvent* event)
{
    // The limit box takes the digits 0 to 9 as typed; every other typed character, Backspace
    // too, is discarded. Delete, the arrows and shortcuts edit as usual.
    if (watched == edt1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace) {
            return true;
        }
        const QString text = key->text();
        const bool typed = !text.isEmpty() && text.at(0).isPrint() &&
                           !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (typed && (text.size() != 1 || text.at(0) < '0' || text.at(0) > '9')) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MonitorSettingsPage::warn(const QString& text)
{
    if (m_warn) {
        m_warn(text);
    } else {
        QMessageBox::warning(this, "Tovalin", text);
    }
}

void MonitorSettingsPage::load(const DriveRow& row, TempLabel label)
{
    m_caption = row.caption;
    m_temperatureEdited = false;
    // Nothing of the drive shown before stays: a drive without a stored action shows none,
    // and OK stores no choice the user did not make for this drive.
    cbMessage->setCurrentIndex(-1);
    const QString temp = QString::fromLatin1(row.temp);
    lblTempCur->setText(label == TempLabel::WithPrefix ? "Temperature: " + temp : temp);

    const auto store = m_settings.open();
    if (!store->OpenKey(layout::DriveKey(row.caption), true)) {
        edt1->clear();
        return;
    }
    const std::string action = store->ValueExists(layout::TemperatureAction)
                                   ? store->ReadString(layout::TemperatureAction)
                                   : std::string();
    // A choice stored as its alert action, or as the choice's own text, is recognised.
    for (int i = 0; i < cbMessage->count(); ++i) {
        const TemperatureChoice& choice = kTemperatureChoices[i];
        if (action == choice.item || action == choice.action) {
            cbMessage->setCurrentIndex(i);
        }
    }
    if (store->ValueExists(layout::TemperatureLimit)) {
        edt1->setText(QString::number(store->ReadInteger(layout::TemperatureLimit)));
    } else {
        edt1->clear();
    }
}

void MonitorSettingsPage::forgetDrive()
{
    m_caption.reset();
}

void MonitorSettingsPage::showAttributes(const TSmartResult& result)
{
    lv2->clear();
    for (int slot = 0; slot < result.AttributeCount && slot < kSmartSlots; ++slot) {
        lv2->addItem(QString::fromLatin1(result.AttrName[static_cast<std::size_t>(slot)]));
    }
    // The drive's own verdict has its action beside the attributes' once the drive gives one,
    // unless it is one of them.
    if (result.Verdict != DriveVerdict::Unknown && !VerdictIsAnAttribute(result)) {
        lv2->addItem(QString::fromLatin1(layout::VerdictAction));
    }
}

QString MonitorSettingsPage::selectedAttribute() const
{
    const QListWidgetItem* item = lv2->currentItem();
    return item != nullptr && item->isSelected() ? item->text() : QString();
}

void MonitorSettingsPage::lv2Click()
{
    const QString attribute = selectedAttribute();
    if (!m_caption || attribute.isEmpty()) {
        return;
    }
    const bool temperature = IsTemperatureRow(attribute);
    for (QRadioButton* button : m_actions) {
        button->setEnabled(!temperature); // the temperature row's action is the combo box's
    }
    if (!temperature) {
        showStoredAction();
    }
}

void MonitorSettingsPage::showStoredAction()
{
    try {
        const auto store = m_settings.open();
        if (!store->OpenKey(layout::DriveKey(*m_caption), true)) {
            return;
        }
        const std::string name = selectedAttribute().toLatin1().toStdString();
        const std::string absent(name == layout::VerdictAction ? kActionShowMessage : "");
        const std::string action = store->ValueExists(name) ? store->ReadString(name) : absent;
        // A stored action checks its button, which clears the others. Any other text clears
        // the first four and leaves "Never show message" as it was.
        for (QRadioButton* button : m_actions) {
            if (action == button->text().toStdString()) {
                button->setChecked(true);
                return;
            }
        }
        QButtonGroup* group = m_actions.front()->group();
        group->setExclusive(false);
        for (std::size_t i = 0; i + 1 < m_actions.size(); ++i) {
            m_actions[i]->setChecked(false);
        }
        group->setExclusive(true);
    } catch (const std::exception& e) {
        if (m_reportError) {
            m_reportError(e.what());
        }
    }
}

void MonitorSettingsPage::storeAction(SettingsStore& store)
{
    const QString attribute = selectedAttribute();
    if (attribute.isEmpty()) {
        return;
    }
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        if (m_actions[i]->isChecked()) {
            store.WriteString(attribute.toLatin1().toStdString(), kActions[i]);
            return;
        }
    }
}

bool MonitorSettingsPage::storeTemperature(SettingsStore& store)
{
    const int choice = cbMessage->currentIndex();
    if (choice >= 0) {
        store.WriteString(layout::TemperatureAction, kTemperatureChoices[choice].action);
    }
    if (!IntOnly(edt1->text())) {
        warn("You should enter number on text");
        return false;
    }
    const std::int32_t limit = edt1->text().toInt();
    store.WriteInteger(layout::TemperatureLimit, limit);
    emit limitSaved(*m_caption, limit);
    return true;
}

void MonitorSettingsPage::btnNoticeClick()
{
    if (!m_caption) {
        return;
    }
    try {
        const auto store = m_settings.open();
        if (!store->OpenKey(layout::DriveKey(*m_caption), true)) {
            return;
        }
        // The temperature row stores the combo box's action and the limit, and nothing of
        // the radio buttons, which it shows disabled. With another row selected, a limit or
        // action the user changed is stored too rather than dropped without a word.
        const bool temperatureRow = IsTemperatureRow(selectedAttribute());
        if (temperatureRow || m_temperatureEdited) {
            if (storeTemperature(*store)) {
                m_temperatureEdited = false;
            }
        }
        if (!temperatureRow) {
            storeAction(*store);
        }
    } catch (const std::exception& e) {
        if (m_reportError) {
            m_reportError(e.what());
        }
    }
}

} // namespace tovalin
