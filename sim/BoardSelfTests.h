#pragma once
// The main board's self-tests as its firmware runs them: the memory test, the SD card and the
// USB flash drive with their tests and the saving of the logs, the Modbus loop-back test, the
// MAC address read and the card slot pins. Each test runs by itself once started and advances
// with time (a pass every few milliseconds), so a PC that polls sees progress, a result, and a
// stop taking effect. A test may be scripted to fail (SetFailure).
//
// The records are built here from their own table of offsets, not from the program's readers,
// so a misreading of a layout in the program is not shared by its fixture.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol/Records.h"

enum class SelfTestFailure : uint8_t {
    Memory,   // every pass finds an error at kMemoryErrorAddress reading kMemoryErrorData
    Sdcard,   // the read/write test ends with "Failure"
    UsbDrive, // the drive test ends with "Write Data Failure" at step "File Write"
    SaveLogs, // saving stops at the second file with "Failed to read SD card file"
    Modbus,   // the loop-back test ends with "Failure" half-way
};

// "memory", "sdcard", "usb-drive", "save-logs", "modbus" (olvane-sim --self-test-failure).
std::optional<SelfTestFailure> ParseSelfTestFailure(std::string_view name);

class CBoardSelfTests {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    static constexpr uint32_t kMemoryErrorAddress = 0xC0001234u;
    static constexpr uint32_t kMemoryErrorData = 0x00002345u;
    static constexpr std::chrono::milliseconds kPass{20};

    CBoardSelfTests(uint32_t memoryStart, uint32_t memorySize) : m_memoryStart(memoryStart), m_memorySize(memorySize) {}

    void SetFailure(SelfTestFailure failure, bool on);
    // The card slot types "1:".."8:" report (changeable while the test runs): 0 empty, 1 sensor,
    // 2 relay; any other value is a card the main board cannot name (a wireless card), which
    // pulls neither card-present input.
    void SetCardSlotTypes(const std::array<uint8_t, 8>& types) { m_slotTypes = types; }
    const std::array<uint8_t, 8>& CardSlotTypes() const { return m_slotTypes; }
    // How long the saving of the logs takes a block (1 ms unless set; a slower save can be
    // watched and cancelled while it writes); set it while no save runs.
    void SetSaveBlockTime(std::chrono::milliseconds perBlock) { m_saveBlock = perBlock; }

    // CMD_MEMORY_TEST: false when the request is not valid for this memory.
    bool StartMemoryTest(std::span<const uint8_t> request, TimePoint now);
    std::vector<uint8_t> MemoryTestResult(TimePoint now) const;
    // CMD_MAIN_TEST codes 18 to 33 (others are not ours: false).
    bool MainTest(std::span<const uint8_t> request, TimePoint now);
    std::vector<uint8_t> SdcardStatus(TimePoint now) const;
    std::vector<uint8_t> UsbDriveStatus(TimePoint now) const;
    // Fills the Modbus, network and card slot fields of MAIN_DIAGNOSTICS.
    void FillDiagnostics(MAIN_DIAGNOSTICS& d, TimePoint now) const;
    // m_outputPins bits 7..11 (slot, reset released, boot pin), m_inputPins bits 0 and 5.
    uint32_t CardSlotOutputPins() const;
    uint32_t CardPresentInputPins() const;
    // The test mode was left: every running test stops, the slot pins return.
    void EndTests(TimePoint now);

private:
    // Passes of a test started at `since` done by `now`, at most `total`.
    static uint32_t Passes(TimePoint since, TimePoint now, uint32_t total, std::chrono::milliseconds pass = kPass);
    bool Failing(SelfTestFailure f) const { return (m_failures >> static_cast<int>(f)) & 1u; }

    uint32_t m_failures = 0;
    uint32_t m_memoryStart;
    uint32_t m_memorySize;
    struct MemoryRun {
        TimePoint since;
        uint32_t iterations = 0;
        uint32_t stoppedAt = 0;
        bool stopped = false;
    };
    std::optional<MemoryRun> m_memory;

    struct Run {
        TimePoint since;
        uint32_t total = 0;
        std::optional<uint32_t> stoppedAt;
    };
    std::optional<Run> m_sdcardTest;
    uint32_t m_sdcardFirstBlock = 0;
    uint32_t m_sdcardIterations = 1000;
    std::optional<Run> m_sdcardCommunication;
    uint32_t m_commTries = 0;

    std::optional<Run> m_driveTest;
    uint16_t m_driveIterations = 100;
    uint8_t m_driveFiles = 3;
    uint32_t m_driveFileSize = 1000000;
    std::optional<Run> m_save;
    std::chrono::milliseconds m_saveBlock{1};

    std::optional<Run> m_modbus;
    uint16_t m_modbusMessageSize = 64;
    uint32_t m_modbusIterations = 100;
    bool m_macRead = false;

    uint32_t m_slot = 0;
    bool m_slotReset = false;
    bool m_slotBoot = false;
    std::array<uint8_t, 8> m_slotTypes{};
};
