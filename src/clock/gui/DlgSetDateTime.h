#pragma once
// CDlgSetDateTime, "Set Firmware Real Time Clock": the board's clock in the board's own time
// zone, read again every second until the user touches the date or the time; "Set Clock" takes
// the pickers as the board's local time, "Set To Now" the PC's clock, and "Time Zone..." runs
// CDlgTimeZone. Everything goes through CDevice; the dialog never touches a link.
#include <QDialog>
#include <cstdint>

#include "widgets/DlgPrompts.h"

class CDevice;
class CDlgAnswerWait;
class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QTimer;

class CDlgSetDateTime final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    // `dataFolder` is where the zone dialog's "Create Time Zones" offers to save.
    CDlgSetDateTime(CDevice& device, QString dataFolder, QWidget* parent = nullptr);
    ~CDlgSetDateTime() override;

    // The message boxes and file dialogs of the zone dialog it runs.
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    // True while the one-second refresh runs (the user has not touched a picker since).
    bool Refreshing() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Reads the board's clock and shows it once the board has answered.
    void Refresh();
    void ShowClock();
    void OnTimer();
    void OnPickerTouched();
    void OnSetClock();
    void OnSetToNow();
    void OnTimeZone();
    // After a write: once it is answered, refresh and let the timer refresh again.
    void RefreshAfter(uint8_t command);
    void WatchPicker(QWidget* picker);

    CDevice& m_device;
    QString m_dataFolder;
    DlgPrompts m_prompts;
    QDateEdit* m_date;
    QTimeEdit* m_time;
    QLineEdit* m_zoneName;
    QTimer* m_refreshTimer;
    CDlgAnswerWait* m_wait;
    bool m_settingPickers = false; // the dialog itself changes the pickers: not the user's touch
};
