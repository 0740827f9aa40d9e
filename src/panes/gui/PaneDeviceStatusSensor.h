#pragma once
// CPaneDeviceStatusSensor: a sensor card's status: its ADCs; a sensor card runs no cycle test
// of its own, so the pane shows no progress.
#include "panes/gui/PaneDeviceStatus.h"

class CPaneDeviceStatusSensor final : public CPaneDeviceStatus {
    Q_OBJECT
public:
    explicit CPaneDeviceStatusSensor(QWidget* parent = nullptr);

protected:
    Snapshot Read(const CDevice& device) const override;
};
