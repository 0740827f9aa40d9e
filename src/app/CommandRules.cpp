/*
 * Decides for each command id whether it is enabled and whether it shows a check mark, from a
 * CommandState snapshot alone. CommandEnabled groups ids by the conditions they share:
 * identification, service access, board layout, the running test, status flags and the poller's
 * connection mode. Any id it does not list is enabled. CommandChecked covers the pane toggles, the
 * caption bar, the LCD test screen and the range of look ids, and every other id is unchecked.
 */
#include "app/CommandRules.h"

#include "links/HardwarePoller.h"
#include "protocol/Records.h"
#include "widgets/CommandId.h"

namespace {

bool BootLoaderInContact(const CommandState& s)
{
    // DFU mode counts as contact at once. Serial boot-loader mode counts only once its link is
    // communicating.
    return s.mode == MODE_DFU || (s.mode == MODE_SERIAL_BOOTLOADER && s.serialBootState == LINK_COMMUNICATING);
}

bool MainBoard(const CommandState& s) { return s.layout == DEVICE_TYPE_MAIN; }
bool SensorCard(const CommandState& s) { return s.layout == DEVICE_TYPE_SENSOR; }

} // namespace

bool CommandEnabled(int id, const CommandState& s)
{
    switch (id) {
    case ID_BUTTON_CONFIGURE:
    case ID_BUTTON_HARDWARE_SETTINGS:
    case ID_BUTTON_SET_DATE_TIME:
    case ID_BUTTON_DEVICE_INFO:
    case ID_BUTTON_HANG_DEVICE:
    case ID_BUTTON_REBOOT:
    case ID_BUTTON_POWER_DOWN:
    case ID_SET_LEDS:
    case ID_BUTTON_TEST_MCU_PINS:
    case ID_VIEW_MODBUS_OUTPUT:
        return s.identified;
    case ID_BUTTON_CLEAR_ERRORS:
        return s.identified && s.errorFlags != 0;
    case ID_BUTTON_RESET_ALARMS:
        return s.identified && s.layout != DEVICE_TYPE_RELAY && s.layout != DEVICE_TYPE_SENSOR;
    case ID_BUTTON_SET_LOW_POWER:
        return s.serviceAccess;
    case ID_BUTTON_TEST_PERIPHERALS:
    case ID_BUTTON_CHANNEL_SETTINGS:
    case ID_BUTTON_SENSOR_CALIBRATE:
    case ID_BUTTON_CALIBRATE_CHANNEL_SELECTION:
    case ID_BUTTON_CALIBRATE_FRESH_AIR:
    case ID_BUTTON_CALIBRATE_GAS:
    case ID_BUTTON_CALIBRATE_420_INPUT:
    case ID_BUTTON_CALIBRATE_420_OUTPUT:
        // Channel and calibration commands need service access on a main board or a sensor card.
        // Relay cards, and layouts that are not known, are excluded.
        return s.serviceAccess && (MainBoard(s) || SensorCard(s));
    case ID_BUTTON_TEST_MEMORY:
    case ID_BUTTON_REINITIALIZE:
    case ID_ETHERNET_TEST:
    case ID_BUTTON_RESET_PASSWORD:
        return s.serviceAccess && MainBoard(s);
    case ID_BUTTON_LEL_CURRENT:
    case ID_COMBO_RELAYS_DEACT:
        return s.serviceAccess && SensorCard(s);
    case ID_SET_RELAYS:
        // A command that starts a particular test stays enabled while no test runs (testState 0)
        // or while its own test is the one running. For example, Relays is enabled at testState 4
        // and disabled at 6, when the card-slot test runs.
        return s.serviceAccess && (MainBoard(s) || s.layout == DEVICE_TYPE_RELAY) &&
               (s.testState == 0 || s.testState == 4);
    case ID_BUTTON_TEST_CARD_SLOTS:
        return s.serviceAccess && MainBoard(s) && (s.testState == 0 || s.testState == 6);
    case ID_BUTTON_TEST_MODBUS:
        return s.serviceAccess && MainBoard(s) && (s.testState == 0 || s.testState == 8);
    case ID_BUTTON_TEST_SDCARD:
        return s.serviceAccess && MainBoard(s) && (s.testState == 0 || s.testState == 9);
    case ID_BUTTON_TEST_USB_FLASH_DRIVE:
        return s.serviceAccess && MainBoard(s) && (s.testState == 0 || s.testState == 10);
    case ID_BUTTON_CALIBRATE_TOUCH_SCREEN:
    case ID_BUTTON_LCD_TEST_SCREEN:
        // These two need no test to be running at all, not even their own.
        return s.serviceAccess && MainBoard(s) && s.testState == 0;
    case ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE:
        // Save Logs follows the main board's own status: it is enabled only while the board sets
        // STATUS_FLAG_SAVE_LOGS.
        return s.serviceAccess && MainBoard(s) && (s.mainStatusFlags & STATUS_FLAG_SAVE_LOGS) != 0;
    case ID_BUTTON_FIRMWARE_DOWNLOAD:
    case ID_BUTTON_FIRMWARE_ERASE:
    case ID_BUTTON_FIRMWARE_READ:
        return BootLoaderInContact(s);
    case ID_BUTTON_DFU_DEVICE_MAP:
    case ID_BUTTON_SET_SERIAL_NUMBER:
        return s.mode == MODE_DFU;
    case ID_BUTTON_BOOTLOADER_START:
        // Starting the boot loader needs running firmware over serial or HID. Starting the
        // firmware needs one of the two boot-loader modes.
        return s.mode == MODE_SERIAL_DEVICE || s.mode == MODE_HID_DEVICE;
    case ID_BUTTON_FIRMWARE_START:
        return s.mode == MODE_SERIAL_BOOTLOADER || s.mode == MODE_DFU;
    default:
        // Unlisted ids, such as the file and view commands, are enabled here. A caller may still
        // combine this with its own availability flag.
        return true;
    }
}

bool CommandChecked(int id, const CommandState& s)
{
    switch (id) {
    case ID_BUTTON_LCD_TEST_SCREEN:
        return (s.mainStatusFlags & STATUS_FLAG_TEST_SCREEN) != 0;
    case ID_VIEW_DEVICE_STATUS:
        return s.statusPaneVisible;
    case ID_VIEW_INPUTS_OUTPUTS:
        return s.inputsOutputsPaneVisible;
    case ID_VIEW_LOG:
        return s.logPaneVisible;
    case ID_VIEW_CAPTION_BAR:
        return s.captionBarVisible;
    default:
        // The look ids form one range, and only the id equal to applicationLook is checked. For
        // example, applicationLook set to ID_VIEW_APPLOOK_DARK checks Dark and unchecks System and
        // Light.
        if (id >= ID_VIEW_APPLOOK_FIRST && id <= ID_VIEW_APPLOOK_LAST)
            return s.applicationLook == id;
        return false;
    }
}
