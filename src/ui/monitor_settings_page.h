// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// ts3, "MonitorSetting": the alert settings of the selected drive. The temperature group (the
// limit, the action when the drive is hotter, its current temperature), the list of the
// drive's attributes and, for the chosen attribute, its action in the five radio buttons. OK
// stores them in the drive's key, where the watches read them.

#include "drive/attribute_names.h"
#include "settings/alert_action.h"
#include "settings/settings_store.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tovalin {

struct DriveRow;
struct TSmartResult;

// The temperature actions the page offers, and the alert action each stands for and is
// stored as, so the temperature watch acts on what was chosen.
struct TemperatureChoice {
    const char* item;
    std::string_view action;
};
inline constexpr TemperatureChoice kTemperatureChoices[] = {
    {"ShowMessage", kActionShowMessage},
    {"Send Mail", kActionSendMail},
    {"Never show message", kActionNever},
};

// The row of the attribute list that stands for the temperature settings: the temperature
// attribute of an ATA drive, the composite temperature of an NVMe drive. Either stores the
// limit and the action under the same value names, which the temperature watch reads.
inline constexpr std::string_view kTemperatureRow = kTemperatureAttributeName;
bool IsTemperatureRow(const QString& attribute);

class MonitorSettingsPage : public QWidget {
    Q_OBJECT

public:
    enum class TempLabel { WithPrefix, ValueOnly };

    explicit MonitorSettingsPage(SettingsStores& settings, QWidget* parent = nullptr);

    // Fills the temperature group for `row` from its drive key, which is created when it is
    // missing: opening a drive's settings makes it watched from the next start on.
    void load(const DriveRow& row, TempLabel label);
    // The selected drive's attribute names, from a fresh read of it (an empty list for a
    // failed read).
    void showAttributes(const TSmartResult& result);
    // No drive is selected: OK and the list do nothing.
    void forgetDrive();

    void lv2Click();
    void btnNoticeClick();

    // The warning for a limit that cannot be stored; a message box unless a test catches it.
    void setWarning(std::function<void(const QString&)> warn) { m_warn = std::move(warn); }
    // A wrong-typed value met in the store: the general error handler.
    void setErrorHandler(std::function<void(const std::string&)> report)
    {
        m_reportError = std::move(report);
    }

    QLabel* currentTemperature() const { return lblTempCur; }
    QComboBox* temperatureAction() const { return cbMessage; }
    QLineEdit* temperatureLimit() const { return edt1; }
    QListWidget* attributes() const { return lv2; }
    QRadioButton* actionButton(int index) const { return m_actions.at(index); }
    QPushButton* okButton() const { return btnNotice; }

signals:
    // A limit was stored for the drives of model `caption`.
    void limitSaved(const std::string& caption, std::int32_t limit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the stored action of the selected attribute in the radio buttons.
    void showStoredAction();
    // Stores the checked radio button's action for the selected attribute.
    void storeAction(SettingsStore& store);
    QString selectedAttribute() const;
    // Stores the limit and the action of the temperature group; false when the limit is not
    // one the page stores (the user was warned).
    bool storeTemperature(SettingsStore& store);
    void warn(const QString& text);

    SettingsStores& m_settings;
    std::optional<std::string> m_caption; // the selected drive's model text
    // The user changed the limit or the action since the drive's settings were loaded: OK
    // stores them whichever attribute is selected.
    bool m_temperatureEdited = false;
    std::function<void(const QString&)> m_warn;
    std::function<void(const std::string&)> m_reportError;

    QLineEdit* edt1;
    QComboBox* cbMessage;
    QLabel* lblTempCur;
    QListWidget* lv2;
    QPushButton* btnNotice;
    std::array<QRadioButton*, 5> m_actions{}; // rb1, rb3, rb4, rb5, rb6
};

} // namespace tovalin
