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
        {ID_WINDOW_MANAGER, "Windows...", "Windows...", "Arrange and close the test documents.", I::WindowManager},
        // setup
        // calibrate
        // tests
        {ID_BUTTON_TEST_MCU_PINS, "MCU Pins...", "MCU Pins...", "Drive and read the microcontroller's pins.", I::McuPins, WhenIdentified},
        {ID_SET_RELAYS, "Relays...", "Relays...", "Switch the relays by hand.", I::Relays, WhenRelaysSwitchable},
        {ID_BUTTON_TEST_PERIPHERALS, "Hardware Test...", "Hardware\nTest...", "Exercise the board's peripherals.", I::Peripherals, WhenServiceOnMainOrSensor},
        {ID_BUTTON_TEST_SDCARD, "SD Card...", "SD Card...", "Test the main board's SD card.", I::SdCard, WhenServiceOnMainInTest<9>},
        {ID_BUTTON_TEST_USB_FLASH_DRIVE, "USB Drive...", "USB Drive...", "Test the main board's USB flash drive port.", I::UsbDrive, WhenServiceOnMainInTest<10>},
        {ID_BUTTON_LEL_CURRENT, "LEL Current...", "LEL Current...", "Control the LEL sensor current of a sensor card.", I::LelCurrent, WhenServiceOnSensor},
        {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, "Save Logs...", "Save Logs...", "Save the board's logs to a USB flash drive.", I::SaveLogs, WhenLogsSavable},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
