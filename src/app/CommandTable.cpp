/*
 * Turns the constant kCommands list into one QAction per command, owned by the table, and keeps
 * their enabled and checked states in step with a CommandState snapshot. Each row gives the id,
 * menu text, ribbon label, description and icon, plus whether the command is available in this
 * version and whether it is checkable. The constructor builds the actions and forwards each one's
 * triggered signal as Triggered(id). Update then enables an action only when its row is available
 * and CommandEnabled agrees, and it sets check marks from CommandChecked for checkable rows.
 * Unavailable commands start disabled, and their tooltip and status tip say kNotAvailable in place
 * of the description.
 */
#include "app/CommandTable.h"

#include <QAction>
#include <QIcon>
#include <array>

#include "app/CommandRules.h"
#include "widgets/CommandId.h"

namespace {

using I = IconId;

// clang-format off
constexpr CommandInfo kCommands[] = {
    // application
    {ID_FILE_NEW_MAIN_TEST, "New Main PCB Test", "Main PCB Test", "Start a cycle test document for a main board.", I::NewTest, false, false},
    {ID_FILE_NEW_RELAY_TEST, "New Relay PCB Test", "Relay PCB Test", "Start a cycle test document for a relay card.", I::NewTest, false, false},
    {ID_FILE_NEW_SENSOR_TEST, "New Sensor PCB Test", "Sensor PCB Test", "Start a cycle test document for a sensor card.", I::NewTest, false, false},
    {ID_FILE_NEW, "&New", "New", "Start a cycle test document for the board kind last used.", I::NewTest, false, false},
    {ID_FILE_OPEN, "&Open...", "Open...", "Open a saved cycle test document.", I::Open, false, false},
    {ID_BUTTON_MANUAL, "Manual", "Manual", "Open the tester manual.", I::Manual, true, false},
    {ID_APP_ABOUT, "&About QEL Olvane...", "About", "Show the program's name, version and credits.", I::About, true, false},
    {ID_APP_EXIT, "E&xit", "Exit", "Close the program.", I::Exit, true, false},
    // device
    {ID_BUTTON_DEVICE_INFO, "Device Info...", "Device\nInfo...", "Show the identity, firmware and serial number of the connected board.", I::DeviceInfo, true, false},
    {ID_BUTTON_SET_DATE_TIME, "Set Clock...", "Set\nClock...", "Set the board's real-time clock and time zone.", I::SetClock, true, false},
    {ID_BUTTON_REBOOT, "Reboot", "Reboot", "Restart the board's firmware.", I::Reboot, true, false},
    {ID_BUTTON_HANG_DEVICE, "Hang", "Hang", "Make the board stop answering, to test its watchdog.", I::Hang, true, false},
    {ID_BUTTON_POWER_DOWN, "Power Down", "Power Down", "Switch the board off.", I::PowerDown, true, false},
    {ID_BUTTON_SET_LOW_POWER, "Low Power", "Low Power", "Put the board and all its channels into low-power mode.", I::LowPower, true, false},
    {ID_BUTTON_CLEAR_ERRORS, "Clear Errors", "Clear Errors", "Clear the error conditions the board reports.", I::ClearErrors, true, false},
    {ID_BUTTON_RESET_ALARMS, "Reset Alarms", "Reset Alarms", "Reset the latched alarms of the controller.", I::ResetAlarms, true, false},
    // setup
    {ID_BUTTON_CONFIGURE, "Device...", "Device...", "Edit the board's configuration.", I::Configure, false, false},
    {ID_BUTTON_HARDWARE_SETTINGS, "Hardware...", "Hardware...", "Edit the board's hardware settings.", I::Hardware, false, false},
    {ID_BUTTON_CHANNEL_SETTINGS, "Sensors...", "Sensors...", "Edit the gas range and alarms of the board's channels.", I::ChannelSettings, false, false},
    {ID_BUTTON_REINITIALIZE, "Reinitialize...", "Reinitialize...", "Reset the controller to its factory defaults.", I::Reinitialize, true, false},
    {ID_BUTTON_RESET_PASSWORD, "Reset Password...", "Reset\nPassword...", "Reset the controller's password to its factory default.", I::ResetPassword, true, false},
    {ID_COMBO_RELAYS_DEACT, "Relays Deact", "Relays Deact", "Modes in which the sensor card deactivates its relays.", I::Relays, true, false},
    // calibrate
    {ID_BUTTON_SENSOR_CALIBRATE, "Calibration...", "Calibration...", "Show and edit the stored calibration data of the channels.", I::Calibration, false, false},
    {ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, "Calibrate Channels...", "Calibrate\nChannels...", "Choose the channels that take part in calibration.", I::ChannelSelection, false, false},
    {ID_BUTTON_CALIBRATE_FRESH_AIR, "Fresh Air...", "Fresh Air...", "Adjust the zero of the selected channels in fresh air.", I::FreshAir, false, false},
    {ID_BUTTON_CALIBRATE_GAS, "Gas Adjust...", "Gas\nAdjust...", "Adjust the span of the selected channels with calibration gas.", I::GasAdjust, false, false},
    {ID_BUTTON_CALIBRATE_420_INPUT, "4-20 Input...", "4-20\nInput...", "Adjust the 4-20 mA inputs.", I::Input420, false, false},
    {ID_BUTTON_CALIBRATE_420_OUTPUT, "4-20 Output...", "4-20\nOutput...", "Adjust the 4-20 mA outputs.", I::Output420, false, false},
    // tests
    {ID_SET_LEDS, "LEDs...", "LEDs...", "Switch the board's LEDs by hand.", I::Leds, false, false},
    {ID_BUTTON_TEST_MCU_PINS, "MCU Pins...", "MCU Pins...", "Drive and read the microcontroller's pins.", I::McuPins, false, false},
    {ID_SET_RELAYS, "Relays...", "Relays...", "Switch the relays by hand.", I::Relays, false, false},
    {ID_BUTTON_TEST_PERIPHERALS, "Hardware Test...", "Hardware\nTest...", "Exercise the board's peripherals.", I::Peripherals, false, false},
    {ID_BUTTON_TEST_MEMORY, "Memory...", "Memory...", "Test the main board's memories.", I::Memory, false, false},
    {ID_BUTTON_TEST_CARD_SLOTS, "Card Slots...", "Card Slots...", "Test the main board's card slots.", I::CardSlots, false, false},
    {ID_BUTTON_CALIBRATE_TOUCH_SCREEN, "Touch Screen...", "Touch Screen...", "Calibrate the main board's touch screen.", I::TouchScreen, false, false},
    {ID_BUTTON_TEST_MODBUS, "Modbus...", "Modbus...", "Test the main board's Modbus ports.", I::Modbus, false, false},
    {ID_BUTTON_TEST_SDCARD, "SD Card...", "SD Card...", "Test the main board's SD card.", I::SdCard, false, false},
    {ID_BUTTON_TEST_USB_FLASH_DRIVE, "USB Drive...", "USB Drive...", "Test the main board's USB flash drive port.", I::UsbDrive, false, false},
    {ID_ETHERNET_TEST, "Ethernet...", "Ethernet...", "Test the main board's Ethernet port.", I::Ethernet, false, false},
    {ID_BUTTON_LEL_CURRENT, "LEL Current...", "LEL Current...", "Control the LEL sensor current of a sensor card.", I::LelCurrent, false, false},
    {ID_BUTTON_LCD_TEST_SCREEN, "Test Screen", "Test Screen", "Show or hide the LCD test screen of the main board.", I::TestScreen, false, true},
    {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, "Save Logs...", "Save Logs...", "Save the board's logs to a USB flash drive.", I::SaveLogs, false, false},
    {ID_VIEW_MODBUS_OUTPUT, "View Modbus Output", "Modbus\nOutput", "Watch the registers the controller offers over Modbus.", I::ModbusView, true, false},
    // firmware
    {ID_BUTTON_BOOTLOADER_START, "Start Boot Loader", "Start Boot\nLoader", "Switch the board to its boot loader for a firmware update.", I::BootLoaderStart, true, false},
    {ID_BUTTON_FIRMWARE_START, "Start Firmware", "Start\nFirmware", "Leave the boot loader and start the board's firmware.", I::FirmwareStart, true, false},
    {ID_BUTTON_FIRMWARE_DOWNLOAD, "Upgrade Firmware...", "Upgrade\nFirmware...", "Write a firmware file to the board.", I::FirmwareUpgrade, true, false},
    {ID_BUTTON_FIRMWARE_ERASE, "Erase Firmware...", "Erase\nFirmware...", "Erase the board's firmware.", I::FirmwareErase, true, false},
    {ID_BUTTON_FIRMWARE_READ, "Verify Firmware...", "Verify\nFirmware...", "Compare the board's firmware with a file.", I::FirmwareVerify, true, false},
    {ID_BUTTON_DFU_DEVICE_MAP, "Device Map...", "Device\nMap...", "Show the memories and sectors of the boot loader.", I::DeviceMap, true, false},
    {ID_BUTTON_SET_SERIAL_NUMBER, "Serial Number...", "Serial\nNumber...", "Write the PCB serial number.", I::SerialNumber, true, false},
    // view
    {ID_VIEW_DEVICE_STATUS, "Device Status", "Device Status", "Show or hide the status pane of the board.", I::StatusPane, true, true},
    {ID_VIEW_INPUTS_OUTPUTS, "Inputs and Outputs", "Inputs and Outputs", "Show or hide the inputs and outputs pane of the board.", I::InputsOutputsPane, true, true},
    {ID_VIEW_LOG, "Log", "Log", "Show or hide the log pane.", I::LogPane, true, true},
    {ID_VIEW_CAPTION_BAR, "Caption Bar", "Caption Bar", "Show or hide the bar with the device list.", I::CaptionBar, true, true},
    {ID_COMBO_SENSORS, "Sensors", "Sensors", "Which group of sensors the sensors pane shows.", I::ChannelSettings, true, false},
    {ID_BUTTON_WINDOW_RESET_LAYOUT, "Reset Layout", "Reset\nLayout", "Put the panes of this board kind back in their default places.", I::ResetLayout, true, false},
    {ID_WINDOW_MANAGER, "Windows...", "Windows...", "Arrange and close the test documents.", I::WindowManager, false, false},
    {ID_VIEW_APPLOOK_SYSTEM, "System Style", "System", "Use the desktop's own look.", I::Look, true, true},
    {ID_VIEW_APPLOOK_VS_2008, "Light Style", "Light", "Use the light look.", I::Look, true, true},
    {ID_VIEW_APPLOOK_DARK, "Dark Style", "Dark", "Use the dark look.", I::Look, true, true},
};
// clang-format on

QString ToolTip(const CommandInfo& c)
{
    // Every & is removed from the menu text for the bold title, so "E&xit" becomes "Exit". A
    // doubled && would vanish entirely as well.
    QString title = QString::fromUtf8(c.text).remove('&');
    QString body = c.available ? QString::fromUtf8(c.description) : QString::fromUtf8(CCommandTable::kNotAvailable);
    // Title and body are HTML-escaped because they go inside markup that the tooltip shows as rich
    // text. The white-space:pre style keeps the title on one line.
    return QStringLiteral("<p style='white-space:pre'><b>%1</b></p><p>%2</p>").arg(title.toHtmlEscaped(), body.toHtmlEscaped());
}

} // namespace

