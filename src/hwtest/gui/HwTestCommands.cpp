#include "hwtest/gui/HwTestCommands.h"

#include "hwtest/MainTestCommand.h"
#include "hwtest/McuPinTest.h"
#include "hwtest/gui/DlgSetLeds.h"
#include "hwtest/gui/DlgTestLelCurrentControl.h"
#include "hwtest/gui/DlgSetRelays.h"
#include "hwtest/gui/DlgTestMcuPins.h"
#include "hwtest/gui/DlgTestSystemRelays.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "hwtest/gui/WizardCalibrateTouchscreen.h"
#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

void SetLeds(const CommandContext& c)
{
    RunTestModeDialog(c, TEST_MODE_LEDS, [&](CTestModeSession& session) {
        return std::make_unique<CDlgSetLeds>(session, c.ask, c.window);
    });
}

// No test mode: the card's loop runs as it does in service.
void LelCurrent(const CommandContext& c)
{
    CDlgTestLelCurrentControl dialog(c.Device(), c.ask, c.window);
    dialog.exec();
}

// Relays are switched by hand on a relay card or a main board, also while the relay test runs.
bool WhenRelaysSwitchable(const CommandState& s)
{
    return s.serviceAccess && (s.layout == DEVICE_TYPE_MAIN || s.layout == DEVICE_TYPE_RELAY) &&
           (s.testState == 0 || s.testState == 4);
}

// A main board switches its system and main relays, a relay card its eight.
void SetRelays(const CommandContext& c)
{
    switch (c.Device().DeviceType()) {
    case DEVICE_TYPE_MAIN:
        RunTestModeDialog(c, TEST_MODE_RELAYS, [&](CTestModeSession& session) {
            return std::make_unique<CDlgTestSystemRelays>(session, c.ask, c.window);
        });
        break;
    case DEVICE_TYPE_RELAY:
        RunTestModeDialog(c, TEST_MODE_RELAYS, [&](CTestModeSession& session) {
            return std::make_unique<CDlgSetRelays>(session, c.ask, c.window);
        });
        break;
    default: break; // a sensor card has no relays to switch by hand
    }
}

void TestMcuPins(const CommandContext& c)
{
    // A board without a pin table (a wireless card) is not put into a test it has no dialog for.
    if (McuPinCheckBoxes(c.Device().DeviceType()).empty())
        return;
    RunTestModeDialog(c, TEST_MODE_MCU_PINS, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestMcuPins>(session, c.ask, c.window);
    });
}

bool TestScreenShown(const CommandState& s) { return (s.mainStatusFlags & STATUS_FLAG_TEST_SCREEN) != 0; }

// Shows the test screen when the board reports it hidden, the normal screen when shown.
void ToggleTestScreen(const CommandContext& c)
{
    const bool shown = (c.Device().Read(&DeviceImage::mainStatus).m_statusFlags & STATUS_FLAG_TEST_SCREEN) != 0;
    c.Device().Write(CMD_MAIN_TEST, LcdScreenRequest(kNormalScreenBox, shown ? LcdScreen::Normal : LcdScreen::Test));
}

} // namespace

void RegisterHwTestCommands(CCommandTable& table)
{
    table.Add({ID_SET_LEDS, "LEDs...", "LEDs...", "Switch the board's LEDs by hand.", IconId::Leds, WhenIdentified, nullptr,
               SetLeds});
    table.Add({ID_BUTTON_TEST_MCU_PINS, "MCU Pins...", "MCU Pins...", "Drive and read the microcontroller's pins.",
               IconId::McuPins, WhenIdentified, nullptr, TestMcuPins});
    table.Add({ID_SET_RELAYS, "Relays...", "Relays...", "Switch the relays by hand.", IconId::Relays,
               WhenRelaysSwitchable, nullptr, SetRelays});
    table.Add({ID_BUTTON_LCD_TEST_SCREEN, "Test Screen", "Test Screen", "Show or hide the LCD test screen of the main board.",
               IconId::TestScreen, WhenServiceOnMainWithoutTest, TestScreenShown, ToggleTestScreen});
    table.Add({ID_BUTTON_LEL_CURRENT, "LEL Current...", "LEL Current...", "Control the LEL sensor current of a sensor card.",
               IconId::LelCurrent, WhenServiceOnSensor, nullptr, LelCurrent});
    table.Add({ID_BUTTON_CALIBRATE_TOUCH_SCREEN, "Touch Screen...", "Touch Screen...", "Calibrate the main board's touch screen.",
               IconId::TouchScreen, WhenServiceOnMainWithoutTest, nullptr, CalibrateTouchScreen});
}
