#include "hwtest/gui/HwTestCommands.h"

#include "hwtest/MainTestCommand.h"
#include "hwtest/gui/DlgSetLeds.h"
#include "hwtest/gui/DlgTestLelCurrentControl.h"
#include "hwtest/gui/TestDialogRunner.h"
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

// The LCD's normal screen and its test screen share the box of the normal screen.
constexpr LcdBox kScreenBox{10, 10, 20, 20};

bool TestScreenShown(const CommandState& s) { return (s.mainStatusFlags & STATUS_FLAG_TEST_SCREEN) != 0; }

// Shows the test screen when the board reports it hidden, the normal screen when shown.
void ToggleTestScreen(const CommandContext& c)
{
    const bool shown = (c.Device().Read(&DeviceImage::mainStatus).m_statusFlags & STATUS_FLAG_TEST_SCREEN) != 0;
    c.Device().Write(CMD_MAIN_TEST, LcdScreenRequest(kScreenBox, shown ? LcdScreen::Normal : LcdScreen::Test));
}

} // namespace

void RegisterHwTestCommands(CCommandTable& table)
{
    table.Add({ID_SET_LEDS, "LEDs...", "LEDs...", "Switch the board's LEDs by hand.", IconId::Leds, WhenIdentified, nullptr,
               SetLeds});
    table.Add({ID_BUTTON_LCD_TEST_SCREEN, "Test Screen", "Test Screen", "Show or hide the LCD test screen of the main board.",
               IconId::TestScreen, WhenServiceOnMainWithoutTest, TestScreenShown, ToggleTestScreen});
    table.Add({ID_BUTTON_LEL_CURRENT, "LEL Current...", "LEL Current...", "Control the LEL sensor current of a sensor card.",
               IconId::LelCurrent, WhenServiceOnSensor, nullptr, LelCurrent});
}
