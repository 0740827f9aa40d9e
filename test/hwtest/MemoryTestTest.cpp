// The memory test: the hexadecimal reading rule, the checks of a request in their order, and the
// procedure against the simulated main board (its memory, a run to its end, a stop, an injected
// error shown by access size). The board's answer must be in before anything may start: a bare
// device that never answers, or answers with an empty record, refuses to start.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "hwtest/MemoryTest.h"
#include "protocol/Device.h"
#include "test/hwtest/HwTestRig.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

using namespace std::chrono_literals;

// Ticks every 10 ms until `done` holds or `limit` has passed.
bool TickUntil(CMemoryTest& test, const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms)
{
    // The deadline is checked before each tick. An error returned by Tick is recorded as a failure
    // but does not end the wait.
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (auto error = test.Tick())
            ADD_FAILURE() << error->Message();
        if (done())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The first four fields are consecutive 32-bit words. MemoryRequests fills them with one 16-byte
// copy from the start of the payload, then takes bytes 16 to 18 one by one.
struct SentMemoryRequest {
    uint32_t start, end, data, iterations;
    uint8_t type, accessType, accessSize;
};
std::vector<SentMemoryRequest> MemoryRequests(const CSimulatedBoard& board)
{
    std::vector<SentMemoryRequest> out;
    for (const auto& p : ReceivedPayloads(board, CMD_MEMORY_TEST)) {
        SentMemoryRequest r{};
        std::memcpy(&r.start, p.data(), 16);
        r.type = p[16];
        r.accessType = p[17];
        r.accessSize = p[18];
        out.push_back(r);
    }
    return out;
}

TEST(MemoryTest, ReadsHexadecimalTextsUpToTheFirstOtherCharacter)
{
    // Leading spaces are skipped and lowercase is accepted. Reading stops at the first non-hex
    // character or after eight digits. For example, "C000000G" gives 0x0C000000 and "123456789"
    // gives 0x12345678. With no digit at all the result is nullopt, and "-1" is among those cases.
    const std::pair<const char*, std::optional<uint32_t>> rows[] = {
        {"C0000000", 0xC0000000u}, {"C01FFFFF", 0xC01FFFFFu}, {"  c01fffff", 0xC01FFFFFu},
        {"C000000G", 0x0C000000u}, {"123456789", 0x12345678u}, {"55AA55AA", 0x55AA55AAu},
        {"G0000000", std::nullopt}, {"", std::nullopt},        {"   ", std::nullopt},
        {"-1", std::nullopt},       {"0", 0u}};
    for (auto [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseMemoryHex(text), expected);
    }
}

TEST(MemoryTest, ShowsErrorDataByAccessSizeAndAddressesAsEightDigits)
{
    // The access size sets a minimum width of 2, 4 or 8 digits, padded with zeros. A larger value
    // is printed in full.
    EXPECT_EQ(MemoryErrorDataText(0x2345, MemoryAccessSize::Bits16), "2345");
    EXPECT_EQ(MemoryErrorDataText(0x45, MemoryAccessSize::Bits8), "45");
    EXPECT_EQ(MemoryErrorDataText(0x2345, MemoryAccessSize::Bits8), "2345"); // a width, not a mask
    EXPECT_EQ(MemoryErrorDataText(0x2345, MemoryAccessSize::Bits32), "00002345");
    EXPECT_EQ(MemoryErrorDataText(0xAB, MemoryAccessSize::Bits16), "00AB");
    EXPECT_EQ(MemoryAddressText(0xC0000000u), "C0000000");
    EXPECT_EQ(MemoryAddressText(0x1F), "0000001F");
}

TEST(MemoryTest, EnablesTheControlsEachTestTypeUses)
{
    struct Row {
        MemoryTestType type;
        bool running;
        MemoryTestEnabling expected;
    };
    // The six flags are in tie order: access type, data, access size, iterations, start, stop.
    // Scope loop enables all but stop, write/verify drops access type and data, and a full test
    // leaves only start. While running, only stop is enabled.
    const Row rows[] = {
        {MemoryTestType::ScopeLoop, false, {true, true, true, true, true, false}},
        {MemoryTestType::WriteVerify, false, {false, false, true, true, true, false}},
        {MemoryTestType::FullTest, false, {false, false, false, false, true, false}},
        {MemoryTestType::FullTest, true, {false, false, false, false, false, true}},
    };
    for (const Row& r : rows) {
        const MemoryTestEnabling e = MemoryTestEnablingRule(r.type, r.running);
        EXPECT_EQ(std::tie(e.accessType, e.data, e.accessSize, e.iterations, e.start, e.stop),
                  std::tie(r.expected.accessType, r.expected.data, r.expected.accessSize, r.expected.iterations,
                           r.expected.start, r.expected.stop))
            << static_cast<int>(r.type) << " running " << r.running;
    }
}

TEST(MemoryTest, ChecksTheRequestInTheDialogsOrder)
{
    struct Row {
        const char *start, *end, *data;
        const char* message; // nullptr: accepted
    };
    // Checks run in order: parse start, end and data; then start against the minimum and end
    // against the maximum; then start against end. The first row has all three texts bad but
    // reports only the start. A one-address range where start equals end is accepted.
    const Row rows[] = {
        {"G0000000", "ZZ", "ZZ", "Start Address is not a valid HEX number."},
        {"C0000000", "ZZ", "ZZ", "End Address is not a valid HEX number."},
        {"C0000000", "C01FFFFF", "ZZ", "Data is not a valid HEX number."},
        {"BFFFFFFF", "C01FFFFF", "0", "Start address must not be less than C0000000."},
        {"C0000000", "C0200000", "0", "End address must not be greater than C01FFFFF."},
        {"C0100000", "C00FFFFF", "0", "Start address must not be greater than the end address."},
        {"C0000000", "C01FFFFF", "55AA55AA", nullptr},
        {"C01FFFFF", "C01FFFFF", "1", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.start) + " " + r.end + " " + r.data);
        MemoryTestSettings s;
        s.start = r.start;
        s.end = r.end;
        s.data = r.data;
        // The bounds are passed in by the caller; here they are the simulated board's range.
        const auto request = MemoryTestRequest(s, MemoryTestType::WriteVerify, 0xC0000000u, 0xC01FFFFFu);
        if (r.message) {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.Error().Message(), r.message);
        } else {
            ASSERT_TRUE(request);
            uint32_t words[4];
            std::memcpy(words, request->m_bytes, sizeof words);
            EXPECT_EQ(words[0], *ParseMemoryHex(r.start));
            EXPECT_EQ(words[1], *ParseMemoryHex(r.end));
            EXPECT_EQ(words[2], *ParseMemoryHex(r.data));
            // With no other settings, the request goes out with 10 iterations and bytes 16 to 18
            // set to 1, 0 and 2 for a write/verify.
            EXPECT_EQ(words[3], 10u);
            EXPECT_EQ(request->m_bytes[16], 1);
            EXPECT_EQ(request->m_bytes[17], 0);
            EXPECT_EQ(request->m_bytes[18], 2);
        }
    }
}

