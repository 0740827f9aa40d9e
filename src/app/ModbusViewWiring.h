#pragma once
// The Modbus view wired into the program: the poller's board and port list, the settings file,
// and olvane --simulate's Modbus slave standing in for the board's.
#include <QString>

#include "modbus/ModbusViewContext.h"

class CCommandTable;
class CHardwarePoller;
class CSimulatedController;

// The context of the main frame: the poller's board and port list, the settings file in
// `dataFolder` (with its trailing separator), and the simulator's slave when there is one.
MODBUS_VIEW_CONTEXT MakeModbusViewContext(CHardwarePoller* poller, const QString& dataFolder,
                                          const CSimulatedController* simulator);

// "View Modbus Output": the Modbus view over the context of the frame it runs in.
void RegisterModbusViewCommands(CCommandTable& table);
