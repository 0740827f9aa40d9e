#pragma once
// CDlgHardwareSettingsRelay, "Relay PCB Hardware Settings": the relay card's supply and
// temperature tolerances.
#include "config/gui/DlgHardwareSettingsCard.h"

class CDlgHardwareSettingsRelay final : public CDlgHardwareSettingsCard {
    Q_OBJECT
public:
    CDlgHardwareSettingsRelay(CDevice& device, const QString& dataFolder, QWidget* parent = nullptr);
};
