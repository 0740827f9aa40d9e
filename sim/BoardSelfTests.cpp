/*
 * Simulates the main board's self-tests (memory, SD card, USB drive, log saving, Modbus loop-back,
 * card slots) as runs that depend only on elapsed time. A start request records when a run began
 * and how many passes it needs, and each status query works out progress from the time since then,
 * so nothing has to advance in the background. Put and Take copy values into and out of byte
 * records at fixed offsets. Failures scripted through SetFailure are bits of m_failures, and they
 * turn a finished or part-finished run into a failure result.
 */
#include "sim/BoardSelfTests.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The caller must size the record so that offset plus sizeof(T) fits; memcpy lets the offset be
// unaligned.
template <class T> void Put(std::vector<uint8_t>& record, std::size_t offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// The request must hold offset plus sizeof(T) bytes; the value is copied in host byte order.
template <class T> T Take(std::span<const uint8_t> request, std::size_t offset)
{
    T value{};
    std::memcpy(&value, request.data() + offset, sizeof value);
    return value;
}

// The SD card: 512-byte blocks, 7,744,512 of them (3.7 GB).
constexpr uint16_t kBlockSize = 512;
constexpr uint32_t kTotalBlocks = 7'744'512;
constexpr uint32_t kMaxTestBytes = 65536;
constexpr uint16_t kSensorDataDays = 365;
// The flash drive: 4 KB clusters, 8 GB, a firmware file and twelve log files.
constexpr uint16_t kClusterSize = 4096;
constexpr uint32_t kTotalClusters = 1'953'125;
constexpr uint8_t kLogFiles = 12;
constexpr char kDfuName[8] = {'O', 'L', 'V', '0', '2', '0', '3', 0};
// Saving the logs: three files of 40 blocks (a block a millisecond unless paced otherwise).
constexpr uint32_t kSaveFiles = 3;
constexpr uint32_t kSaveFileBlocks = 40;
constexpr std::chrono::milliseconds kQuickPass{5};
constexpr uint32_t kCommunicationTries = 50;
constexpr uint16_t kModbusMaxMessageSize = 256;

} // namespace

// The match is exact and case-sensitive; any other name gives nullopt.
std::optional<SelfTestFailure> ParseSelfTestFailure(std::string_view name)
{
    static constexpr std::pair<std::string_view, SelfTestFailure> kNames[] = {
        {"memory", SelfTestFailure::Memory},      {"sdcard", SelfTestFailure::Sdcard},
        {"usb-drive", SelfTestFailure::UsbDrive}, {"save-logs", SelfTestFailure::SaveLogs},
        {"modbus", SelfTestFailure::Modbus}};
    for (const auto& [text, failure] : kNames)
        if (text == name)
            return failure;
    return std::nullopt;
}

void CBoardSelfTests::SetFailure(SelfTestFailure failure, bool on)
{
    // Each failure owns the bit given by its enum value, so switching one on or off leaves the
    // others as they were.
    const uint32_t bit = 1u << static_cast<int>(failure);
    m_failures = on ? m_failures | bit : m_failures & ~bit;
}

// Gives the whole passes elapsed, capped at total: since plus 23 ms with a 5 ms pass and total 3
// gives 23/5 = 4, capped to 3. A time at or before since gives 0.
uint32_t CBoardSelfTests::Passes(TimePoint since, TimePoint now, uint32_t total, std::chrono::milliseconds pass)
{
    if (now <= since)
        return 0;
    const auto passes = static_cast<uint64_t>((now - since) / pass);
    return static_cast<uint32_t>(std::min<uint64_t>(passes, total));
}

// ---- memory ----

bool CBoardSelfTests::StartMemoryTest(std::span<const uint8_t> request, TimePoint now)
{
    // start, end, data, iterations (u32 each), then test type, access type, access size
    const auto start = Take<uint32_t>(request, 0), end = Take<uint32_t>(request, 4);
    const auto iterations = Take<uint32_t>(request, 12);
    const uint8_t type = request[16];
    // Test type 3 is the stop request; access type above 1 or access size above 2 is refused.
    if (type > 3 || request[17] > 1 || request[18] > 2)
        return false;
    // Stopping freezes the count at the passes done so far. A second stop keeps the first count,
    // and with no run the stop is still accepted.
    if (type == 3) {
        if (m_memory && !m_memory->stopped) {
            m_memory->stoppedAt = Passes(m_memory->since, now, m_memory->iterations);
            m_memory->stopped = true;
        }
        return true;
    }
    // The range must lie inside the board's memory. With start 0xC0000000 and size 0x200000, an
    // end of 0xC01FFFFF passes and 0xC0200000 is refused. A new run replaces any earlier one.
    if (end < start || start < m_memoryStart || end - m_memoryStart >= m_memorySize)
        return false;
    m_memory = MemoryRun{now, iterations};
    return true;
}

