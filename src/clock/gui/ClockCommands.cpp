/*
 * Registers the "Set Clock..." command, which opens the clock dialog modally for the current
 * device, with the context's data folder and window.
 */
#include "clock/gui/ClockCommands.h"

#include "clock/gui/DlgSetDateTime.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

void SetClock(const CommandContext& c)
{
    CDlgSetDateTime dialog(c.Device(), c.dataFolder, c.window);
    dialog.exec();
}

} // namespace

void RegisterClockCommands(CCommandTable& table)
{
    table.Add({ID_BUTTON_SET_DATE_TIME, "Set Clock...", "Set\nClock...", "Set the board's real-time clock and time zone.",
               IconId::SetClock, WhenIdentified, nullptr, SetClock});
}
