#pragma once
// CPaneDeviceStatusSensor: a sensor card's status: its ADCs; a sensor card runs no cycle test
// of its own, so the pane shows no progress.
#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusSensor final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusSensor(QWidget* parent = nullptr);

protected:
    Snapshot ShowValues(const CDevice& device) override;

private:
    QLineEdit* m_temperature;
    QLineEdit* m_vdd;
    QLineEdit* m_vbat;
};
