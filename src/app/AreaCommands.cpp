/*
 * Fills one command table with the ribbon commands of every area by calling each area's
 * Register...Commands function once, in a fixed order.
 */
#include "app/AreaCommands.h"

#include "app/BoardCommands.h"
#include "app/FrameCommands.h"
#include "app/ModbusViewWiring.h"
#include "app/PendingCommands.h"
#include "calibration/gui/CalibrationCommands.h"
#include "clock/gui/ClockCommands.h"
#include "config/gui/BoardConfigurationCommands.h"
#include "config/gui/ChannelCommands.h"
#include "firmware/gui/FirmwareCommands.h"
#include "hwtest/gui/CycleTestCommands.h"
#include "hwtest/gui/BoardTestCommands.h"
#include "hwtest/gui/HwTestCommands.h"
#include "hwtest/gui/PeripheralTestCommands.h"
#include "panes/gui/PanesCommands.h"

// The calls run in this order every time. Whether a later Add for an id that is already present
// replaces the earlier row or keeps it is left to CCommandTable::Add.
void RegisterAreaCommands(CCommandTable& table)
{
    RegisterFrameCommands(table);
    RegisterBoardCommands(table);
    RegisterPanesCommands(table);
    RegisterClockCommands(table);
    RegisterBoardConfigurationCommands(table);
    RegisterChannelCommands(table);
    RegisterModbusViewCommands(table);
    RegisterFirmwareCommands(table);
    RegisterCalibrationCommands(table);
    RegisterCycleTestCommands(table);
    RegisterHwTestCommands(table);
    RegisterBoardTestCommands(table);
    RegisterPeripheralTestCommands(table);
    RegisterPendingCommands(table);
}
