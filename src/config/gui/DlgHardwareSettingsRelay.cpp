/*
 * Builds the "Relay PCB Hardware Settings" form from the shared card parts: the factory check, the
 * tolerances and the buttons, one below another.
 */
#include "config/gui/DlgHardwareSettingsRelay.h"

#include <QGroupBox>
#include <QVBoxLayout>

CDlgHardwareSettingsRelay::CDlgHardwareSettingsRelay(CDevice& device, const QString& dataFolder, QWidget* parent)
    : CDlgHardwareSettingsCard(device, ConfigFileKind::RelayHardwareSettings, dataFolder, parent)
{
    setWindowTitle(tr("Relay PCB Hardware Settings"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(NewFactoryTested());
    layout->addWidget(NewTolerances());
    layout->addLayout(NewButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}
