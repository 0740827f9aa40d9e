// Main-board upgrade time (erase the image's sectors, write, verify) through the DfuSe boot-loader
// model with its default busy times. Our client is CDfuProcess as the desktop program and
// olvane-cli run it (20 ms tick, transfers back to back), on the model in this process and across the socket olvane-sim
// serves. The peer, in the same run on the same model, is the ideal: one Set Address Pointer,
// then one transfer-size block per exchange with consecutive block numbers, waiting exactly
// the poll time-out the device reports after each command and nothing else. Also shown is
// the floor: the sum of those poll time-outs alone. Reports seconds, bytes per second and the
// ratio ideal / ours.
//
//   bench_firmware_dfu [image KiB (256)] [runs (3)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "firmware/DfuProcess.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/DfuSocketTransport.h"
#include "sim/dfu/SimDfuDevice.h"
#include "sim/dfu/SimDfuServer.h"
#include "test/firmware/DfuTestFiles.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kStart = CSimDfuDevice::kFlashStart;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The ideal client: every request is the one the protocol needs, every wait the device's own.
class CIdealClient {
public:
    explicit CIdealClient(IDfuTransport& device, uint16_t transferSize) : m_device(device), m_transferSize(transferSize) {}

    bool Upgrade(const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& image)
    {
        for (uint32_t sector : sectors)
            if (!Command({0x41, uint8_t(sector), uint8_t(sector >> 8), uint8_t(sector >> 16), uint8_t(sector >> 24)}))
                return false;
        if (!Command({0x21, uint8_t(kStart), uint8_t(kStart >> 8), uint8_t(kStart >> 16), uint8_t(kStart >> 24)}))
            return false;
        const std::size_t blocks = (image.size() + m_transferSize - 1) / m_transferSize;
        for (std::size_t i = 0; i < blocks; ++i) {
            std::vector<uint8_t> block(image.begin() + i * m_transferSize,
                                       image.begin() + std::min(image.size(), (i + 1) * m_transferSize));
            if (m_device.ClassRequest(false, DFU_DNLOAD, static_cast<uint16_t>(kDfuseFirstDataBlock + i), 0, block) < 0 ||
                !WaitDone(DFU_STATE_DNLOAD_IDLE))
                return false;
        }
        // The address pointer stays; reading starts from dfuIDLE.
        if (m_device.ClassRequest(false, DFU_ABORT, 0, 0, {}) < 0)
            return false;
        std::vector<uint8_t> back(m_transferSize);
        for (std::size_t i = 0; i < blocks; ++i) {
            const std::size_t length = std::min<std::size_t>(m_transferSize, image.size() - i * m_transferSize);
            if (m_device.ClassRequest(true, DFU_UPLOAD, static_cast<uint16_t>(kDfuseFirstDataBlock + i), 0,
                                      std::span(back.data(), length)) != static_cast<int>(length) ||
                !std::equal(back.begin(), back.begin() + length, image.begin() + i * m_transferSize))
                return false;
        }
        return m_device.ClassRequest(false, DFU_ABORT, 0, 0, {}) == 0;
    }

    // The poll time-outs the device asked for in the last upgrade.
    std::chrono::milliseconds Waited() const { return m_waited; }
    void ResetWaited() { m_waited = {}; }

private:
    bool Command(std::vector<uint8_t> command)
    {
        return m_device.ClassRequest(false, DFU_DNLOAD, kDfuseCommandBlock, 0, command) >= 0 &&
               WaitDone(DFU_STATE_DNLOAD_IDLE);
    }

    bool WaitDone(uint8_t state)
    {
        uint8_t status[6];
        for (;;) {
            if (m_device.ClassRequest(true, DFU_GETSTATUS, 0, 0, status) != 6)
                return false;
            if (status[4] != DFU_STATE_DNBUSY)
                return status[4] == state;
            const std::chrono::milliseconds wait(status[1] | status[2] << 8 | status[3] << 16);
            m_waited += wait;
            std::this_thread::sleep_for(wait);
        }
    }

    IDfuTransport& m_device;
    const uint16_t m_transferSize;
    std::chrono::milliseconds m_waited{};
};

