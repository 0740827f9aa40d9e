#pragma once
// CSimulatedBootLoader: a card's ROM boot loader (CBootLoaderModel) served on a pseudo-terminal,
// so the PC side opens the slave with its ordinary serial code, and so can any other program
// that speaks the protocol. Optionally it paces the bytes as a real line would: every byte in
// either direction takes the time of `bitsPerByte` bits at `pacedBaud` on the wire, and a reply
// leaves only once the byte that asked for it has fully arrived.
//
//   std::string error;
//   auto loader = CSimulatedBootLoader::Start({.model = {.productId = 0x448}}, error);
//   port.Open(loader->DevicePath());
//   loader->Edit([](CBootLoaderModel& m) { m.AddFault({.kind = BootLoaderFault::Kind::Silence, .command = 0x31}); });
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/bootloader/BootLoaderModel.h"

struct SimulatedBootLoaderOptions {
    BootLoaderModelOptions model;
    uint32_t pacedBaud = 0; // 0: as fast as the pseudo-terminal goes
    int bitsPerByte = 11;   // start bit, 8 data bits, even parity, stop bit
};

class CSimulatedBootLoader {
public:
    // Opens a pseudo-terminal and starts serving it; nullptr with `error` set when it cannot.
    static std::unique_ptr<CSimulatedBootLoader> Start(const SimulatedBootLoaderOptions& options, std::string& error);
    ~CSimulatedBootLoader();
    CSimulatedBootLoader(const CSimulatedBootLoader&) = delete;
    CSimulatedBootLoader& operator=(const CSimulatedBootLoader&) = delete;

    // Ends the serving thread and closes the pseudo-terminal.
    void Stop();
    // The slave side the PC opens.
    const std::string& DevicePath() const { return m_slavePath; }
    // Runs `edit` on the model under its lock (faults, memory, the Reset button).
    void Edit(const std::function<void(CBootLoaderModel&)>& edit);
    // Bytes the boot loader has taken from and given to the line.
    uint64_t BytesReceived() const { return m_received.load(); }
    uint64_t BytesSent() const { return m_sent.load(); }

private:
    explicit CSimulatedBootLoader(const SimulatedBootLoaderOptions& options);
    bool Open(std::string& error);
    void Serve();
    void Reply(const std::vector<uint8_t>& reply);

    SimulatedBootLoaderOptions m_options;
    std::mutex m_mutex;
    CBootLoaderModel m_model;
    int m_master = -1;
    int m_slave = -1; // held open so the master never sees a hang-up between PC sessions
    int m_stop = -1;
    std::string m_slavePath;
    std::thread m_thread;
    std::atomic<uint64_t> m_received{0};
    std::atomic<uint64_t> m_sent{0};
};

// For olvane-sim and the application's demo mode: the boot loader of the card with this product
// ID (0x444 relay card, 0x448 sensor card) on a new pseudo-terminal; its slave path goes to
// `slavePath`. nullptr with `error` set when no pseudo-terminal can be had.
std::unique_ptr<CSimulatedBootLoader> StartSimulatedBootLoader(uint16_t productId, std::string& slavePath,
                                                               std::string& error);