TEST(MemoryTest, WaitsForTheBoardsAnswerBeforeAnythingMayStart)
{
    using Clock = CMemoryTest::Clock;
    // A board that never answers: opening fails after its bound; nothing was started meanwhile.
    {
        // A device with no board behind it: Open leaves the result read pending, and nothing ever
        // completes it.
        CDevice device;
        CMemoryTest test(device);
        const auto t0 = Clock::now();
        test.Open(t0);
        EXPECT_TRUE(device.IsPending(CMD_READ_MEMORY_TEST_RESULT));
        // Before kResultWait, a tick reports nothing and the state stays Opening.
        EXPECT_FALSE(test.Tick(t0 + 100ms));
        EXPECT_EQ(test.State(), MemoryTestState::Opening);
        // Not even a range that fits any memory (0..0) may start before the answer.
        MemoryTestSettings zero;
        zero.start = zero.end = "00000000";
        // A truthy result from Start means it was refused, and no memory test command was queued.
        const auto early = test.Start(zero);
        ASSERT_TRUE(early);
        EXPECT_FALSE(device.IsPending(CMD_MEMORY_TEST));
        // At kResultWait, Opening gives up. Start stays refused in the Failed state as well.
        const auto error = test.Tick(t0 + CMemoryTest::kResultWait);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), kMemoryNoAnswerText);
        EXPECT_EQ(test.State(), MemoryTestState::Failed);
        EXPECT_TRUE(test.Start(zero));
        EXPECT_FALSE(device.IsPending(CMD_MEMORY_TEST));
    }
    // A record with no memory in it (all zeros) is no answer either: with it the range would be
    // 00000000..FFFFFFFF and any write/verify would pass the bounds.
    {
        CDevice device;
        CMemoryTest test(device);
        test.Open();
        Drain(device);
        // Tick is called with no time here and reports the missing answer at once, without waiting
        // out kResultWait.
        const auto error = test.Tick();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->Message(), kMemoryNoAnswerText);
        MemoryTestSettings wholeSpace;
        wholeSpace.start = "00000000";
        wholeSpace.end = "FFFFFFFF";
        EXPECT_TRUE(test.Start(wholeSpace));
        EXPECT_FALSE(device.IsPending(CMD_MEMORY_TEST));
    }
}

