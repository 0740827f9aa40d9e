#include "hwtest/gui/HwTestCommands.h"

#include "hwtest/gui/DlgSetLeds.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "protocol/CommandSet.h"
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

} // namespace

void RegisterHwTestCommands(CCommandTable& table)
{
    table.Add({ID_SET_LEDS, "LEDs...", "LEDs...", "Switch the board's LEDs by hand.", IconId::Leds, WhenIdentified, nullptr,
               SetLeds});
}
