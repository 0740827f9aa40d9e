#pragma once
// CPaneDeviceStatusMain: the main board's status: ADCs, power and the cycle test's progress.
#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusMain final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusMain(QWidget* parent = nullptr);

protected:
    Snapshot Read(const CDevice& device) const override;
};
