/*
 * Builds the Modbus view's context from the poller, the data folder and the simulator, and
 * registers the command that shows the view as a modal dialog over it.
 */
#include "app/ModbusViewWiring.h"

#include "app/MainFrame.h"
#include "app/SimulatedController.h"
#include "links/HardwarePoller.h"
#include "modbus/gui/DlgModbusView.h"
#include "sim/modbus/ModbusSlave.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

void ShowModbusView(const CommandContext& c)
{
    // exec() blocks until the dialog closes, so this context serves that one viewing only.
    CDlgModbusView dialog(MakeModbusViewContext(c.poller, c.dataFolder, CMainFrame::Of(c).Context().simulator), c.window);
    dialog.exec();
}

} // namespace

MODBUS_VIEW_CONTEXT MakeModbusViewContext(CHardwarePoller* poller, const QString& dataFolder,
                                          const CSimulatedController* simulator)
{
    MODBUS_VIEW_CONTEXT context;
    context.device = poller ? &poller->Device() : nullptr;
    context.settingsPath = (dataFolder + QStringLiteral("QelOlvane.ini")).toStdString();
    DeviceListEntry simulated;
    // Without a simulator or its RTU slave, `simulated` stays empty and the port list is the
    // poller's alone.
    if (simulator && simulator->ModbusRtuSlave()) {
        simulated = simulator->ModbusRtuEntry();
        context.simulatedRtuPort = simulated.node;
        context.simulatedTcpHost = "127.0.0.1";
        context.simulatedTcpPort = simulator->ModbusTcpSlave()->TcpPort();
    }
    // The pointer and entry are captured by value, so each call reads the poller's port list as it
    // is then.
    context.ports = [poller, simulated] {
        std::vector<DeviceListEntry> ports = poller ? poller->Lists().com : std::vector<DeviceListEntry>{};
        if (!simulated.node.empty())
            ports.push_back(simulated);
        return ports;
    };
    return context;
}

void RegisterModbusViewCommands(CCommandTable& table)
{
    table.Add({ID_VIEW_MODBUS_OUTPUT, "View Modbus Output", "Modbus\nOutput", "Watch the registers the controller offers over Modbus.",
               IconId::ModbusView, WhenIdentified, nullptr, ShowModbusView});
}
