// The board's address for Modbus TCP comes fresh from its diagnostics, with a bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "modbus/ModbusMonitor.h"
#include "protocol/Device.h"
#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusSlave.h"

namespace {

using namespace std::chrono_literals;

// Stands in for the communication thread: answers the diagnostics read with `address`.
class CDiagnosticsResponder {
public:
    // The responder thread checks every 5 ms. Whenever the device has a diagnostics read pending,
    // it decodes a diagnostics response whose IP field holds the given four bytes and whose other
    // fields are zero.
    CDiagnosticsResponder(CDevice& device, std::array<uint8_t, 4> address) : m_device(device)
    {
        MAIN_DIAGNOSTICS diagnostics{};
        std::memcpy(diagnostics.m_ipAddress, address.data(), 4);
        // The diagnostics block is captured by value, so the thread owns its copy.
        m_thread = std::thread([this, diagnostics] {
            while (!m_stop) {
                if (m_device.IsPending(CMD_READ_MAIN_DIAGNOSTICS)) {
                    const auto* bytes = reinterpret_cast<const uint8_t*>(&diagnostics);
                    m_device.DecodeResponse(RSP_MAIN_DIAGNOSTICS, {bytes, sizeof diagnostics});
                }
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    // The tests declare the responder after the device, so the responder is destroyed first and
    // its thread is joined while the device reference is still valid.
    ~CDiagnosticsResponder()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    CDevice& m_device;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST(ModbusBoardAddress, FetchedFromFreshDiagnostics)
{
    CDevice device;
    CDiagnosticsResponder responder(device, {10, 0, 0, 42});
    // The four bytes 10, 0, 0, 42 are expected back as a dotted quad.
    EXPECT_EQ(FetchModbusBoardAddress(device, 2s), "10.0.0.42");
}

TEST(ModbusBoardAddress, WaitIsBoundedWhenNoLinkAnswers)
{
    CDevice device;
    // With no responder, the fetch gives up after about 50 ms and returns an empty string.
    EXPECT_EQ(FetchModbusBoardAddress(device, 50ms), "");

    CModbusMonitor monitor;
    MODBUS_LINK_CONFIG config;
    config.m_kind = MODBUS_LINK_TCP;
    config.m_device = &device;
    // Open returns an error object, which tests true on failure and false on success.
    const auto error = monitor.Open(config);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Message(), "Error opening Ethernet connection. Please check Ethernet cable and settings.");
}

TEST(ModbusBoardAddress, MonitorConnectsToTheAddressTheBoardReports)
{
    CModbusDemoSource source;
    CModbusSlave slave(source);
    ASSERT_TRUE(slave.StartTcp());
    CDevice device;
    CDiagnosticsResponder responder(device, {127, 0, 0, 1});
    CModbusMonitor monitor;
    MODBUS_LINK_CONFIG config;
    config.m_kind = MODBUS_LINK_TCP;
    config.m_host = "127.0.0.2"; // stale, and nothing listens there: the board's own report wins
    config.m_port = slave.TcpPort();
    config.m_device = &device;
    ASSERT_FALSE(monitor.Open(config));
    EXPECT_EQ(monitor.Tick(), ModbusTick::Ok);
}

} // namespace
