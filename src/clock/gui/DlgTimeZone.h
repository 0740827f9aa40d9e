#pragma once
// CDlgTimeZone, "Set Firmware Time Zone": the board's zone from the fixed table or a custom rule,
// two converters between UTC and the zone, and the maker of the firmware's zone table. Picking a
// zone only changes what this program converts with; "Set Time Zone" and "Set Custom Time Zone"
// write it to the board through CDevice, and "Exit" reads the board's own zone back.
#include <QDialog>
#include <cstdint>

#include "widgets/DlgPrompts.h"

class CDevice;
class CDlgAnswerWait;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
struct DATE_TIME;
struct TIMEZONE_INFO;

class CDlgTimeZone final : public QDialog {
    Q_OBJECT
public:
    // `dataFolder` is where "Create Time Zones" offers to save.
    CDlgTimeZone(CDevice& device, QString dataFolder, QWidget* parent = nullptr);
    ~CDlgTimeZone() override;

    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }

    // "Exit", Escape and the window's close button: the board's own zone becomes current again
    // when its answer arrives.
    void reject() override;

private:
    // One daylight rule: month, week and day combos, hour, minute and second fields.
    struct RuleControls {
        QComboBox* month;
        QComboBox* week;
        QComboBox* day;
        QLineEdit* hms[3];
    };
    // One converter: the pickers and their day, and the result's date, time and day.
    struct Converter {
        QDateEdit* date;
        QTimeEdit* time;
        QLineEdit* day;
        QLineEdit* result[3];
    };

    void ShowCurrentZone();
    void ShowRule(const TIMEZONE_INFO& info);
    // Fills `local` with the result when there is one.
    bool RunUtcToZone(DATE_TIME* local = nullptr);
    void RunZoneToUtc();
    void OnZonePicked(int index);
    void OnSetTimeZone();
    void OnSetCustomTimeZone();
    void OnCreateTimeZones();
    // Writes the zone, then shows the board's zone once it has answered.
    void WriteZone(int32_t index, const TIMEZONE_INFO& custom);
    // The rule the custom fields describe; false when a field is refused (the user was told).
    bool ReadCustomRule(TIMEZONE_INFO& info);
    void ShowMessage(const QString& text);

    CDevice& m_device;
    QString m_dataFolder;
    DlgPrompts m_prompts;
    CDlgAnswerWait* m_wait;
    QComboBox* m_zone;
    QLineEdit* m_bias[3]; // zone bias, standard bias, daylight bias
    RuleControls m_start;
    RuleControls m_end;
    Converter m_fromUtc;
    Converter m_toUtc;
};
