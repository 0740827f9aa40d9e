// Transactions per second reading one channel block (80 registers) from a libmodbus slave on
// loopback TCP: our master against libmodbus's own client, in alternating rounds of the same
// run. Prints both rates and their ratio (ours / libmodbus).
//
// Then the time of one full refresh of the view over RTU at 19200 baud, even parity (the
// system register and the eight channel blocks, tick after tick), from the simulator's slave
// on a pseudo-terminal that paces its bytes like the line, against the line's own minimum:
// every frame's characters and the 3.5-character silence after each, 11 bits a character.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <modbus.h>

#include "modbus/ModbusMaster.h"
#include "modbus/ModbusMonitor.h"
#include "modbus/ModbusTCP.h"
#include "sim/modbus/ModbusDemoSource.h"
#include "sim/modbus/ModbusSlave.h"
#include "test/modbus/LibmodbusSlave.h"

namespace {

using Clock = std::chrono::steady_clock;

// Runs `transaction` for `seconds`; the rate, or -1 when a transaction failed.
double Rate(const std::function<bool()>& transaction, double seconds)
{
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    long count = 0;
    while (Clock::now() < end) {
        if (!transaction())
            return -1;
        ++count;
    }
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

double OursRound(uint16_t port, double seconds)
{
    CModbusTCP link;
    link.SetPeer("127.0.0.1", port);
    if (link.Open() != MODBUS_LINK_OK)
        return -1;
    CModbusMaster master;
    master.SetLink(&link);
    return Rate([&] { return master.ReadUnchecked(1, 80) == MODBUS_OK; }, seconds);
}

double LibmodbusRound(uint16_t port, double seconds)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx || modbus_connect(ctx) != 0)
        return -1;
    uint16_t registers[80];
    const double rate = Rate([&] { return modbus_read_registers(ctx, 1, 80, registers) == 80; }, seconds);
    modbus_close(ctx);
    modbus_free(ctx);
    return rate;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

constexpr uint32_t kRtuBaud = 19200;
constexpr int kRtuBitsPerChar = 11; // start, 8 data, parity, stop

// The line's minimum for one refresh, in seconds.
double RtuRefreshMinimum()
{
    const int groups = kModbusChannels / kModbusChannelsPerRead;
    const int requestChars = 8;
    const int systemReply = 5 + 2 * 1;
    const int channelReply = 5 + 2 * kModbusChannelsPerRead * kModbusChannelRegisters;
    const int frames = 2 * (1 + groups);
    const double chars = (1 + groups) * requestChars + systemReply + groups * channelReply + frames * 3.5;
    return chars * kRtuBitsPerChar / kRtuBaud;
}

// Median seconds of one refresh (eight ticks back to back), or -1 when a read failed.
double RtuRefresh(int refreshes)
{
    CModbusDemoSource source;
    CModbusSlave slave(source, 1);
    slave.SetLinePacing(kRtuBaud, true);
    if (!slave.StartRtu())
        return -1;
    MODBUS_LINK_CONFIG config;
    config.m_kind = MODBUS_LINK_RS485;
    config.m_serial = {slave.RtuPath(), kRtuBaud, SerialParity::Even};
    config.m_slaveAddress = 1;
    CModbusMonitor monitor;
    if (monitor.Open(config))
        return -1;
    std::vector<double> times;
    for (int r = 0; r <= refreshes; ++r) {
        const auto start = Clock::now();
        for (int tick = 0; tick < kModbusChannels / kModbusChannelsPerRead; ++tick)
            if (monitor.Tick() != ModbusTick::Ok)
                return -1;
        if (r > 0) // the first one warms up
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 1.0;
    CLibmodbusSlave slave(kModbusRegisterCount);
    for (int i = 0; i < kModbusRegisterCount; ++i)
        slave.Registers()[i] = static_cast<uint16_t>(i * 257);
    if (!slave.StartTcp()) {
        std::fprintf(stderr, "bench_modbus: cannot start the libmodbus slave\n");
        return 1;
    }
    std::vector<double> ours, theirs;
    for (int r = 0; r < rounds; ++r) {
        ours.push_back(OursRound(slave.TcpPort(), seconds));
        theirs.push_back(LibmodbusRound(slave.TcpPort(), seconds));
        if (ours.back() < 0 || theirs.back() < 0) {
            std::fprintf(stderr, "bench_modbus: a transaction failed in round %d\n", r + 1);
            return 1;
        }
        std::printf("round %d: ours %.0f/s  libmodbus %.0f/s\n", r + 1, ours.back(), theirs.back());
    }
    const double o = Median(ours), t = Median(theirs);
    std::printf("read 80 registers over loopback TCP, median of %d rounds of %.1f s:\n", rounds, seconds);
    std::printf("  ours       %8.0f transactions/s\n  libmodbus  %8.0f transactions/s\n  ratio      %8.2f (target >= 0.80)\n",
                o, t, o / t);

    const double refresh = RtuRefresh(rounds);
    if (refresh < 0) {
        std::fprintf(stderr, "bench_modbus: the RTU refresh failed\n");
        return 1;
    }
    const double minimum = RtuRefreshMinimum();
    std::printf("full 32-channel refresh over RTU at %u baud, even parity, median of %d:\n", kRtuBaud, rounds);
    std::printf("  measured   %8.1f ms\n  line min   %8.1f ms\n  ratio      %8.2f (target <= 1.30)\n", refresh * 1e3,
                minimum * 1e3, refresh / minimum);
    return o / t >= 0.8 && refresh / minimum <= 1.3 ? 0 : 2;
}
