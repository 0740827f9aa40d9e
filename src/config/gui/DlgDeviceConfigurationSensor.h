#pragma once
// CDlgDeviceConfigurationSensor, "Sensor PCB Configuration": the sensor card's ADC filters,
// noise and trend limits, calibration and sensor-missing limits. Apply writes and stays open;
// Defaults shows the board's defaults once it has answered.
#include "config/gui/DlgBoardConfiguration.h"

class CDlgDeviceConfigurationSensor final : public CDlgBoardConfiguration {
    Q_OBJECT
public:
    CDlgDeviceConfigurationSensor(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);

protected:
    void ShowRecord(std::span<const uint8_t> record) override;

private:
    // The duration of a filter, length / samples per second, from what the two edits say now.
    // Nothing is checked while the user types: a text that is no number yet leaves it empty.
    void ShowDuration(int length, int samples, int duration);
};
