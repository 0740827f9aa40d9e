#include "hwtest/gui/HwTestCommands.h"

#include "hwtest/MainTestCommand.h"
#include "hwtest/gui/DlgSetLeds.h"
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
    table.Add({ID_BUTTON_LCD_TEST_SCREEN, "Test Screen", "Test Screen", "Show or hide the LCD test screen of the main board.",
               IconId::TestScreen, WhenServiceOnMainWithoutTest, TestScreenShown, ToggleTestScreen});
    table.Add({ID_BUTTON_CALIBRATE_TOUCH_SCREEN, "Touch Screen...", "Touch Screen...", "Calibrate the main board's touch screen.",
               IconId::TouchScreen, WhenServiceOnMainWithoutTest, nullptr, CalibrateTouchScreen});
}
