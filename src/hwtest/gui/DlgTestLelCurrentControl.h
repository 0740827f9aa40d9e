#pragma once
// CDlgTestLelCurrentControl ("Test Sensor PCB LEL Current Control"): tunes a sensor card's LEL
// current control loop and shows its last ten samples per sensor. No test mode: the card runs
// its loop normally while the gains are tried out.
//
// The edits hold the PID settings (gains, limits, sample interval); "Set PID" and "Save PID"
// send them for use (code 1) or use and storage (code 2), "Reset PID" sends the card's stored
// settings back into use, "Default PID" restores the card's defaults and shows them once the
// card has answered and its settings have been read again. Every 100 ms the dialog asks for the
// samples and, unless paused, rebuilds the four lists from them, the times counting back by
// the interval the dialog holds.
#include <QDialog>
#include <array>

#include "hwtest/LelCurrent.h"
#include "widgets/CommandTable.h"

class CDevice;
class CDlgAnswerWait;
class CListCtrlEx;
class QLineEdit;
class QPushButton;
class QTimer;

class CDlgTestLelCurrentControl final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    CDlgTestLelCurrentControl(CDevice& device, CommandPrompt prompt, QWidget* parent = nullptr);

    // The values the dialog holds (what it last read from its edits or the card).
    const LelPidSettings& Settings() const { return m_settings; }
    bool Updating() const { return m_updating; }
    CListCtrlEx* SensorList(int sensor) const { return m_lists[static_cast<std::size_t>(sensor)]; }
    // "Default PID" is waiting for the card's answer or its settings.
    bool DefaultsPending() const;

private:
    struct Field {
        QLineEdit* edit;
        int32_t LelPidSettings::*member;
        ValueRange range;
    };

    void Load();
    void Show();
    // The edits into the settings, all or none; false (with the edit's message shown and the
    // edit focused) when one does not read.
    bool ReadControls();
    void Send(LelCurrentCode code);
    void OnDefaults();
    void OnPause();
    void OnTick();

    CDevice& m_device;
    CommandPrompt m_prompt;
    LelPidSettings m_settings;
    bool m_updating = true;
    std::array<Field, 7> m_fields{};
    std::array<CListCtrlEx*, kLelSensors> m_lists{};
    std::array<QPushButton*, 4> m_sendButtons{}; // "Set PID", "Reset PID", "Save PID", "Default PID"
    QPushButton* m_pause;
    QTimer* m_timer;
    CDlgAnswerWait* m_wait;
};
