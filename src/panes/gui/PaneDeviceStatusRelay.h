#pragma once
// CPaneDeviceStatusRelay: a relay card's status: its eight relays, ADCs and the cycle test.
#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusRelay final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusRelay(QWidget* parent = nullptr);

protected:
    Snapshot Read(const CDevice& device) const override;
};