std::vector<uint8_t> CBoardSelfTests::MemoryTestResult(TimePoint now) const
{
    // The record starts zero-filled, and the memory range is reported even before any test has
    // run.
    std::vector<uint8_t> r(sizeof(MEMORY_TEST_RESULT));
    Put(r, 4, m_memoryStart);
    Put(r, 8, m_memorySize);
    if (!m_memory)
        return r;
    const uint32_t done = m_memory->stopped ? m_memory->stoppedAt : Passes(m_memory->since, now, m_memory->iterations);
    // Offset 0 is 1 only while the run is neither stopped nor finished.
    Put(r, 0, uint32_t{!m_memory->stopped && done < m_memory->iterations});
    // A scripted memory failure shows only after a pass: the error count equals the passes done,
    // together with a fixed address and data word.
    if (Failing(SelfTestFailure::Memory) && done > 0) {
        Put(r, 24, done);
        Put(r, 28, kMemoryErrorAddress);
        Put(r, 32, kMemoryErrorData);
    }
    Put(r, 36, done);
    Put(r, 40, m_memory->iterations);
    return r;
}

// ---- requests of CMD_MAIN_TEST ----

bool CBoardSelfTests::MainTest(std::span<const uint8_t> request, TimePoint now)
{
    // Size and iterations are read at these offsets for every sub-command, so the request must be
    // long enough even for those that ignore them.
    const auto size = Take<uint32_t>(request, 28), iterations = Take<uint32_t>(request, 32);
    // A stop freezes the run's count once; a later stop keeps the earlier count.
    auto stop = [&](std::optional<Run>& run, std::chrono::milliseconds pass) {
        if (run && !run->stoppedAt)
            run->stoppedAt = Passes(run->since, now, run->total, pass);
    };
    switch (request[0]) {
    case 18: m_macRead = true; return true;
    case 19:
        // Masking keeps the slot between 0 and 7, which indexes m_slotTypes and fills output pin
        // bits 7 to 9.
        m_slot = Take<uint32_t>(request, 40) & 7;
        return true;
    case 20: m_slotReset = true; return true;
    case 21: m_slotReset = false; return true;
    case 22: m_slotBoot = true; return true;
    case 23: m_slotBoot = false; return true;
    case 24:
        m_modbusMessageSize = static_cast<uint16_t>(size);
        // Zero iterations drops the loop-back run, so the diagnostics report state 0 and no
        // passes.
        if (iterations == 0) {
            m_modbus.reset(); // stopped: idle again
            return true;
        }
        m_modbusIterations = iterations;
        m_modbus = Run{now, iterations, std::nullopt};
        return true;
    case 25:
    case 26:
        // Sub-command 25 starts at the requested block, and 26 starts at block 0.
        m_sdcardFirstBlock = request[0] == 25 ? Take<uint32_t>(request, 36) : 0;
        m_sdcardIterations = iterations;
        m_sdcardTest = Run{now, iterations, std::nullopt};
        return true;
    case 27:
        // The communication test always makes kCommunicationTries tries.
        m_sdcardCommunication = Run{now, kCommunicationTries, std::nullopt};
        return true;
    case 28:
        stop(m_sdcardTest, kQuickPass);
        stop(m_sdcardCommunication, kQuickPass);
        return true;
    case 32:
        // A non-zero count starts saving 120 blocks (3 files of 40); zero stops the save at the
        // blocks paced by m_saveBlock.
        if (iterations)
            m_save = Run{now, kSaveFiles * kSaveFileBlocks, std::nullopt};
        else
            stop(m_save, m_saveBlock);
        return true;
    case 33:
        if (iterations == 0) {
            m_driveTest.reset();
            return true;
        }
        // The stored iteration count is cut to 16 bits, while the run's total keeps all 32.
        m_driveIterations = static_cast<uint16_t>(iterations);
        m_driveFiles = request[41];
        m_driveFileSize = size;
        m_driveTest = Run{now, iterations, std::nullopt};
        return true;
    default: return false;
    }
}

