#pragma once
// A card's boot loader on a pseudo-terminal with our boot-loader process on the other side,
// and the notifications the process posts.
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/NotifySink.h"
#include "firmware/FirmwareNotice.h"
#include "firmware/SerialBootProcess.h"
#include "sim/bootloader/SimulatedBootLoader.h"
#include "test/firmware/DfuTestFiles.h"

namespace boottest {

using namespace std::chrono_literals;
using dfutest::Refusal;

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// A file with one target per card kind, each with its own bytes, as a combined release is.
struct CardImages {
    std::vector<uint8_t> relay = dfutest::Bytes(3000, 1);
    std::vector<uint8_t> sensor = dfutest::Bytes(5000, 2);

    std::vector<uint8_t> File() const
    {
        return dfutest::File({{.name = "FirmwareSensor", .elements = {{0x08000000, sensor}}},
                              {.name = "FirmwareRelay", .elements = {{0x08000000, relay}}}});
    }
    const std::vector<uint8_t>& For(uint16_t productId) const { return productId == 0x444 ? relay : sensor; }
};

struct BootRig {
    std::unique_ptr<CSimulatedBootLoader> loader;
    CNotificationQueue queue;
    CSerialBootProcess boot{&queue};
    dfutest::ScratchDir dir;

    explicit BootRig(const SimulatedBootLoaderOptions& options, bool start = true)
    {
        std::string error;
        loader = CSimulatedBootLoader::Start(options, error);
        if (!loader)
            throw std::runtime_error(error);
        boot.SetTarget("Simulated card boot loader", loader->DevicePath());
        if (start)
            boot.Start();
    }

    bool WaitIdentified(std::chrono::milliseconds timeout = 5000ms)
    {
        return WaitUntil([&] { return boot.Identified(); }, timeout);
    }

    // Every firmware notification up to and including the end code.
    std::vector<Notification> RunToEnd(std::chrono::milliseconds timeout = 30000ms)
    {
        std::vector<Notification> seen;
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < end) {
            auto n = queue.Take(50ms);
            if (!n)
                continue;
            seen.push_back(*n);
            if (ReadSerialBootNotify(*n).IsEnd())
                break;
        }
        return seen;
    }

    // Takes notifications until one with `code` comes; false at an end code or after 5 s of none.
    bool WaitFor(int64_t code)
    {
        while (auto n = queue.Take(5000ms)) {
            if (n->wParam == code)
                return true;
            if (ReadSerialBootNotify(*n).IsEnd())
                return false;
        }
        return false;
    }

    std::vector<uint8_t> Flash(uint32_t offset, std::size_t length)
    {
        std::vector<uint8_t> out;
        loader->Edit([&](CBootLoaderModel& m) {
            auto flash = m.Flash();
            out.assign(flash.begin() + offset, flash.begin() + offset + length);
        });
        return out;
    }
};

inline const Notification* Last(const std::vector<Notification>& seen)
{
    return seen.empty() ? nullptr : &seen.back();
}

// The end message the user sees, or "(no end)".
inline std::string EndMessage(const std::vector<Notification>& seen)
{
    const Notification* n = Last(seen);
    if (!n || !ReadSerialBootNotify(*n).IsEnd())
        return "(no end)";
    return ReadSerialBootNotify(*n).text;
}

inline SimulatedBootLoaderOptions Card(uint16_t productId, uint8_t eraseCommand = 0x44, uint32_t pacedBaud = 0)
{
    SimulatedBootLoaderOptions o;
    o.model.productId = productId;
    o.model.eraseCommand = eraseCommand;
    o.pacedBaud = pacedBaud;
    return o;
}

} // namespace boottest
