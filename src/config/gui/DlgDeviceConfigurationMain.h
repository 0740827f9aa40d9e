#pragma once
// CDlgDeviceConfigurationMain, "Main PCB Configuration": the main board's network, Modbus ports,
// time-outs, accessories, clock format and zone, timing delays and configuration flags.
#include "config/gui/DlgBoardConfiguration.h"

class CDlgDeviceConfigurationMain final : public CDlgBoardConfiguration {
    Q_OBJECT
public:
    CDlgDeviceConfigurationMain(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);
};
