#pragma once
// What the relay and sensor cards' hardware settings dialogs share: "Factory Tested" and the
// supply and temperature tolerances, which both cards keep alike.
#include "config/gui/DlgBoardConfiguration.h"

class QGroupBox;

class CDlgHardwareSettingsCard : public CDlgBoardConfiguration {
    Q_OBJECT
protected:
    CDlgHardwareSettingsCard(CDevice& device, ConfigFileKind kind, const QString& dataFolder, QWidget* parent);
    // The check box and the "Tolerances" group.
    QWidget* NewFactoryTested();
    QGroupBox* NewTolerances();
};
