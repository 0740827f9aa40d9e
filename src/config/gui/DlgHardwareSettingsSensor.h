#pragma once
// CDlgHardwareSettingsSensor, "Sensor PCB Hardware Settings": the sensor card's supply and
// temperature tolerances and its LEL current control loop.
#include "config/gui/DlgHardwareSettingsCard.h"

class CDlgHardwareSettingsSensor final : public CDlgHardwareSettingsCard {
    Q_OBJECT
public:
    CDlgHardwareSettingsSensor(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);
};
