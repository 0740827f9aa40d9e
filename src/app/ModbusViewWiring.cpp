#include "app/ModbusViewWiring.h"

#include "app/SimulatedController.h"
#include "links/HardwarePoller.h"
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
