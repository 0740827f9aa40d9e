/*
 * Builds the "Main PCB Hardware Settings" form: two checks on top, then two columns of groups,
 * then the shared buttons. It derives from the board configuration base directly, so it lays out
 * its own tolerance group with the same identifiers, 1539 to 1544, that the cards' shared group
 * uses. Finish runs after every control exists.
 */
#include "config/gui/DlgHardwareSettingsMain.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgHardwareSettingsMain::CDlgHardwareSettingsMain(CDevice& device, const QString& dataFolder, QWidget* parent)
    : CDlgBoardConfiguration(device, ConfigFileKind::MainHardwareSettings, Confirm::Ok, DefaultsEnd::Close, dataFolder,
                       parent)
{
    setWindowTitle(tr("Main PCB Hardware Settings"));
    const char* volts = "00.000";
    // The touch-screen values are sized for a signed number with six decimals.
    const char* number = "-0.000000";

    auto* checks = new QHBoxLayout;
    // Both checks sit in one row, pushed left by the stretch after them.
    checks->addWidget(NewCheck(1005, "Factory Tested"));
    checks->addWidget(NewCheck(1715, "Disable Watchdog"));
    checks->addStretch(1);

    auto [tolerances, tolerancesGrid] = NewGroup("Tolerances");
    AddRow(tolerancesGrid, 0, "Vdd Minimum:", NewEdit(1539, volts), "V");
    AddRow(tolerancesGrid, 1, "Vdd Maximum:", NewEdit(1540, volts), "V");
    AddRow(tolerancesGrid, 2, "V24 Minimum:", NewEdit(1541, volts), "V");
    AddRow(tolerancesGrid, 3, "V24 Maximum:", NewEdit(1542, volts), "V");
    AddRow(tolerancesGrid, 4, "Max Temperature:", NewEdit(1543, "000"), "\u00b0C");
    AddRow(tolerancesGrid, 5, "Temperature Delta:", NewEdit(1544, "000"), "\u00b0C");

    auto [touch, touchGrid] = NewGroup("Touchscreen Calibration");
    AddRow(touchGrid, 0, "X Slope:", NewEdit(1038, number));
    AddRow(touchGrid, 1, "X Offset:", NewEdit(1039, number));
    AddRow(touchGrid, 2, "Y Slope:", NewEdit(1040, number));
    AddRow(touchGrid, 3, "Y Offset:", NewEdit(1041, number));

    auto [sounds, soundsGrid] = NewGroup("Sounds");
    AddRow(soundsGrid, 0, "Click Frquency:", NewEdit(1027, "00000"), "Hz");
    AddRow(soundsGrid, 1, "Click Duration:", NewEdit(1028, "00000"), "ms");

    auto [battery, batteryGrid] = NewGroup("Battery Charging");
    // The charging check spans the label, control and unit columns above the charger's rows.
    batteryGrid->addWidget(NewCheck(1006, "Enable Battery Charging"), 0, 0, 1, 3);
    AddRow(batteryGrid, 1, "Stop Charging Voltage:", NewEdit(1042, volts), "V");
    AddRow(batteryGrid, 2, "Reduce Charging Voltage:", NewEdit(1046, volts), "V");
    AddRow(batteryGrid, 3, "Check Delay After Full:", NewEdit(1031, "00000"), "sec");
    AddRow(batteryGrid, 4, "Voltage Check Time:", NewEdit(1032, "00000"), "ms");
    AddRow(batteryGrid, 5, "Minimum Charge Frequency:", NewEdit(1033, "00000"), "Hz");
    AddRow(batteryGrid, 6, "Stop Delay When Full:", NewEdit(1034, "00000"), "sec");
    AddRow(batteryGrid, 7, "Voltage Samples In Average:", NewEdit(1047, "00000"));

    auto [lowPower, lowPowerGrid] = NewGroup("Low Power Condition");
    AddRow(lowPowerGrid, 0, "Enter:", NewEdit(1030, volts), "V");
    AddRow(lowPowerGrid, 1, "Exit:", NewEdit(1035, volts), "V");

    auto [sdCard, sdCardGrid] = NewGroup("SD Card");
    // Sized for ten digits, the width of the largest unsigned 32-bit value.
    AddRow(sdCardGrid, 0, "SD Card ID:", NewEdit(1036, "4294967295"));

    auto [vin, vinGrid] = NewGroup("VIN Voltage Adjustments");
    // The voltage adjustments are sized for a signed five-digit count of millivolts.
    AddRow(vinGrid, 0, "AC Power:", NewEdit(1037, "-00000"), "mV");
    AddRow(vinGrid, 1, "DC Power:", NewEdit(1043, "-00000"), "mV");
    AddRow(vinGrid, 2, "Battery Power:", NewEdit(1044, "-00000"), "mV");

    auto* left = new QVBoxLayout;
    left->addWidget(tolerances);
    left->addWidget(touch);
    left->addWidget(sounds);
    left->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(battery);
    right->addWidget(lowPower);
    right->addWidget(sdCard);
    right->addWidget(vin);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(checks);
    layout->addLayout(columns);
    layout->addLayout(NewButtons());
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}
