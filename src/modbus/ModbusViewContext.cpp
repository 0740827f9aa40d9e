/*
 * Picks the port the Modbus view opens. Without a simulated slave it returns the stored port
 * unchanged, even when empty; with one, it keeps the stored port only while a listed entry matches
 * it by node or stable name, and otherwise uses the simulated port.
 */
#include "modbus/ModbusViewContext.h"

#include "modbus/ModbusSettings.h"

std::string ModbusChosenPort(const MODBUS_VIEW_CONTEXT& context, const std::string& stored)
{
    if (context.simulatedRtuPort.empty())
        return stored;
    if (!stored.empty() && context.ports)
        for (const DeviceListEntry& entry : context.ports())
            if (entry.node == stored || ModbusStablePortName(entry.node) == stored)
                return stored;
    return context.simulatedRtuPort;
}
