/*
 * Decodes MEMORY_TEST_RESULT, parses and formats the dialog's hexadecimal fields, builds
 * MEMORY_TEST_COMMAND after checking it against the board's memory, and runs CMemoryTest's states.
 * Every exchange goes through CDevice: Write sends the command, RequestRead queues a result read,
 * and IsPending tells when both have been answered. Tick then decodes the image that the read
 * filled.
 */
#include "hwtest/MemoryTest.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "protocol/Device.h"

namespace {

// A u32 at a byte offset, copied so that alignment never matters.
uint32_t U32At(const MEMORY_TEST_RESULT& r, std::size_t offset)
{
    uint32_t v = 0;
    std::memcpy(&v, r.m_bytes + offset, sizeof v);
    return v;
}

std::string Format(const char* format, uint32_t value)
{
    // 16 bytes hold the longest output, eight digits plus the terminator.
    char text[16];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

MemoryTestResult ReadMemoryTestResult(const MEMORY_TEST_RESULT& record)
{
    MemoryTestResult r;
    r.running = U32At(record, 0);
    r.memoryStart = U32At(record, 4);
    r.memorySize = U32At(record, 8);
    // The bytes at 12..23 are not read.
    r.errorCount = U32At(record, 24);
    r.errorAddress = U32At(record, 28);
    r.errorData = U32At(record, 32);
    r.iterationsDone = U32At(record, 36);
    r.iterationsTotal = U32At(record, 40);
    return r;
}

std::optional<uint32_t> ParseMemoryHex(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    uint32_t value = 0;
    int digits = 0;
    // Stops after 8 digits, so "123456789" yields 0x12345678 and the value never overflows.
    for (; i < text.size() && digits < 8 && std::isxdigit(static_cast<unsigned char>(text[i])); ++i, ++digits) {
        const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        // Upper-casing lets one expression map both 'a'..'f' and 'A'..'F' to 10..15.
        value = value << 4 | static_cast<uint32_t>(c <= '9' ? c - '0' : c - 'A' + 10);
    }
    if (digits == 0)
        return std::nullopt;
    return value;
}

std::string MemoryErrorDataText(uint32_t data, MemoryAccessSize size)
{
    switch (size) {
    case MemoryAccessSize::Bits8: return Format("%02X", data);
    case MemoryAccessSize::Bits16: return Format("%04X", data);
    // Bits32, and any value outside the enum, fall through to eight digits.
    case MemoryAccessSize::Bits32: break;
    }
    return Format("%08X", data);
}

std::string MemoryAddressText(uint32_t address) { return Format("%08X", address); }

MemoryTestEnabling MemoryTestEnablingRule(MemoryTestType type, bool running)
{
    const bool scope = type == MemoryTestType::ScopeLoop;
    const bool repeated = scope || type == MemoryTestType::WriteVerify;
    // Access type and data apply only to the scope loop, and access size and iterations to it and
    // to write/verify. Start and Stop are enabled by opposite values of `running`.
    return {scope, scope, repeated, repeated, !running, running};
}

CResult<MEMORY_TEST_COMMAND> MemoryTestRequest(const MemoryTestSettings& settings, MemoryTestType type,
                                               uint32_t memoryStart, uint32_t memoryEnd)
{
    const auto start = ParseMemoryHex(settings.start);
    if (!start)
        return CError("Start Address is not a valid HEX number.");
    const auto end = ParseMemoryHex(settings.end);
    if (!end)
        return CError("End Address is not a valid HEX number.");
    const auto data = ParseMemoryHex(settings.data);
    if (!data)
        return CError("Data is not a valid HEX number.");
    // A stop still needs readable texts but skips the bounds, so it can be sent whatever addresses
    // the fields hold.
    if (type != MemoryTestType::Stop) {
        if (*start < memoryStart)
            return CError("Start address must not be less than " + MemoryAddressText(memoryStart) + ".");
        if (*end > memoryEnd)
            return CError("End address must not be greater than " + MemoryAddressText(memoryEnd) + ".");
        if (*start > *end)
            return CError("Start address must not be greater than the end address.");
    }
    MEMORY_TEST_COMMAND request{};
    // Four u32 at 0, 4, 8 and 12 (start, end, data, iterations), then type, access type and access
    // size in bytes 16..18.
    const uint32_t words[4] = {*start, *end, *data, static_cast<uint32_t>(settings.iterations)};
    std::memcpy(request.m_bytes, words, sizeof words);
    request.m_bytes[16] = static_cast<uint8_t>(type);
    request.m_bytes[17] = static_cast<uint8_t>(settings.accessType);
    request.m_bytes[18] = static_cast<uint8_t>(settings.accessSize);
    return request;
}

// ---------------------------------------------------------------- CMemoryTest

CMemoryTest::CMemoryTest(CDevice& device) : m_device(device) {}

bool CMemoryTest::Answered() const
{
    // Both the command and the result read must have left the queue; while a read is pending, the
    // image still holds an older record.
    return !m_device.IsPending(CMD_MEMORY_TEST) && !m_device.IsPending(CMD_READ_MEMORY_TEST_RESULT);
}

void CMemoryTest::RequestResult() { m_device.RequestRead(CMD_READ_MEMORY_TEST_RESULT); }

void CMemoryTest::Open(Clock::time_point now)
{
    // Setting Opening and restarting the clock lets Open run again after a failure.
    m_state = MemoryTestState::Opening;
    m_openedAt = now;
    RequestResult();
}

std::optional<CError> CMemoryTest::Tick(Clock::time_point now)
{
    switch (m_state) {
    case MemoryTestState::Opening:
        if (!Answered()) {
            // Keeps waiting within kResultWait; after that, Failed holds until Open runs again.
            if (now - m_openedAt < kResultWait)
                return std::nullopt;
            m_state = MemoryTestState::Failed;
            return CError(kMemoryNoAnswerText);
        }
        m_result = ReadMemoryTestResult(m_device.Read(&DeviceImage::memoryTestResult));
        // A size of 0 counts as no answer, the same as a time-out.
        if (m_result.memorySize == 0) {
            m_state = MemoryTestState::Failed;
            return CError(kMemoryNoAnswerText);
        }
        m_memoryStart = m_result.memoryStart;
        // The end is inclusive: start C0000000 with size 00200000 gives C01FFFFF.
        m_memoryEnd = m_result.memoryStart + (m_result.memorySize - 1);
        m_state = MemoryTestState::Idle;
        return std::nullopt;
    case MemoryTestState::Running:
        // Only an answer to our own request tells: an older record may still say "stopped".
        if (!Answered())
            return std::nullopt;
        m_result = ReadMemoryTestResult(m_device.Read(&DeviceImage::memoryTestResult));
        // While the board still reports running, each answered Tick queues exactly one more read.
        if (m_result.running == 0)
            m_state = MemoryTestState::Idle;
        else
            RequestResult();
        return std::nullopt;
    case MemoryTestState::Idle: return std::nullopt;
    // Failed returns the error again on every Tick.
    case MemoryTestState::Failed: return CError(kMemoryNoAnswerText);
    }
    return std::nullopt;
}

std::optional<CError> CMemoryTest::Start(const MemoryTestSettings& settings)
{
    // Opening and Failed both refuse with the no-answer text, because the bounds are not yet
    // known.
    if (m_state != MemoryTestState::Idle)
        return CError(m_state == MemoryTestState::Running ? "A memory test is running." : kMemoryNoAnswerText);
    CResult<MEMORY_TEST_COMMAND> request = MemoryTestRequest(settings, settings.type, m_memoryStart, m_memoryEnd);
    if (!request)
        return request.Error();
    if (!m_device.Write(CMD_MEMORY_TEST, *request))
        return CError("Failed to send the memory test request.");
    // Queued after the command, so Answered() in Running waits for both.
    RequestResult();
    // Until the board's first answer: nothing done of what was asked, no error.
    m_result.errorCount = 0;
    m_result.iterationsDone = 0;
    m_result.iterationsTotal = static_cast<uint32_t>(settings.iterations);
    m_state = MemoryTestState::Running;
    return std::nullopt;
}

std::optional<CError> CMemoryTest::Stop(const MemoryTestSettings& settings)
{
    // Allowed in any state, and it leaves the state alone; Tick returns the test to Idle once the
    // board reports running 0.
    CResult<MEMORY_TEST_COMMAND> request = MemoryTestRequest(settings, MemoryTestType::Stop, m_memoryStart, m_memoryEnd);
    if (!request)
        return request.Error();
    if (!m_device.Write(CMD_MEMORY_TEST, *request))
        return CError("Failed to send the memory test request.");
    RequestResult();
    return std::nullopt;
}

std::string CMemoryTest::ProgressText() const
{
    // Empty outside Running, so the progress line clears once the test stops.
    if (!Running())
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%d iterations of %d", static_cast<int>(m_result.iterationsDone),
                  static_cast<int>(m_result.iterationsTotal));
    return text;
}

std::string CMemoryTest::ErrorTotalText() const { return std::to_string(static_cast<int>(m_result.errorCount)); }

std::string CMemoryTest::ErrorAddressText() const
{
    // Empty while the error count is 0, whatever the address field holds.
    return m_result.errorCount ? MemoryAddressText(m_result.errorAddress) : std::string();
}

std::string CMemoryTest::ErrorDataText(MemoryAccessSize size) const
{
    return m_result.errorCount ? MemoryErrorDataText(m_result.errorData, size) : std::string();
}
