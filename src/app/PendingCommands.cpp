#include "app/PendingCommands.h"

#include "protocol/Records.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

// Relays are switched by hand on a relay card or a main board, also while the relay test runs.
bool WhenRelaysSwitchable(const CommandState& s)
{
    return s.serviceAccess && (s.layout == DEVICE_TYPE_MAIN || s.layout == DEVICE_TYPE_RELAY) &&
           (s.testState == 0 || s.testState == 4);
}

bool WhenLogsSavable(const CommandState& s)
{
    return WhenServiceOnMain(s) && (s.mainStatusFlags & STATUS_FLAG_SAVE_LOGS) != 0;
}

} // namespace

void RegisterPendingCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        // cycle tests
        {ID_FILE_NEW_MAIN_TEST, "New Main PCB Test", "Main PCB Test", "Start a cycle test document for a main board.", I::NewTest},
        {ID_FILE_NEW_RELAY_TEST, "New Relay PCB Test", "Relay PCB Test", "Start a cycle test document for a relay card.", I::NewTest},
        {ID_FILE_NEW_SENSOR_TEST, "New Sensor PCB Test", "Sensor PCB Test", "Start a cycle test document for a sensor card.", I::NewTest},
        {ID_FILE_NEW, "&New", "New", "Start a cycle test document for the board kind last used.", I::NewTest},
        {ID_FILE_OPEN, "&Open...", "Open...", "Open a saved cycle test document.", I::Open},
        {ID_WINDOW_MANAGER, "Windows...", "Windows...", "Arrange and close the test documents.", I::WindowManager},
        // setup
        {ID_BUTTON_CONFIGURE, "Device...", "Device...", "Edit the board's configuration.", I::Configure, WhenIdentified},
        {ID_BUTTON_HARDWARE_SETTINGS, "Hardware...", "Hardware...", "Edit the board's hardware settings.", I::Hardware, WhenIdentified},
        {ID_BUTTON_CHANNEL_SETTINGS, "Sensors...", "Sensors...", "Edit the gas range and alarms of the board's channels.", I::ChannelSettings, WhenServiceOnMainOrSensor},
        // calibrate
        {ID_BUTTON_SENSOR_CALIBRATE, "Calibration...", "Calibration...", "Show and edit the stored calibration data of the channels.", I::Calibration, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, "Calibrate Channels...", "Calibrate\nChannels...", "Choose the channels that take part in calibration.", I::ChannelSelection, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_FRESH_AIR, "Fresh Air...", "Fresh Air...", "Adjust the zero of the selected channels in fresh air.", I::FreshAir, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_GAS, "Gas Adjust...", "Gas\nAdjust...", "Adjust the span of the selected channels with calibration gas.", I::GasAdjust, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_420_INPUT, "4-20 Input...", "4-20\nInput...", "Adjust the 4-20 mA inputs.", I::Input420, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_420_OUTPUT, "4-20 Output...", "4-20\nOutput...", "Adjust the 4-20 mA outputs.", I::Output420, WhenServiceOnMainOrSensor},
        // tests
        {ID_BUTTON_TEST_MCU_PINS, "MCU Pins...", "MCU Pins...", "Drive and read the microcontroller's pins.", I::McuPins, WhenIdentified},
        {ID_SET_RELAYS, "Relays...", "Relays...", "Switch the relays by hand.", I::Relays, WhenRelaysSwitchable},
        {ID_BUTTON_TEST_PERIPHERALS, "Hardware Test...", "Hardware\nTest...", "Exercise the board's peripherals.", I::Peripherals, WhenServiceOnMainOrSensor},
        {ID_BUTTON_CALIBRATE_TOUCH_SCREEN, "Touch Screen...", "Touch Screen...", "Calibrate the main board's touch screen.", I::TouchScreen, WhenServiceOnMainWithoutTest},
        {ID_BUTTON_TEST_SDCARD, "SD Card...", "SD Card...", "Test the main board's SD card.", I::SdCard, WhenServiceOnMainInTest<9>},
        {ID_BUTTON_TEST_USB_FLASH_DRIVE, "USB Drive...", "USB Drive...", "Test the main board's USB flash drive port.", I::UsbDrive, WhenServiceOnMainInTest<10>},
        {ID_BUTTON_LEL_CURRENT, "LEL Current...", "LEL Current...", "Control the LEL sensor current of a sensor card.", I::LelCurrent, WhenServiceOnSensor},
        {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, "Save Logs...", "Save Logs...", "Save the board's logs to a USB flash drive.", I::SaveLogs, WhenLogsSavable},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
