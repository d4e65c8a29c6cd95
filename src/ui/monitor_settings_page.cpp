#include "monitor_settings_page.h"

#include "monitor/drive_list_model.h"
#include "page_frame.h"
#include "settings/settings_layout.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tovalin {

MonitorSettingsPage::MonitorSettingsPage(SettingsStores& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
    QGroupBox* group = AddPageGroup(this, "MonitorSetting");
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(8, Scaled(this, 24), 8, 8);

    auto* temperature = new QGroupBox("Temperature notice", group);
    auto* grid = new QGridLayout(temperature);
    grid->setContentsMargins(Scaled(this, 24), 6, 8, 6);
    edt1 = new QLineEdit(temperature);
    edt1->setMaximumWidth(
        std::max(Scaled(this, 49), edt1->fontMetrics().horizontalAdvance("00000")));
    cbMessage = new QComboBox(temperature);
    for (const TemperatureChoice& choice : kTemperatureChoices) {
        cbMessage->addItem(choice.item);
    }
    cbMessage->setCurrentIndex(-1);
    auto* label1 = new QLabel("Temperature Celcius:", temperature);
    lblTempCur = new QLabel(temperature);
    lblTempCur->setTextFormat(Qt::PlainText);
    grid->addWidget(edt1, 0, 0);
    grid->addWidget(cbMessage, 0, 1);
    grid->addWidget(label1, 1, 0);
    grid->addWidget(lblTempCur, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addWidget(temperature);
    layout->addStretch(1);
}

void MonitorSettingsPage::load(const DriveRow& row, TempLabel label)
{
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
    // Each choice is stored as the alert action it stands for, which is what the temperature
    // watch acts on; a value stored as the choice's own text is recognised too.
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

} // namespace tovalin
