#pragma once

// ts3, "MonitorSetting": the alert settings of the selected drive. This holds the temperature
// group and the load that fills it from the drive's key.

#include "settings/settings_store.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tovalin {

struct DriveRow;

class MonitorSettingsPage : public QWidget {
    Q_OBJECT

public:
    enum class TempLabel { WithPrefix, ValueOnly };

    explicit MonitorSettingsPage(SettingsStores& settings, QWidget* parent = nullptr);

    // Fills the temperature group for `row` from its drive key, which is created when it is
    // missing: opening a drive's settings makes it watched from the next start on.
    void load(const DriveRow& row, TempLabel label);

    QLabel* currentTemperature() const { return lblTempCur; }
    QComboBox* temperatureAction() const { return cbMessage; }
    QLineEdit* temperatureLimit() const { return edt1; }

private:
    SettingsStores& m_settings;
    QLineEdit* edt1;
    QComboBox* cbMessage;
    QLabel* lblTempCur;
};

// The temperature actions the page offers, and the alert action each stands for.
struct TemperatureChoice {
    const char* item;
    const char* action;
};
inline constexpr TemperatureChoice kTemperatureChoices[] = {
    {"ShowMessage", "Show message"},
    {"Send Mail", "Send mail"},
    {"Never show message", "Never show message"},
};

} // namespace tovalin
