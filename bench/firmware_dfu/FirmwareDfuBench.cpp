// Main-board upgrade time (erase the image's sectors, write, verify) through the DfuSe boot-loader
// model with its default busy times. Our client is CDfuProcess as the desktop program and
// olvane-cli run it (20 ms tick, an upgrade's transfers back to back), on the model in this
// process and across the socket olvane-sim serves. Two peers run in the same run on the same
// model, each waiting exactly the poll time-out the device reports after each command and
// nothing else:
// - the ideal: one Set Address Pointer, then one transfer-size block per exchange with
//   consecutive block numbers;
// - the same exchange as ours: a Set Address Pointer before every block written and every
//   block read back (each with its own busy time), and the pause before a verify ends
//   (DfuTiming::verifyEndSleep). What ours takes beyond this one is our own overhead.
// Also shown is the floor: the sum of the ideal's poll time-outs alone. Reports seconds, bytes
// per second and the ratios of each peer's time to ours.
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

// A client whose every wait is the device's own. The ideal sends only the requests the
// protocol needs; with `addressEachBlock` it sends the exchange CDfuProcess sends instead: the
// address pointer set before every block, each block at block number 2, and `endPause` at the
// end of the verify.
class CIdealClient {
public:
    explicit CIdealClient(IDfuTransport& device, uint16_t transferSize, bool addressEachBlock = false,
                          std::chrono::milliseconds endPause = {})
        : m_device(device), m_transferSize(transferSize), m_addressEachBlock(addressEachBlock), m_endPause(endPause)
    {
    }

    bool Upgrade(const std::vector<uint32_t>& sectors, const std::vector<uint8_t>& image)
    {
        for (uint32_t sector : sectors)
            if (!Command(0x41, sector))
                return false;
        if (!m_addressEachBlock && !Command(0x21, kStart))
            return false;
        const std::size_t blocks = (image.size() + m_transferSize - 1) / m_transferSize;
        for (std::size_t i = 0; i < blocks; ++i) {
            std::vector<uint8_t> block(image.begin() + i * m_transferSize,
                                       image.begin() + std::min(image.size(), (i + 1) * m_transferSize));
            if ((m_addressEachBlock && !Command(0x21, Address(i))) ||
                m_device.ClassRequest(false, DFU_DNLOAD, BlockNumber(i), 0, block) < 0 ||
                !WaitDone(DFU_STATE_DNLOAD_IDLE))
                return false;
        }
        // The address pointer stays; reading starts from dfuIDLE.
        if (!Abort())
            return false;
        std::vector<uint8_t> back(m_transferSize);
        for (std::size_t i = 0; i < blocks; ++i) {
            const std::size_t length = std::min<std::size_t>(m_transferSize, image.size() - i * m_transferSize);
            // From dfuUPLOAD-IDLE or dfuDNLOAD-IDLE back to dfuIDLE around each address.
            if (m_addressEachBlock && ((i > 0 && !Abort()) || !Command(0x21, Address(i)) || !Abort()))
                return false;
            if (m_device.ClassRequest(true, DFU_UPLOAD, BlockNumber(i), 0, std::span(back.data(), length)) !=
                    static_cast<int>(length) ||
                !std::equal(back.begin(), back.begin() + length, image.begin() + i * m_transferSize))
                return false;
        }
        std::this_thread::sleep_for(m_endPause);
        return Abort();
    }

    // The poll time-outs the device asked for in the last upgrade.
    std::chrono::milliseconds Waited() const { return m_waited; }
    void ResetWaited() { m_waited = {}; }

private:
    uint32_t Address(std::size_t block) const { return kStart + static_cast<uint32_t>(block * m_transferSize); }
    uint16_t BlockNumber(std::size_t block) const
    {
        return static_cast<uint16_t>(kDfuseFirstDataBlock + (m_addressEachBlock ? 0 : block));
    }

    bool Abort() { return m_device.ClassRequest(false, DFU_ABORT, 0, 0, {}) == 0; }

    bool Command(uint8_t code, uint32_t address)
    {
        uint8_t command[] = {code, uint8_t(address), uint8_t(address >> 8), uint8_t(address >> 16),
                             uint8_t(address >> 24)};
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
    const bool m_addressEachBlock;
    const std::chrono::milliseconds m_endPause;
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
    std::vector<double> inProcess, overSocket, ideal, same, floor;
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
        auto peer = [&](CIdealClient& client, const char* who, std::vector<double>& into) {
            sim.LoadFlash(kStart, std::vector<uint8_t>(image.size(), 0));
            if (!sim.Open(CSimDfuDevice::kPath))
                return false;
            const auto start = Clock::now();
            const bool done = client.Upgrade(eraseList, image);
            const double took = Seconds(Clock::now() - start);
            sim.Close();
            if (!done || !check(who)) {
                std::fprintf(stderr, "%s failed: %s\n", who, sim.LastError().c_str());
                return false;
            }
            show(who, took, into);
            return true;
        };
        CIdealClient client(sim, kTransferSize);
        CIdealClient sameExchange(sim, kTransferSize, true, DfuTiming{}.verifyEndSleep);
        if (!peer(client, "ideal, in-process", ideal) || !peer(sameExchange, "same exchange, in-proc", same))
            return 1;
        floor.push_back(std::chrono::duration<double>(client.Waited()).count());
    }
    std::printf("median: process %.3f s in-process, %.3f s over the socket; ideal %.3f s; same exchange %.3f s; "
                "poll time-outs alone %.3f s\n",
                Median(inProcess), Median(overSocket), Median(ideal), Median(same), Median(floor));
    std::printf("ratio ideal / process: %.3f in-process, %.3f over the socket\n", Median(ideal) / Median(inProcess),
                Median(ideal) / Median(overSocket));
    std::printf("ratio same exchange / process: %.3f in-process, %.3f over the socket\n",
                Median(same) / Median(inProcess), Median(same) / Median(overSocket));
    return 0;
}
