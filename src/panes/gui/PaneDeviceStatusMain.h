#pragma once
// CPaneDeviceStatusMain: the main board's status: ADCs, power and the cycle test's progress.
#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusMain final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusMain(QWidget* parent = nullptr);

protected:
    Snapshot ShowValues(const CDevice& device) override;

private:
    QLineEdit* m_temperature;
    QLineEdit* m_vdd;
    QLineEdit* m_v24;
    QLineEdit* m_chargingVolts;
    QLineEdit* m_powerSource;
    QLineEdit* m_chargingState;
    QLineEdit* m_frequency;
    QLineEdit* m_vin;
};
