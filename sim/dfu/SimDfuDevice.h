#pragma once
// A model of the main board's DfuSe boot loader: USB descriptors with the memory map strings,
// the DFU 1.1 state machine with the DfuSe Set Address Pointer and Erase commands, busy times
// reported as poll time-outs, and a flash of real sectors. It sits behind IDfuTransport like the
// libusb backend, so CSTDevice and CDfuProcess run unchanged against it.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "firmware/DfuCodes.h"
#include "firmware/DfuTransport.h"

// How long each command keeps the device busy; it is what the device reports as poll time-out.
struct SimDfuTiming {
    uint32_t setAddressMs = 1;
    uint32_t writeMs = 4;        // one block
    uint32_t eraseMsPerKiB = 1;  // a sector erase
    uint32_t massEraseMs = 2000; // the whole flash
};

class CSimDfuDevice final : public IDfuTransport {
public:
    static constexpr const char* kPath = "sim:dfu";
    static constexpr uint32_t kFlashStart = 0x08000000;
    static constexpr uint32_t kFlashSize = 0x100000;
    static constexpr uint16_t kVendorId = 0x0483;
    static constexpr uint16_t kProductId = 0xDF11;

    struct Write {
        uint32_t address;
        uint32_t length;
    };

    explicit CSimDfuDevice(SimDfuTiming timing = {}, uint16_t transferSize = 2048);

    // A further memory, announced as the next alternate setting with this DfuSe interface
    // string ("@name/address/sector groups"); only its descriptors exist. Before the first Open.
    void AddMemory(std::string interfaceString);

    // ---- faults ----
    // The device leaves the bus after `requests` more class requests (0: at once).
    void UnplugAfter(uint32_t requests);
    void Replug();
    // Writes and erases of the sector starting at `address` fail with errWRITE / errERASE.
    void SetWriteProtected(uint32_t sectorAddress, bool isProtected);
    // dfuDNBUSY never ends.
    void SetStuckBusy(bool stuck);
    // DFU_CLRSTATUS is acknowledged but changes nothing.
    void SetIgnoreClearStatus(bool ignore);
    // The next `polls` DFU_GETSTATUS requests go unanswered, as while a boot loader erasing its
    // whole flash does not serve USB.
    void FailStatusPolls(uint32_t polls);
    // The DFU interface as an earlier host left it: in this alternate setting until the next
    // SET_INTERFACE. Only the internal flash (alternate setting 0) holds the flash's addresses;
    // in any other setting every DfuSe command and data block is refused with errTARGET.
    void LeaveInAlternateSetting(uint8_t alternateSetting);

    // ---- the flash and what was done to it ----
    std::vector<uint8_t> ReadFlash(uint32_t address, std::size_t length) const;
    void LoadFlash(uint32_t address, const std::vector<uint8_t>& bytes);
    std::vector<uint32_t> SectorErases() const; // sector start addresses, in order
    uint32_t MassErases() const;
    std::vector<Write> Writes() const;
    // DFU_GETSTATUS requests that came before the reported poll time-out had passed.
    uint32_t EarlyPolls() const;
    // Requests other than DFU_GETSTATUS sent while the device was busy.
    uint32_t RequestsWhileBusy() const;
    bool IsOpen() const;
    uint8_t AlternateSetting() const;
    // SET_INTERFACE requests since the device was made.
    uint32_t AlternateSelections() const;

    // ---- IDfuTransport ----
    bool Open(const std::string& path) override;
    void Close() override;
    int GetDescriptor(uint8_t type, uint8_t index, uint16_t language, std::span<uint8_t> out) override;
    bool SetAlternateSetting(uint16_t interfaceNumber, uint8_t alternateSetting) override;
    int ClassRequest(bool deviceToHost, uint8_t request, uint16_t value, uint16_t interfaceNumber,
                     std::span<uint8_t> data) override;
    std::string LastError() const override;

private:
    using Clock = std::chrono::steady_clock;
    struct Sector {
        uint32_t start, size;
        bool isProtected;
    };

    int Stall(const char* why);
    int Download(uint16_t block, std::span<const uint8_t> data);
    int Upload(uint16_t block, std::span<uint8_t> data);
    int GetStatus(std::span<uint8_t> data);
    // Runs the downloaded block; the status it ends with once the busy time has passed.
    uint8_t Execute(uint32_t& busyMs);
    const Sector* SectorAt(uint32_t address) const;
    bool InFlash(uint32_t address, std::size_t length) const;

    mutable std::mutex m_mutex;
    const SimDfuTiming m_timing;
    const uint16_t m_transferSize;
    std::vector<uint8_t> m_flash;
    std::vector<Sector> m_sectors;
    std::vector<std::string> m_mapStrings; // one interface string per alternate setting
    bool m_open = false;
    bool m_unplugged = false;
    std::optional<uint32_t> m_requestsBeforeUnplug;
    bool m_detached = false; // reset after manifestation until reopened
    bool m_stuckBusy = false;
    bool m_ignoreClearStatus = false;
    uint32_t m_failingStatusPolls = 0;
    uint8_t m_alternate = 0;
    uint32_t m_alternateSelections = 0;
    uint8_t m_state = DFU_STATE_IDLE;
    uint8_t m_status = DFU_STATUS_OK;
    uint8_t m_statusAfterBusy = DFU_STATUS_OK;
    uint32_t m_addressPointer = kFlashStart;
    uint16_t m_pendingBlock = 0;
    std::vector<uint8_t> m_pendingData;
    Clock::time_point m_busyUntil{};
    std::vector<uint32_t> m_sectorErases;
    uint32_t m_massErases = 0;
    std::vector<Write> m_writes;
    uint32_t m_earlyPolls = 0;
    uint32_t m_requestsWhileBusy = 0;
    std::string m_lastError;
};
