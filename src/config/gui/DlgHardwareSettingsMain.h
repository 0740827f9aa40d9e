#pragma once
// CDlgHardwareSettingsMain, "Main PCB Hardware Settings": the main board's supply and temperature
// tolerances, touch screen calibration, key click, battery charger, low-power condition, SD
// card and input voltage adjustments.
#include "config/gui/DlgBoardConfiguration.h"

class CDlgHardwareSettingsMain final : public CDlgBoardConfiguration {
    Q_OBJECT
public:
    CDlgHardwareSettingsMain(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);
};
