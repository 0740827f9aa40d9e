/*
 * Provides the relay and sensor cards' hardware-settings dialogs with a base configured to confirm
 * with OK and close after Defaults, plus factories for the "Factory Tested" check and the
 * "Tolerances" group.
 */
#include "config/gui/DlgHardwareSettingsCard.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>

CDlgHardwareSettingsCard::CDlgHardwareSettingsCard(CDevice& device, ConfigFileKind kind, const QString& dataFolder,
                                                   QWidget* parent)
    : CDlgBoardConfiguration(device, kind, Confirm::Ok, DefaultsEnd::Close, dataFolder, parent)
{
}

// Identifier 1005, the same one the main board's hardware settings use for this check.
QWidget* CDlgHardwareSettingsCard::NewFactoryTested() { return NewCheck(1005, "Factory Tested"); }

// Each call makes a new group with identifiers 1539 to 1544: four voltage limits sized from
// "00.000" and two temperatures sized from three digits.
QGroupBox* CDlgHardwareSettingsCard::NewTolerances()
{
    const char* volts = "00.000";
    auto [box, grid] = NewGroup("Tolerances");
    AddRow(grid, 0, "Vdd Minimum:", NewEdit(1539, volts), "V");
    AddRow(grid, 1, "Vdd Maximum:", NewEdit(1540, volts), "V");
    AddRow(grid, 2, "V24 Minimum:", NewEdit(1541, volts), "V");
    AddRow(grid, 3, "V24 Maximum:", NewEdit(1542, volts), "V");
    AddRow(grid, 4, "Max Temperature:", NewEdit(1543, "000"), "\u00b0C");
    AddRow(grid, 5, "Temperature Delta: ", NewEdit(1544, "000"), "\u00b0C");
    return box;
}