TEST(MemoryTest, RunsOnTheBoardUntilItReportsTheEnd)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    CMemoryTest test(rig.Device());
    test.Open();
    // Ticking in Opening takes the board's answer. The memory range it reports becomes the test's
    // bounds.
    ASSERT_TRUE(TickUntil(test, [&] { return test.State() == MemoryTestState::Idle; }));
    EXPECT_EQ(MemoryAddressText(test.MemoryStart()), "C0000000");
    EXPECT_EQ(MemoryAddressText(test.MemoryEnd()), "C01FFFFF");

    // Only the iterations are changed. The defaults show in the sent request checked below: data
    // 0x55AA55AA, type 1 and access size 2.
    MemoryTestSettings settings;
    settings.iterations = 20;
    ASSERT_FALSE(test.Start(settings));
    EXPECT_TRUE(test.Running());
    // The set keeps only distinct texts, so two or more entries show that the text changed during
    // the run.
    std::set<std::string> progress;
    ASSERT_TRUE(TickUntil(test, [&] {
        if (test.Running())
            progress.insert(test.ProgressText());
        return !test.Running();
    }));
    EXPECT_EQ(test.Result().iterationsDone, 20u);
    EXPECT_EQ(test.ErrorTotalText(), "0");
    EXPECT_EQ(test.ErrorAddressText(), "");
    EXPECT_EQ(test.ErrorDataText(MemoryAccessSize::Bits32), "");
    EXPECT_GE(progress.size(), 2u) << "the progress advanced while it was watched";
    for (const std::string& p : progress)
        EXPECT_NE(p.find(" iterations of 20"), std::string::npos) << p;
    const auto sent = MemoryRequests(rig.Board());
    // A run that ends by itself sends exactly one request, with no stop request after it.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].start, 0xC0000000u);
    EXPECT_EQ(sent[0].end, 0xC01FFFFFu);
    EXPECT_EQ(sent[0].data, 0x55AA55AAu);
    EXPECT_EQ(sent[0].iterations, 20u);
    EXPECT_EQ(sent[0].type, 1);
    EXPECT_EQ(sent[0].accessSize, 2);
}

TEST(MemoryTest, StopAsksTheBoardAndEndsWhenTheBoardSaysSo)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    rig.Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::Memory, true); });
    CMemoryTest test(rig.Device());
    test.Open();
    ASSERT_TRUE(TickUntil(test, [&] { return test.State() == MemoryTestState::Idle; }));
    MemoryTestSettings settings;
    // The iteration count is large enough that the run is still going when Stop is called below.
    settings.iterations = 100000;
    settings.accessSize = MemoryAccessSize::Bits16;
    ASSERT_FALSE(test.Start(settings));
    ASSERT_TRUE(TickUntil(test, [&] { return test.Result().errorCount > 0; }));
    EXPECT_TRUE(test.Running());
    // The injected error's address and data come from the board. The same data is shown 4 or 8
    // digits wide depending on the access size asked for.
    EXPECT_EQ(test.ErrorAddressText(), "C0001234");
    EXPECT_EQ(test.ErrorDataText(MemoryAccessSize::Bits16), "2345");
    EXPECT_EQ(test.ErrorDataText(MemoryAccessSize::Bits32), "00002345");
    // Stop only sends the stop request; Running stays true until a tick sees the board report the
    // end.
    ASSERT_FALSE(test.Stop(settings));
    EXPECT_TRUE(test.Running()) << "running until the board reports it stopped";
    ASSERT_TRUE(TickUntil(test, [&] { return !test.Running(); }));
    EXPECT_LT(test.Result().iterationsDone, 100000u);
    const auto sent = MemoryRequests(rig.Board());
    ASSERT_EQ(sent.size(), 2u);
    // The second request is the stop, type 3. It carries the Bits16 setting as 1, where the
    // default Bits32 went out as 2.
    EXPECT_EQ(sent[1].type, 3);
    EXPECT_EQ(sent[1].accessSize, 1);
}

} // namespace
