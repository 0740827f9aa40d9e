#pragma once
// CDlgTestHardwareSensor ("Test Sensor PCB Hardware"), test mode 5 on a sensor card: the twelve
// analog test outputs ("LEL O2 Offset 1:" .. "4-20 Output Control 4:"), each with a slider for
// its value (0..16384), the value as the card reports it and a check box that switches it, and
// the card's OVP reset; each sent as a SENSOR_TEST_COMMAND and shown as SENSOR_READINGS reports
// it.
//
// Like every test dialog it checks the card's test state every 100 ms and closes with "Firmware
// exited test mode. Will exit dialog." when the card has left the mode; the same tick shows
// what the card reports when it differs from the window (a value asked for is shown until the
// card reports it, or for half a second).
#include <QDialog>
#include <array>

#include "hwtest/HardwareTest.h"
#include "hwtest/LedTest.h"
#include "hwtest/ShownOutput.h"
#include "widgets/CommandTable.h"

class CDevice;
class CTestModeSession;
class CTestModeWatch;
class QCheckBox;
class QLineEdit;
class QSlider;

class CDlgTestHardwareSensor final : public QDialog {
    Q_OBJECT
public:
    CDlgTestHardwareSensor(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    QSlider* Slider(int output) const { return m_rows[output].slider; }
    QLineEdit* ValueField(int output) const { return m_rows[output].value; }
    QCheckBox* Switch(int output) const { return m_rows[output].enable; }
    QCheckBox* OvpReset() const { return m_ovpReset; }

private:
    struct Row {
        QSlider* slider = nullptr;
        QLineEdit* value = nullptr;
        QCheckBox* enable = nullptr;
    };

    void OnTick();
    void OnSliderMoved(int output, int position);
    void Send(const SENSOR_TEST_COMMAND& request, const SensorHardwareState& wanted);
    void ShowMembers();

    CDevice& m_device;
    CTestModeWatch* m_watch;
    SensorHardwareState m_members;
    CShownOutput<SensorHardwareState> m_asked{kOutputReadBack};
    std::array<Row, kSensorTestOutputs> m_rows{};
    QCheckBox* m_ovpReset;
};