// Each id in kCommands is meant to appear once. QHash::insert replaces the value of a key it
// already holds, so a repeated id would leave its first action out of the hash, while Info would
// still find the first row.
CCommandTable::CCommandTable(QObject* parent) : QObject(parent)
{
    for (const CommandInfo& c : kCommands) {
        // Each action has the table as its parent, so it is deleted together with the table.
        auto* action = new QAction(CIconFactory::Icon(c.icon), QString::fromUtf8(c.text), this);
        // The ribbon label can hold a "\n" that splits a large button's label over two lines,
        // which the menu text keeps on one.
        action->setIconText(QString::fromUtf8(c.label));
        // Storing the id as the action's data lets code that holds only the QAction find out which
        // command it is.
        action->setData(c.id);
        action->setToolTip(ToolTip(c));
        // The status tip follows the same rule as the tooltip body: the description, or
        // kNotAvailable when the command is unavailable.
        action->setStatusTip(c.available ? QString::fromUtf8(c.description) : QString::fromUtf8(kNotAvailable));
        action->setCheckable(c.checkable);
        // This is only the starting state. Rule-based enabling first applies when Update runs with
        // a snapshot.
        action->setEnabled(c.available);
        const int id = c.id;
        // Every action reports through the one Triggered signal. Because the table is the
        // connection's context, the forwarding ends when the table is destroyed.
        connect(action, &QAction::triggered, this, [this, id] { emit Triggered(id); });
        m_actions.insert(c.id, action);
    }
}

// This is a linear search over kCommands. It returns a pointer into the static list, valid for the
// whole run, or nullptr for an id the list lacks.
const CommandInfo* CCommandTable::Info(int id) const
{
    for (const CommandInfo& c : kCommands)
        if (c.id == id)
            return &c;
    return nullptr;
}

void CCommandTable::Update(const CommandState& state)
{
    for (const CommandInfo& c : kCommands) {
        // The value is never null here, because the constructor inserted an action for every id of
        // this same list.
        QAction* action = m_actions.value(c.id);
        // An unavailable command stays disabled whatever the rules say. For example, Configure on
        // an identified board gets false && true, so it stays disabled.
        action->setEnabled(c.available && CommandEnabled(c.id, state));
        // Only checkable rows consult CommandChecked. For example, Test Screen is checked while
        // the main status carries STATUS_FLAG_TEST_SCREEN.
        if (c.checkable)
            action->setChecked(CommandChecked(c.id, state));
    }
}
