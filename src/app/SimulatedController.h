#pragma once
// The simulated controller inside the program (olvane --simulate): a main board reached as HID
// reports in this process, a relay card and a sensor card on pseudo-terminals, offered in the
// device list like real boards. The main board's Modbus slave port is served on loopback TCP
// and on a pseudo-terminal (RTU) from the same board's channels.
#include <memory>
#include <string>
#include <vector>

#include "links/DeviceDiscovery.h"
#include "links/HardwarePoller.h"
#include "sim/BoardKind.h"

class CMainBoardModbusSource;
class CModbusSlave;
class CFixedDeviceList;
class CSimDfuDevice;
class CSimulatedBoard;
class CSimulatedBootLoader;

class CSimulatedController {
public:
    static constexpr const char* kMainBoardNode = "sim:main";
    static constexpr const char* kDfuNode = "sim:dfu";

    CSimulatedController();
    ~CSimulatedController();
    CSimulatedController(const CSimulatedController&) = delete;
    CSimulatedController& operator=(const CSimulatedController&) = delete;

    // Starts the three boards; false with `error` set when one cannot be started.
    bool Start(std::string& error);
    void Stop();

    CSimulatedBoard* Board(BoardKind kind) const;
    // The main board's Modbus slave: on 127.0.0.1 (TCP) and on a pseudo-terminal (RTU).
    CModbusSlave* ModbusTcpSlave() const { return m_modbusTcp.get(); }
    CModbusSlave* ModbusRtuSlave() const { return m_modbusRtu.get(); }
    CMainBoardModbusSource* ModbusSource() const { return m_modbusSource.get(); }
    // "Simulated Modbus slave (pts/N)": offered to the Modbus view only, never to the poller.
    DeviceListEntry ModbusRtuEntry() const;
    // The device list entries of the boards: "Simulated main board" on HID,
    // "Simulated relay card (pts/N)" and "Simulated sensor card (pts/N)" on COM.
    DeviceLists Entries() const;
    // Discovery for the poller: the simulated boards.
    std::unique_ptr<IDeviceEnumerator> CreateDiscovery() const;
    // HID transports for the poller: the simulated main board, else the real device node.
    HidTransportFactory TransportFactory();

    // The main board's DFU boot loader, as the board shows it after a start with BOOT0 held.
    CSimDfuDevice& DfuDevice() const { return *m_dfu; }
    // Offers the DFU boot loader in the device list ("Boot loader of the simulated main board")
    // or takes it away again, as plugging it in and out would.
    void PlugDfuBootLoader(bool plugged);
    // The cards' ROM boot loaders, each on a port of its own ("Boot loader of the simulated
    // relay card (pts/N)"), served by the serial boot loader after "Start Boot Loader". No boot
    // loader's name begins with a board's.
    CSimulatedBootLoader* CardBootLoader(BoardKind kind) const;

private:
    bool StartModbus();

    std::unique_ptr<CSimulatedBoard> m_main;
    std::unique_ptr<CSimulatedBoard> m_relay;
    std::unique_ptr<CSimulatedBoard> m_sensor;
    std::unique_ptr<CMainBoardModbusSource> m_modbusSource;
    std::unique_ptr<CModbusSlave> m_modbusTcp;
    std::unique_ptr<CModbusSlave> m_modbusRtu;
    std::unique_ptr<CSimDfuDevice> m_dfu;
    bool m_dfuPlugged = false;
    std::unique_ptr<CSimulatedBootLoader> m_relayBootLoader;
    std::unique_ptr<CSimulatedBootLoader> m_sensorBootLoader;
    mutable CFixedDeviceList* m_discovery = nullptr; // owned by the poller, which outlives no board
};
