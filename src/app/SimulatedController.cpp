/*
 * Owns the simulated boards and starts them in a fixed chain: the main, relay and sensor boards,
 * then the Modbus slave over the main board, then the relay and sensor boot loaders. Each step
 * runs only if the one before it succeeded, and a failure stops everything already started.
 * Entries lists what is running. The discovery handed to the poller is remembered, so
 * PlugDfuBootLoader can refresh its list. TransportFactory opens the main board's node in process
 * and passes every other node to the real HID transport.
 */
#include "app/SimulatedController.h"

#include "links/FixedDeviceList.h"
#include "sim/BoardContent.h"
#include "sim/SimulatedBoard.h"
#include "sim/modbus/MainBoardModbusSource.h"
#include "sim/modbus/ModbusSlave.h"
#include "sim/bootloader/SimulatedBootLoader.h"
#include "sim/dfu/SimDfuDevice.h"

namespace {

std::string KernelName(const std::string& node)
{
    const std::string prefix = "/dev/";
    // rfind at position 0 tests for the prefix. Example: "/dev/pts/3" gives "pts/3"; a node
    // without the prefix comes back unchanged.
    return node.rfind(prefix, 0) == 0 ? node.substr(prefix.size()) : node;
}

} // namespace

CSimulatedController::CSimulatedController() : m_dfu(std::make_unique<CSimDfuDevice>()) {}

CSimulatedController::~CSimulatedController() { Stop(); }

bool CSimulatedController::Start(std::string& error)
{
    m_main = CSimulatedBoard::Start({.kind = BoardKind::Main}, error);
    if (m_main)
        m_relay = CSimulatedBoard::Start({.kind = BoardKind::Relay}, error);
    if (m_relay)
        m_sensor = CSimulatedBoard::Start({.kind = BoardKind::Sensor}, error);
    // A failed StartModbus leaves m_modbusRtu null, which halts the rest of the chain.
    if (m_sensor && !StartModbus())
        error = "the Modbus slave could not be started";
    // Only filled by the boot-loader starts; its value is not read here.
    std::string node;
    if (m_modbusRtu)
        m_relayBootLoader = StartSimulatedBootLoader(0x444, node, error);
    if (m_relayBootLoader)
        m_sensorBootLoader = StartSimulatedBootLoader(0x448, node, error);
    // Only the last step's pointer is checked, because any earlier failure leaves it null.
    if (!m_sensorBootLoader) {
        Stop();
        return false;
    }
    return true;
}

bool CSimulatedController::StartModbus()
{
    m_modbusSource = std::make_unique<CMainBoardModbusSource>(*m_main);
    // Both transports answer at the one slave address from the factory main configuration.
    const uint8_t address = FactoryMainConfiguration().m_slaveModBusID;
    m_modbusTcp = std::make_unique<CModbusSlave>(*m_modbusSource, address);
    m_modbusRtu = std::make_unique<CModbusSlave>(*m_modbusSource, address);
    if (m_modbusTcp->StartTcp() && m_modbusRtu->StartRtu())
        return true;
    // Clearing the RTU slave is what Start reads as failure; Stop clears the rest.
    m_modbusRtu.reset();
    return false;
}

void CSimulatedController::Stop()
{
    // The slaves read the main board: they end first.
    m_modbusRtu.reset();
    m_modbusTcp.reset();
    m_modbusSource.reset();
    // Boot loaders go before the boards.
    for (auto* loader : {&m_sensorBootLoader, &m_relayBootLoader})
        loader->reset();
    // Boards stop in reverse start order, each stopped before it is destroyed.
    for (auto* board : {&m_sensor, &m_relay, &m_main})
        if (*board) {
            (*board)->Stop();
            board->reset();
        }
}

CSimulatedBoard* CSimulatedController::Board(BoardKind kind) const
{
    switch (kind) {
    case BoardKind::Main: return m_main.get();
    case BoardKind::Relay: return m_relay.get();
    case BoardKind::Sensor: return m_sensor.get();
    }
    // Reached only for a value outside the enumeration.
    return nullptr;
}

DeviceLists CSimulatedController::Entries() const
{
    DeviceLists lists;
    // Only running parts are listed, so a partly started controller offers only those.
    if (m_main)
        lists.hid.push_back({"Simulated main board", kMainBoardNode, kMainBoardVendorId, kMainBoardProductId});
    if (m_relay)
        lists.com.push_back({"Simulated relay card (" + KernelName(m_relay->DevicePath()) + ")", m_relay->DevicePath()});
    if (m_sensor)
        lists.com.push_back({"Simulated sensor card (" + KernelName(m_sensor->DevicePath()) + ")", m_sensor->DevicePath()});
    if (m_relayBootLoader)
        lists.com.push_back({"Boot loader of the simulated relay card (" + KernelName(m_relayBootLoader->DevicePath()) + ")",
                             m_relayBootLoader->DevicePath()});
    if (m_sensorBootLoader)
        lists.com.push_back({"Boot loader of the simulated sensor card (" + KernelName(m_sensorBootLoader->DevicePath()) + ")",
                             m_sensorBootLoader->DevicePath()});
    if (m_dfuPlugged)
        lists.dfu.push_back({"Boot loader of the simulated main board", kDfuNode});
    return lists;
}

DeviceListEntry CSimulatedController::ModbusRtuEntry() const
{
    // With no RTU slave, the entry is empty.
    if (!m_modbusRtu)
        return {};
    return {"Simulated Modbus slave (" + KernelName(m_modbusRtu->RtuPath()) + ")", m_modbusRtu->RtuPath()};
}

std::unique_ptr<IDeviceEnumerator> CSimulatedController::CreateDiscovery() const
{
    auto discovery = std::make_unique<CFixedDeviceList>(Entries());
    // mutable lets this const method record the list. Each call replaces the recorded one.
    m_discovery = discovery.get();
    return discovery;
}

void CSimulatedController::PlugDfuBootLoader(bool plugged)
{
    // Before any discovery exists, only the flag changes, and the next CreateDiscovery reads it.
    m_dfuPlugged = plugged;
    if (m_discovery)
        m_discovery->Set(Entries());
}

CSimulatedBootLoader* CSimulatedController::CardBootLoader(BoardKind kind) const
{
    switch (kind) {
    case BoardKind::Relay: return m_relayBootLoader.get();
    case BoardKind::Sensor: return m_sensorBootLoader.get();
    // The main board has no card boot loader; its boot loader is the DFU device.
    default: return nullptr;
    }
}

HidTransportFactory CSimulatedController::TransportFactory()
{
    // The lambda captures this, so the controller must outlive the factory and every call to it.
    return [this](const std::string& node) -> std::unique_ptr<IHidTransport> {
        if (node == kMainBoardNode)
            return m_main ? m_main->CreateHidTransport() : nullptr;
        return OpenHidTransport(node);
    };
}
