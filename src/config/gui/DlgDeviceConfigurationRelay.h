#pragma once
// CDlgDeviceConfigurationRelay, "Relay PCB Configuration": the normal state of each of the relay
// card's eight relays.
#include "config/gui/DlgBoardConfiguration.h"

class CDlgDeviceConfigurationRelay final : public CDlgBoardConfiguration {
    Q_OBJECT
public:
    CDlgDeviceConfigurationRelay(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);
};