void CBoardSelfTests::EndTests(TimePoint now)
{
    // The memory run is frozen instead of dropped, so its result stays readable. The SD card test,
    // drive test and log save are left as they were.
    if (m_memory && !m_memory->stopped) {
        m_memory->stoppedAt = Passes(m_memory->since, now, m_memory->iterations);
        m_memory->stopped = true;
    }
    m_modbus.reset();
    m_sdcardCommunication.reset();
    m_slot = 0;
    m_slotReset = m_slotBoot = false;
}

// ---- SD card ----

std::vector<uint8_t> CBoardSelfTests::SdcardStatus(TimePoint now) const
{
    std::vector<uint8_t> r(sizeof(SDCARD_STATUS));
    uint8_t result = 0;
    uint32_t done = 0;
    if (m_sdcardTest) {
        done = m_sdcardTest->stoppedAt ? *m_sdcardTest->stoppedAt : Passes(m_sdcardTest->since, now, m_sdcardTest->total, kQuickPass);
        // The result is 0 with no test, 1 while running, 3 once stopped, 2 when it passes and 4
        // when a scripted failure is set. The failure shows only after every pass.
        result = m_sdcardTest->stoppedAt ? 3 : done < m_sdcardTest->total ? 1 : Failing(SelfTestFailure::Sdcard) ? 4 : 2;
    }
    // The state is 2 only while a communication run is unfinished and not stopped; otherwise it is
    // 3. Tries fall back to m_commTries when no run exists.
    uint8_t state = 3;
    uint32_t tries = m_commTries;
    if (m_sdcardCommunication) {
        tries = m_sdcardCommunication->stoppedAt
                    ? *m_sdcardCommunication->stoppedAt
                    : Passes(m_sdcardCommunication->since, now, m_sdcardCommunication->total, kQuickPass);
        if (!m_sdcardCommunication->stoppedAt && tries < m_sdcardCommunication->total)
            state = 2;
    }
    Put(r, 0, kMaxTestBytes);
    Put(r, 4, result);
    Put(r, 5, state);
    Put(r, 6, kBlockSize);
    Put(r, 8, kTotalBlocks);
    Put(r, 12, uint32_t{5'000'000});
    Put(r, 16, uint32_t{20'480});
    Put(r, 20, uint32_t{40'960});
    Put(r, 24, uint32_t{300'000});
    Put(r, 28, uint32_t{1'000'000});
    Put(r, 32, m_sdcardFirstBlock);
    Put(r, 36, done);
    Put(r, 40, m_sdcardIterations);
    Put(r, 46, kSensorDataDays);
    Put(r, 56, tries);
    Put(r, 60, uint32_t{0});
    Put(r, 64, uint8_t{1});
    return r;
}

// ---- USB flash drive ----

std::vector<uint8_t> CBoardSelfTests::UsbDriveStatus(TimePoint now) const
{
    std::vector<uint8_t> r(sizeof(USB_DRIVE_STATUS));
    Put(r, 0, kTotalClusters);
    Put(r, 4, uint32_t{1'500'000});
    Put(r, 8, kClusterSize);
    Put(r, 10, uint8_t{7}); // Ready
    Put(r, 11, m_driveFiles);
    Put(r, 12, m_driveIterations);
    Put(r, 14, kLogFiles);
    int8_t errorStep = -1;
    uint8_t result = 0;
    uint32_t done = 0;
    if (m_driveTest) {
        // This run has no frozen count, because stopping it with zero iterations removes it
        // instead.
        done = Passes(m_driveTest->since, now, m_driveTest->total, kQuickPass);
        if (done < m_driveTest->total) {
            result = 1;
        } else if (Failing(SelfTestFailure::UsbDrive)) {
            result = 4; // Write Data Failure
            errorStep = 4; // File Write
        } else {
            result = 2;
        }
    }
    Put(r, 16, errorStep);
    Put(r, 18, result);
    uint8_t saveState = 0;
    uint32_t fileIndex = 0, blocksDone = 0;
    if (m_save) {
        uint32_t blocks = m_save->stoppedAt ? *m_save->stoppedAt : Passes(m_save->since, now, m_save->total, m_saveBlock);
        // A scripted save failure stops at the end of the first file. Its 40 blocks give file 2
        // with 0 blocks done and state 5. Without the failure, 85 blocks give file 85/40+1 = 3
        // with 5 blocks, and 120 blocks are capped at file 3 with 40.
        const bool failing = Failing(SelfTestFailure::SaveLogs) && blocks >= kSaveFileBlocks;
        if (failing)
            blocks = kSaveFileBlocks;
        fileIndex = std::min(blocks / kSaveFileBlocks + 1, kSaveFiles);
        blocksDone = blocks - (fileIndex - 1) * kSaveFileBlocks;
        saveState = failing ? 5 : m_save->stoppedAt ? 3 : blocks < m_save->total ? 1 : 2;
    }
    Put(r, 19, saveState);
    Put(r, 20, done);
    Put(r, 24, m_driveFileSize);
    // The file and block counts read 0 until a log save has been requested.
    Put(r, 28, m_save ? kSaveFiles : 0);
    Put(r, 32, fileIndex);
    Put(r, 36, m_save ? kSaveFileBlocks : 0);
    Put(r, 40, blocksDone);
    std::memcpy(r.data() + 44, kDfuName, sizeof kDfuName);
    return r;
}

// ---- Modbus, network, card slots ----

void CBoardSelfTests::FillDiagnostics(MAIN_DIAGNOSTICS& d, TimePoint now) const
{
    d.m_modbusMaxMessageSize = kModbusMaxMessageSize;
    d.m_modbusMessageSize = m_modbusMessageSize;
    d.m_modbusIterations = m_modbusIterations;
    d.m_modbusTestState = 0;
    d.m_modbusIterationsDone = 0;
    if (m_modbus) {
        uint32_t done = Passes(m_modbus->since, now, m_modbus->total, kQuickPass);
        // A scripted Modbus failure halts at half the total and reports state 3; a total of 101
        // stops at 50.
        const bool failing = Failing(SelfTestFailure::Modbus) && done >= m_modbus->total / 2;
        if (failing)
            done = m_modbus->total / 2;
        d.m_modbusIterationsDone = done;
        d.m_modbusTestState = failing ? 3 : done < m_modbus->total ? 1 : 2;
    }
    // The simulated board sits on this machine: its address is the loopback's, so the Ethernet
    // test's echo never leaves the machine.
    const uint8_t ip[4] = {127, 0, 0, 1}, mask[4] = {255, 0, 0, 0}, gateway[4] = {0, 0, 0, 0};
    std::memcpy(d.m_ipAddress, ip, 4);
    std::memcpy(d.m_subnetMask, mask, 4);
    std::memcpy(d.m_gatewayAddress, gateway, 4);
    // The MAC address is known once the board has been asked to read it.
    const uint8_t mac[6] = {0x02, 0x4F, 0x4C, 0x00, 0x01, 0x17};
    // The MAC stays zeros until sub-command 18 has asked for it, and nothing in this code clears
    // that request again.
    if (m_macRead)
        std::memcpy(d.m_macAddress, mac, sizeof mac);
    else
        std::memset(d.m_macAddress, 0, sizeof d.m_macAddress);
    std::copy(m_slotTypes.begin(), m_slotTypes.end(), d.m_cardSlotTypes);
}

uint32_t CBoardSelfTests::CardSlotOutputPins() const
{
    // Bit 10 is set while the slot reset is off and cleared while it is held. Slot 3 with reset
    // held and boot on gives 3<<7 | 1<<11 = 0x980.
    return m_slot << 7 | (m_slotReset ? 0u : 1u << 10) | (m_slotBoot ? 1u << 11 : 0u);
}

uint32_t CBoardSelfTests::CardPresentInputPins() const
{
    // A sensor card pulls input 0, a relay card input 5; an empty slot reads both, a wireless
    // card neither.
    switch (m_slotTypes[m_slot]) {
    case 0: return 1u << 0 | 1u << 5;
    case 1: return 1u << 0;
    case 2: return 1u << 5;
    default: return 0;
    }
}
