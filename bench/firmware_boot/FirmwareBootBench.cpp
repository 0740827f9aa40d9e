// Card upgrade throughput: our client (olvane-cli flash --bootloader: erase, write, verify) against
// stm32flash -w -v, in the same run on the same boot-loader model, which paces every byte as a
// 115200-baud 8E1 line would (11 bits a byte). Reports each one's image bytes per second, the
// ratio ours / stm32flash (target: at least 0.95), and the fraction of the line's limit each
// reaches: the time its bytes need on the wire in both directions over the time it took.
//
//   bench_firmware_boot [image KiB (64)] [runs (3)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sim/bootloader/SimulatedBootLoader.h"
#include "test/firmware/DfuTestFiles.h"

namespace {

constexpr uint32_t kBaud = 115200;
constexpr int kBitsPerByte = 11;

struct Result {
    double seconds = 0;
    uint64_t wireBytes = 0;
};

bool Timed(CSimulatedBootLoader& loader, const std::string& command, const char* expected, Result& result)
{
    // A freshly reset card for each program, as after pressing its Reset button.
    loader.Edit([](CBootLoaderModel& m) { m.Reset(); });
    const uint64_t before = loader.BytesReceived() + loader.BytesSent();
    const auto start = std::chrono::steady_clock::now();
    const dfutest::ToolResult r = dfutest::RunTool(command);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.wireBytes = loader.BytesReceived() + loader.BytesSent() - before;
    if (r.exitCode != 0 || (expected && r.output != expected)) {
        std::fprintf(stderr, "failed (exit %d): %s\n%s\n", r.exitCode, command.c_str(), r.output.c_str());
        return false;
    }
    return true;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
    if (kib == 0 || kib > 120 || runs <= 0) {
        std::fprintf(stderr, "usage: bench_firmware_boot [image KiB, 1 to 120] [runs]\n");
        return 2;
    }

    SimulatedBootLoaderOptions options;
    options.model.productId = 0x448; // the sensor card: 128 KiB of flash in 2 KiB pages
    options.pacedBaud = kBaud;
    options.bitsPerByte = kBitsPerByte;
    std::string error;
    auto loader = CSimulatedBootLoader::Start(options, error);
    if (!loader) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    const std::string device = loader->DevicePath();

    dfutest::ScratchDir dir;
    const std::vector<uint8_t> image = dfutest::Bytes(kib * 1024, 42);
    const std::string dfu =
        dir.Write("sensor.dfu", dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, image}}}}));
    const std::string bin = dir.Write("sensor.bin", image);
    const std::string ours = std::string(OLVANE_CLI_PATH) + " flash " + dfu + " -d " + device + " --bootloader 2>/dev/null";
    const std::string peer =
        std::string(STM32FLASH_PATH) + " -b 115200 -m 8n1 -w " + bin + " -v " + device + " 2>&1 >/dev/null";

    const double charSeconds = static_cast<double>(kBitsPerByte) / kBaud;
    std::printf("card upgrade of %zu bytes on the sensor card's boot loader (0x448), line %u baud x %d bits a byte\n",
                image.size(), kBaud, kBitsPerByte);
    std::printf("%-4s %-12s %9s %10s %11s %10s\n", "run", "client", "seconds", "bytes/s", "wire bytes", "of line");
    std::vector<double> ourRate, peerRate, ourLine, peerLine;
    for (int run = 1; run <= runs; ++run) {
        Result a, b;
        if (!Timed(*loader, ours, "Verify finished\n", a) || !Timed(*loader, peer, nullptr, b))
            return 1;
        std::vector<uint8_t> flash;
        loader->Edit([&](CBootLoaderModel& m) { flash.assign(m.Flash().begin(), m.Flash().begin() + image.size()); });
        if (flash != image) {
            std::fprintf(stderr, "the flash does not hold the image after run %d\n", run);
            return 1;
        }
        for (auto [name, r, rate, line] : {std::tuple{"olvane-cli", a, &ourRate, &ourLine},
                                           std::tuple{"stm32flash", b, &peerRate, &peerLine}}) {
            rate->push_back(static_cast<double>(image.size()) / r.seconds);
            line->push_back(static_cast<double>(r.wireBytes) * charSeconds / r.seconds);
            std::printf("%-4d %-12s %9.2f %10.0f %11llu %10.3f\n", run, name, r.seconds, rate->back(),
                        static_cast<unsigned long long>(r.wireBytes), line->back());
        }
    }
    const double ratio = Median(ourRate) / Median(peerRate);
    std::printf("median: olvane-cli %.0f bytes/s (%.3f of the line), stm32flash %.0f bytes/s (%.3f of the line)\n",
                Median(ourRate), Median(ourLine), Median(peerRate), Median(peerLine));
    std::printf("ratio olvane-cli / stm32flash: %.3f (target >= 0.95: %s)\n", ratio, ratio >= 0.95 ? "met" : "NOT met");
    return 0;
}