// One upgrade by CDfuProcess from the start of the operation to its end code.
bool ProcessUpgrade(IDfuTransport& transport, const std::string& path, const std::string& file, double& seconds,
                    std::vector<uint32_t>& eraseList)
{
    CNotificationQueue queue;
    CDfuProcess process(queue, transport);
    process.SetTarget("DFU", path);
    process.Start();
    while (process.State() == LINK_CLOSED)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    MainBoardFirmware firmware;
    std::string error;
    if (process.State() != LINK_COMMUNICATING ||
        !LoadMainBoardFirmware(file, process.TransferSize(), firmware, error)) {
        std::fprintf(stderr, "cannot start: %s %s\n", process.FailureText().c_str(), error.c_str());
        return false;
    }
    eraseList = DfuEraseList(process.MemoryMap(), firmware);
    const auto start = Clock::now();
    if (const std::optional<CError> refused = process.StartUpgrade(file)) {
        std::fprintf(stderr, "cannot start: %s\n", refused->Message().c_str());
        return false;
    }
    while (auto n = queue.Take(std::chrono::seconds(60))) {
        if (n->wParam < DFU_NOTIFY_ERASE_ENDED)
            continue;
        seconds = Seconds(Clock::now() - start);
        const FirmwareNotice end = ReadDfuNotify(*n);
        if (!end.Finished())
            std::fprintf(stderr, "%s\n", end.text.c_str());
        return end.Finished();
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (kib == 0 || kib > 896 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_firmware_dfu [image KiB, 1 to 896] [runs]\n");
        return 2;
    }
    const SimDfuTiming timing;
    constexpr uint16_t kTransferSize = 2048;
    CSimDfuDevice sim(timing, kTransferSize);
    dfutest::ScratchDir dir;
    std::string error;
    const auto server = CSimDfuServer::Start(sim, CSimDfuDevice::kPath, dir.Path("dfu.sock"), error);
    if (!server) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> image = dfutest::Bytes(kib * 1024, 7);
    const std::string file = dir.Write("main.dfu", dfutest::File({{.elements = {{kStart, image}}}}));
    const std::size_t blocks = (image.size() + kTransferSize - 1) / kTransferSize;

    std::printf("main-board upgrade of %zu bytes (%zu blocks of %u) on the DfuSe model: busy %u ms a block, "
                "%u ms a set-address, %u ms/KiB a sector erase\n",
                image.size(), blocks, kTransferSize, timing.writeMs, timing.setAddressMs, timing.eraseMsPerKiB);
    std::printf("%-4s %-22s %9s %10s\n", "run", "client", "seconds", "bytes/s");
    std::vector<double> inProcess, overSocket, ideal, floor;
    for (int run = 1; run <= runs; ++run) {
        auto check = [&](const char* who) {
            if (sim.ReadFlash(kStart, image.size()) == image)
                return true;
            std::fprintf(stderr, "the flash does not hold the image after %s, run %d\n", who, run);
            return false;
        };
        auto show = [&](const char* who, double seconds, std::vector<double>& into) {
            into.push_back(seconds);
            std::printf("%-4d %-22s %9.3f %10.0f\n", run, who, seconds, static_cast<double>(image.size()) / seconds);
        };
        double seconds = 0;
        std::vector<uint32_t> eraseList;
        sim.LoadFlash(kStart, std::vector<uint8_t>(image.size(), 0));
        CSimDfuDevice& direct = sim;
        if (!ProcessUpgrade(direct, CSimDfuDevice::kPath, file, seconds, eraseList) || !check("the process"))
            return 1;
        show("process, in-process", seconds, inProcess);

        sim.LoadFlash(kStart, std::vector<uint8_t>(image.size(), 0));
        CDfuSocketTransport socket;
        if (!ProcessUpgrade(socket, "unix:" + server->SocketPath(), file, seconds, eraseList) ||
            !check("the process over the socket"))
            return 1;
        show("process, over socket", seconds, overSocket);

        // The server closes the device once it sees the host's connection end.
        while (sim.IsOpen())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sim.LoadFlash(kStart, std::vector<uint8_t>(image.size(), 0));
        if (!sim.Open(CSimDfuDevice::kPath))
            return 1;
        CIdealClient client(sim, kTransferSize);
        const auto start = Clock::now();
        const bool done = client.Upgrade(eraseList, image);
        seconds = Seconds(Clock::now() - start);
        sim.Close();
        if (!done || !check("the ideal client")) {
            std::fprintf(stderr, "the ideal client failed: %s\n", sim.LastError().c_str());
            return 1;
        }
        show("ideal, in-process", seconds, ideal);
        floor.push_back(std::chrono::duration<double>(client.Waited()).count());
    }
    std::printf("median: process %.3f s in-process, %.3f s over the socket; ideal %.3f s; poll time-outs alone %.3f s\n",
                Median(inProcess), Median(overSocket), Median(ideal), Median(floor));
    std::printf("ratio ideal / process: %.3f in-process, %.3f over the socket\n", Median(ideal) / Median(inProcess),
                Median(ideal) / Median(overSocket));
    return 0;
}
