#include "modbus/ModbusViewContext.h"

#include "app/SimulatedController.h"
#include "links/HardwarePoller.h"
#include "modbus/ModbusSettings.h"
#include "sim/modbus/ModbusSlave.h"

MODBUS_VIEW_CONTEXT MakeModbusViewContext(CHardwarePoller* poller, const QString& dataFolder,
                                          const CSimulatedController* simulator)
{
    MODBUS_VIEW_CONTEXT context;
    context.device = poller ? &poller->Device() : nullptr;
    context.settingsPath = (dataFolder + QStringLiteral("QelOlvane.ini")).toStdString();
    DeviceListEntry simulated;
    if (simulator && simulator->ModbusRtuSlave()) {
        simulated = simulator->ModbusRtuEntry();
        context.simulatedRtuPort = simulated.node;
        context.simulatedTcpHost = "127.0.0.1";
        context.simulatedTcpPort = simulator->ModbusTcpSlave()->TcpPort();
    }
    context.ports = [poller, simulated] {
        std::vector<DeviceListEntry> ports = poller ? poller->Lists().com : std::vector<DeviceListEntry>{};
        if (!simulated.node.empty())
            ports.push_back(simulated);
        return ports;
    };
    return context;
}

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
