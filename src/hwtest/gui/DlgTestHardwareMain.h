#pragma once
// CDlgTestHardwareMain ("Test Main PCB Hardware"), test mode 5 on a main board: the LCD
// backlight, the speaker, the battery charger, a sound, strobe, buzzer and OVP reset, each
// sent as a MAIN_TEST_COMMAND and shown as MAIN_DIAGNOSTICS reports it.
//
// The four values have a slider and an edit each. Moving a slider sends its value at once; a
// value typed into an edit is sent when Enter is pressed there: Enter does not close this
// dialog, it marks the focused control as the pending edit, which the next tick reads and, when
// its value is in range and new, moves the slider to and sends (the duration is only checked).
// Enter on the Close button closes the dialog. A value out of range is refused with its text
// and nothing is sent.
//
// What a control asked for is shown until the board reports it (or half a second has passed),
// so the window does not flicker back to the old state while the request is on its way; every
// 100 ms tick then shows whatever the board reports when it differs.
#include <QDialog>
#include <functional>
#include <optional>

#include "hwtest/HardwareTest.h"
#include "hwtest/LedTest.h"
#include "hwtest/ShownOutput.h"
#include "widgets/CommandTable.h"

class CDevice;
class CTestModeSession;
class CTestModeWatch;
class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSlider;

class CDlgTestHardwareMain final : public QDialog {
    Q_OBJECT
public:
    CDlgTestHardwareMain(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // The four values with a slider and an edit, in the order of the window.
    enum Value { BACKLIGHT_LEVEL, SPEAKER_VOLUME, SPEAKER_FREQUENCY, CHARGER_FREQUENCY, VALUE_COUNT };

    QSlider* Slider(Value v) const { return m_values[v].slider; }
    QLineEdit* Edit(Value v) const { return m_values[v].edit; }
    QLineEdit* DurationEdit() const { return m_duration; }
    const MainHardwareState& Shown() const { return m_members; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct ValueControls {
        QSlider* slider = nullptr;
        QLineEdit* edit = nullptr;
        ValueRange range{};
    };

    void OnTick();
    void HandlePendingEdit();
    // The edits' values, all in range; nullopt (the refusal shown) when one is not.
    struct Entered {
        int values[VALUE_COUNT];
        int duration;
    };
    std::optional<Entered> ReadControls();
    void SendValue(Value v, int value);
    void OnSliderMoved(Value v, int position);
    void Send(const MAIN_TEST_COMMAND& request, const MainHardwareState& wanted);
    // A check box or radio button: the controls are read first (nothing goes out when an edit
    // holds a value out of range).
    void OnSwitch(const MAIN_TEST_COMMAND& request, const std::function<void(MainHardwareState&)>& change);
    void ShowMembers();
    int Member(Value v) const;

    CDevice& m_device;
    CTestModeWatch* m_watch;
    CommandPrompt m_prompt;
    MainHardwareState m_members;
    CShownOutput<MainHardwareState> m_asked{kOutputReadBack};
    ValueControls m_values[VALUE_COUNT];
    QLineEdit* m_duration;
    QCheckBox* m_backlight;
    QCheckBox* m_speaker;
    QCheckBox* m_charger;
    QCheckBox* m_strobe;
    QButtonGroup* m_buzzer;
    QButtonGroup* m_ovpReset;
    QPushButton* m_play;
    QPushButton* m_close;
    QWidget* m_pendingEdit = nullptr;
};
