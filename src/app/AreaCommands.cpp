#include "app/AreaCommands.h"

#include "app/BoardCommands.h"
#include "app/FrameCommands.h"
#include "app/ModbusViewWiring.h"
#include "app/PendingCommands.h"
#include "clock/gui/ClockCommands.h"
#include "firmware/gui/FirmwareCommands.h"
#include "hwtest/gui/BoardTestCommands.h"
#include "hwtest/gui/HwTestCommands.h"
#include "panes/gui/PanesCommands.h"

void RegisterAreaCommands(CCommandTable& table)
{
    RegisterFrameCommands(table);
    RegisterBoardCommands(table);
    RegisterPanesCommands(table);
    RegisterClockCommands(table);
    RegisterModbusViewCommands(table);
    RegisterFirmwareCommands(table);
    RegisterHwTestCommands(table);
    RegisterBoardTestCommands(table);
    RegisterPendingCommands(table);
}
