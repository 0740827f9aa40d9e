#pragma once
// The memory test (test mode 1): the board exercises its test memory while the PC sends the
// parameters (MEMORY_TEST_COMMAND, CMD_MEMORY_TEST) and polls MEMORY_TEST_RESULT.
//
//   Opening --the board's result has arrived--> Idle --Start()--> Running --the board reports
//   it stopped--> Idle;  Opening --no answer within kResultWait--> Failed
//
// Nothing may start before the board has said where its memory is: the bounds check is against
// that answer, and checking against an empty record (start 0, size 0, so end FFFFFFFF) would let
// a write/verify pass run over the whole address space. The owner ticks it (the dialog every
// 500 ms, olvane-cli from its loop); the texts it shows are read from it.
//
// Threads: the owner's only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"
#include "protocol/Records.h"

class CDevice;

enum class MemoryTestType : uint8_t { ScopeLoop = 0, WriteVerify = 1, FullTest = 2, Stop = 3 };
enum class MemoryAccessType : uint8_t { Read = 0, Write = 1 };
enum class MemoryAccessSize : uint8_t { Bits8 = 0, Bits16 = 1, Bits32 = 2 };

// MEMORY_TEST_RESULT's fields.
struct MemoryTestResult {
    uint32_t running = 0;
    uint32_t memoryStart = 0;
    uint32_t memorySize = 0;
    uint32_t errorCount = 0;
    uint32_t errorAddress = 0;
    uint32_t errorData = 0;
    uint32_t iterationsDone = 0;
    uint32_t iterationsTotal = 0;
};
MemoryTestResult ReadMemoryTestResult(const MEMORY_TEST_RESULT& record);

// The controls of the dialog, with their defaults.
struct MemoryTestSettings {
    std::string start = "C0000000";
    std::string end = "C01FFFFF";
    std::string data = "55AA55AA";
    int32_t iterations = 10;
    MemoryTestType type = MemoryTestType::WriteVerify;
    MemoryAccessType accessType = MemoryAccessType::Read;
    MemoryAccessSize accessSize = MemoryAccessSize::Bits32;
};

// At most 8 hexadecimal digits after optional white space; reading stops at the first character
// that is not one ("C000000G" is 0x0C000000); nothing when no digit comes first.
std::optional<uint32_t> ParseMemoryHex(std::string_view text);
// "%02X", "%04X" or "%08X" of `data` for the access size.
std::string MemoryErrorDataText(uint32_t data, MemoryAccessSize size);
// "%08X".
std::string MemoryAddressText(uint32_t address);

// The enabling rule of the controls.
struct MemoryTestEnabling {
    bool accessType; // "Read", "Write"
    bool data;       // "Data:"
    bool accessSize; // "8 bit", "16 bit", "32 bit"
    bool iterations; // "Iterations:"
    bool start;
    bool stop;
};
MemoryTestEnabling MemoryTestEnablingRule(MemoryTestType type, bool running);

// The request for `settings` with `type` (Stop included), checked in the dialog's order against
// the board's memory [memoryStart, memoryEnd]: the three hexadecimal texts, then the bounds, then
// (a start above the end would test nothing meaningful) the order of the two addresses.
CResult<MEMORY_TEST_COMMAND> MemoryTestRequest(const MemoryTestSettings& settings, MemoryTestType type,
                                               uint32_t memoryStart, uint32_t memoryEnd);

enum class MemoryTestState { Opening, Idle, Running, Failed };

class CMemoryTest {
public:
    using Clock = std::chrono::steady_clock;
    // How long opening waits for the board's MEMORY_TEST_RESULT.
    static constexpr std::chrono::milliseconds kResultWait{2000};

    explicit CMemoryTest(CDevice& device);

    // Asks for the board's result; the test is Idle once it has arrived.
    void Open(Clock::time_point now = Clock::now());
    // Follows the board: opening's answer (or its failure), a running test's progress and end.
    // Asks for the next result while a test runs. The error once opening has failed.
    std::optional<CError> Tick(Clock::time_point now = Clock::now());
    // Checks `settings` and starts the test (Idle only); the check's text when refused.
    std::optional<CError> Start(const MemoryTestSettings& settings);
    // Asks the board to stop (type 3 with the current fields); the test stays Running until the
    // board reports it stopped. The check's text when the fields do not read.
    std::optional<CError> Stop(const MemoryTestSettings& settings);

    MemoryTestState State() const { return m_state; }
    bool Running() const { return m_state == MemoryTestState::Running; }
    uint32_t MemoryStart() const { return m_memoryStart; }
    uint32_t MemoryEnd() const { return m_memoryEnd; }
    // What the board last reported.
    const MemoryTestResult& Result() const { return m_result; }
    // "%d iterations of %d" while running, else empty.
    std::string ProgressText() const;
    // "Total:", "Address:", "Data:" of the group "Errors" (address and data empty with no error).
    std::string ErrorTotalText() const;
    std::string ErrorAddressText() const;
    std::string ErrorDataText(MemoryAccessSize size) const;

private:
    bool Answered() const;
    void RequestResult();

    CDevice& m_device;
    MemoryTestState m_state = MemoryTestState::Opening;
    Clock::time_point m_openedAt{};
    uint32_t m_memoryStart = 0;
    uint32_t m_memoryEnd = 0;
    MemoryTestResult m_result;
};

inline constexpr char kMemoryNoAnswerText[] = "The board did not report its test memory.";
