/*
 * Builds the "Main PCB Configuration" form: each control is made by a base-class factory with a
 * numeric identifier, placed into a titled group and laid out in three columns above the shared
 * buttons. The base class is told to confirm with OK and to close after Defaults, and Finish runs
 * once every control exists.
 */
#include "config/gui/DlgDeviceConfigurationMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CDlgDeviceConfigurationMain::CDlgDeviceConfigurationMain(CDevice& device, const QString& dataFolder, QWidget* parent)
    : CDlgBoardConfiguration(device, ConfigFileKind::MainConfiguration, Confirm::Ok, DefaultsEnd::Close, dataFolder, parent)
{
    setWindowTitle(tr("Main PCB Configuration"));

    auto* ethernet = new QGroupBox(tr("Ethernet"), this);
    auto* ethernetGrid = new QGridLayout(ethernet);
    // Each address takes four consecutive identifiers, one per octet, from its base: the gateway's
    // octets are 1644 to 1647.
    const std::pair<const char*, int> addresses[] = {
        {"IP Address:", 1636}, {"Subnet Mask:", 1640}, {"Gateway Address:", 1644}, {"DNS Address:", 1648}};
    for (int row = 0; row < 4; ++row) {
        ethernetGrid->addWidget(new QLabel(tr(addresses[row].first), ethernet), row, 0);
        for (int octet = 0; octet < 4; ++octet) {
            // One edit per octet, each sized from a three-digit sample, in columns 1 to 4 beside
            // the label.
            QLineEdit* edit = NewEdit(addresses[row].second + octet, "000");
            edit->setParent(ethernet);
            ethernetGrid->addWidget(edit, row, 1 + octet);
        }
    }
    // The DHCP check spans the four octet columns under the addresses.
    QCheckBox* dhcp = NewCheck(1672, "Use DHCP");
    dhcp->setParent(ethernet);
    ethernetGrid->addWidget(dhcp, 4, 1, 1, 4);

    // Moves a control into its group before AddRow lays it out as label, control and optional
    // unit.
    const auto put = [this](QGroupBox* box, QGridLayout* grid, int row, const char* label, QWidget* control,
                            const char* unit = nullptr) {
        control->setParent(box);
        AddRow(grid, row, label, control, unit);
    };

    auto [master, masterGrid] = NewGroup("Modbus Master");
    put(master, masterGrid, 0, "Baud Rate:", NewCombo(1820));
    put(master, masterGrid, 1, "Parity:", NewCombo(1821));

    auto [slave, slaveGrid] = NewGroup("Modbus Slave");
    put(slave, slaveGrid, 0, "Slave ID:", NewEdit(1831, "000"));
    put(slave, slaveGrid, 1, "Baud Rate:", NewCombo(1822));
    put(slave, slaveGrid, 2, "Parity:", NewCombo(1823));

    auto [timeouts, timeoutsGrid] = NewGroup("Timeouts");
    put(timeouts, timeoutsGrid, 0, "Settings:", NewEdit(1824, "000"), "min");
    put(timeouts, timeoutsGrid, 1, "Calibrations:", NewEdit(1828, "000"), "min");

    auto [accessories, accessoriesGrid] = NewGroup("Accessories");
    put(accessories, accessoriesGrid, 0, "Strobe:", NewCombo(1816));
    put(accessories, accessoriesGrid, 1, "Buzzer:", NewCombo(1817));
    put(accessories, accessoriesGrid, 2, "Relays:", NewCombo(1818));
    put(accessories, accessoriesGrid, 3, "Data Log:", NewCombo(1819));

    auto [dateTime, dateTimeGrid] = NewGroup("Date/Time");
    put(dateTime, dateTimeGrid, 0, "Format:", NewCombo(1814));
    QComboBox* zone = NewCombo(1815);
    // Lets the zone list show twenty entries at once before it scrolls.
    zone->setMaxVisibleItems(20);
    put(dateTime, dateTimeGrid, 1, "Zone:", zone);

    auto [delays, delaysGrid] = NewGroup("Timing Delays");
    put(delays, delaysGrid, 0, "Splash Screen:", NewEdit(1833, "000"), "sec");
    put(delays, delaysGrid, 1, "Remove Cal Gas:", NewEdit(1825, "000"), "sec");

    auto [flags, flagsGrid] = NewGroup("Configuration Flags");
    const std::pair<int, const char*> checks[] = {{1715, "Check Settings Password"},
                                                  {1716, "Check Calibrate Password"},
                                                  {1717, "Perform Settings Timeout"},
                                                  {1718, "Perform Calibrate Timeout"}};
    // The four flag checks take rows 0 to 3 across three columns, so the relay combos follow at
    // rows 4 and 5.
    for (int i = 0; i < 4; ++i) {
        QCheckBox* check = NewCheck(checks[i].first, checks[i].second);
        check->setParent(flags);
        flagsGrid->addWidget(check, i, 0, 1, 3);
    }
    put(flags, flagsGrid, 4, "Main Relays:", NewCombo(1827));
    put(flags, flagsGrid, 5, "Relays Deact:", NewCombo(1830));

    auto* left = new QVBoxLayout;
    left->addWidget(ethernet);
    left->addWidget(master);
    left->addWidget(slave);
    left->addStretch(1);
    auto* middle = new QVBoxLayout;
    middle->addWidget(timeouts);
    middle->addWidget(accessories);
    middle->addWidget(dateTime);
    middle->addStretch(1);
    auto* right = new QVBoxLayout;
    right->addWidget(delays);
    right->addWidget(flags);
    right->addStretch(1);
    auto* columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(middle);
    columns->addLayout(right);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addLayout(NewButtons());
    // A fixed size constraint makes the dialog fit its contents exactly and not be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    Finish();
}
