/*
 * Builds the "Relay PCB Configuration" form: eight combos with identifiers 1518 to 1525, one row
 * per relay.
 */
#include "config/gui/DlgDeviceConfigurationRelay.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

CDlgDeviceConfigurationRelay::CDlgDeviceConfigurationRelay(CDevice& device, const QString& dataFolder, QWidget* parent)
    : CDlgBoardConfiguration(device, ConfigFileKind::RelayConfiguration, Confirm::Ok, DefaultsEnd::Close, dataFolder, parent)
{
    setWindowTitle(tr("Relay PCB Configuration"));
    auto* states = new QGroupBox(tr("Relay States"), this);
    auto* grid = new QGridLayout(states);
    const char* labels[] = {"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:"};
    // Relay n, labelled "n:", takes identifier 1517 + n.
    for (int i = 0; i < 8; ++i)
        AddRow(grid, i, labels[i], NewCombo(1518 + i));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(states);
    layout->addLayout(NewButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}
