#include "app/PendingCommands.h"

#include "protocol/Records.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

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
        {ID_BUTTON_CALIBRATE_TOUCH_SCREEN, "Touch Screen...", "Touch Screen...", "Calibrate the main board's touch screen.", I::TouchScreen, WhenServiceOnMainWithoutTest},
        {ID_BUTTON_TEST_SDCARD, "SD Card...", "SD Card...", "Test the main board's SD card.", I::SdCard, WhenServiceOnMainInTest<9>},
        {ID_BUTTON_TEST_USB_FLASH_DRIVE, "USB Drive...", "USB Drive...", "Test the main board's USB flash drive port.", I::UsbDrive, WhenServiceOnMainInTest<10>},
        {ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, "Save Logs...", "Save Logs...", "Save the board's logs to a USB flash drive.", I::SaveLogs, WhenLogsSavable},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
