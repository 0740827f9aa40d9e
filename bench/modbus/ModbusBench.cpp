// Transactions per second reading one channel block (80 registers) from a libmodbus slave on
// loopback TCP: our master against libmodbus's own client, in alternating rounds of the same
// run. Prints both rates and their ratio (ours / libmodbus).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include <modbus.h>

#include "modbus/ModbusMaster.h"
#include "modbus/ModbusTCP.h"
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
    return o / t >= 0.8 ? 0 : 2;
}
