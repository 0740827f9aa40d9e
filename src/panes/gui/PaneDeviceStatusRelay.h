#pragma once
// CPaneDeviceStatusRelay: a relay card's status: its eight relays, ADCs and the cycle test.
#include <array>

#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusRelay final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusRelay(QWidget* parent = nullptr);

protected:
    Snapshot ShowValues(const CDevice& device) override;

private:
    std::array<QLineEdit*, 8> m_relays{}; // relay 1 first
    QLineEdit* m_temperature;
    QLineEdit* m_vdd;
    QLineEdit* m_v24;
};
