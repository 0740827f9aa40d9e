// Every fault, written as olvane-sim takes it on its command line, and what the PC then sees.
#include <gtest/gtest.h>

#include <poll.h>

#include "links/HidSocketTransport.h"
#include "protocol/CommandSet.h"
#include "protocol/Frame.h"
#include "sim/SimulatedBoard.h"
#include "test/sim/SimClients.h"

namespace {

using namespace std::chrono_literals;

// A board started with faults given as command-line texts.
std::unique_ptr<CSimulatedBoard> StartWithFaults(BoardKind kind, std::initializer_list<const char*> texts)
{
    // Each text is parsed for the given kind. A text that fails to parse is reported through
    // EXPECT and left out, so the board starts with the remaining faults. A failed start returns
    // null after recording the error.
    SimulatedBoardOptions options;
    options.kind = kind;
    for (const char* text : texts) {
        std::string error;
        const auto fault = ParseFaultSpec(text, kind, error);
        EXPECT_TRUE(fault) << text << ": " << error;
        if (fault)
            options.faults.push_back(*fault);
    }
    std::string error;
    auto board = CSimulatedBoard::Start(options, error);
    EXPECT_TRUE(board) << error;
    return board;
}

// Same hand-built status read as in the conformance test; it is sent raw where a test must not go
// through Exchange.
const std::vector<uint8_t> kStatusRead{0x15, 0xEA, 0x00, 0x00}; // CMD_READ_RELAY_STATUS

} // namespace

TEST(Faults, CardAnswerFaultsChangeTheFrameAsAsked)
{
    // Each @nth=k fault hits only the k-th exchange counted from the board's start, so every
    // exchange in this test is tied to its position: 1 identity, 2 to 8 status reads, 9 a normal
    // status read.
    auto board = StartWithFaults(BoardKind::Relay, {"bad-checksum@nth=1", "length-257@nth=2", "wrong-type@nth=3",
                                                    "wrong-type:5@nth=4", "error:6@nth=5", "short@nth=6",
                                                    "short:10@nth=7", "no-answer@nth=8"});
    CCardClient pc(board->DevicePath());
    const std::vector<uint8_t> good = pc.Exchange(CMD_READ_IDENTITY);
    ASSERT_EQ(good.size(), 124u) << "exchange 1 is the identity, checksum spoiled";
    EXPECT_NE(good[1], FrameChecksum(good[0], std::span(good).subspan(4)));

    pc.Send(kStatusRead);
    // The header is read by byte count rather than as a frame, so the declared 257 can be seen and
    // the body drained, keeping the stream aligned for exchange 3.
    const std::vector<uint8_t> header = pc.Receive(4, 1000);
    ASSERT_EQ(header.size(), 4u);
    // The length is little-endian: 0x01 | 0x01 << 8 gives 257.
    EXPECT_EQ(header[2] | header[3] << 8, 257);
    EXPECT_EQ(pc.Receive(257, 1000).size(), 257u) << "the board sends what its length says";

    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS)[0], 9);
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS)[0], RSP_CLOCK);
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS), EncodeFrame(RSP_ERROR, std::vector<uint8_t>{CMD_READ_RELAY_STATUS, 6}));
    // A plain short halves the record, 62 to 31; short:10 sends exactly 10 record bytes.
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS).size(), 4u + 31u) << "half of 62";
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS).size(), 4u + 10u);
    EXPECT_TRUE(pc.Exchange(CMD_READ_RELAY_STATUS, {}, 300).empty()) << "exchange 8 carried out, unanswered";
    EXPECT_EQ(pc.Exchange(CMD_READ_RELAY_STATUS).size(), 4u + 62u) << "exchange 9 is normal";
    // The unanswered exchange 8 is still counted, giving nine in all.
    EXPECT_EQ(board->ExchangeCount(), 9u);
}

TEST(Faults, PerCommandFaultsHitEveryExchangeOfThatCommandOnly)
{
    auto board = StartWithFaults(BoardKind::Sensor, {"late:150@cmd=22", "error:1@cmd=27"});
    CCardClient pc(board->DevicePath());
    // The loop runs twice to show a per-command fault is not used up by its first hit.
    for (int i = 0; i < 2; ++i) {
        const auto sent = std::chrono::steady_clock::now();
        EXPECT_TRUE(pc.Exchange(CMD_READ_SENSOR_STATUS, {}, 100).empty()) << "not within 100 ms";
        // The late frame must be taken here; otherwise the configuration exchange below would read
        // this stale status answer.
        EXPECT_EQ(pc.ReceiveFrame(1000).size(), 4u + 192u) << "but it comes";
        EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
        EXPECT_EQ(pc.Exchange(CMD_READ_SENSOR_CONFIGURATION),
                  EncodeFrame(RSP_ERROR, std::vector<uint8_t>{CMD_READ_SENSOR_CONFIGURATION, 1}));
    }
    // The identity read is not selected by either fault, so it is answered normally.
    EXPECT_EQ(pc.Exchange(CMD_READ_IDENTITY).size(), 124u) << "other commands are answered";
}

TEST(Faults, RestartFaultGivesARestartReport)
{
    auto board = StartWithFaults(BoardKind::Relay, {"restart@cmd=26"});
    CCardClient pc(board->DevicePath());
    pc.Record(CMD_READ_IDENTITY);
    // The restarted flag is clear before the fault so the later check shows a change, not a
    // start-up state.
    EXPECT_EQ(RecordFrom<RELAY_STATUS>(pc.Record(CMD_READ_RELAY_STATUS)).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
    // The write is acknowledged before the restart takes effect, so the PC sees a normal answer.
    EXPECT_EQ(pc.Record(CMD_WRITE_RELAY_CONFIGURATION, std::vector<uint8_t>(60, 0)),
              std::vector<uint8_t>{CMD_WRITE_RELAY_CONFIGURATION}) << "answered, then restarted";
    EXPECT_NE(RecordFrom<RELAY_STATUS>(pc.Record(CMD_READ_RELAY_STATUS)).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
}

TEST(Faults, TimedRestartOfTheMainBoard)
{
    // An after= fault fires on elapsed time, not on an exchange, so the test polls pushed statuses
    // until one carries the flag.
    auto board = StartWithFaults(BoardKind::Main, {"restart@after=200"});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    uint8_t type = 0;
    pc.Exchange(CMD_READ_IDENTITY, {}, type);
    EXPECT_EQ(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
    EXPECT_TRUE(WaitUntil([&] {
        return (RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_statusFlags & STATUS_FLAG_RESTARTED) != 0;
    }));
}

TEST(Faults, CardUnplugClosesThePtyAndPlugsInAgain)
{
    // A new client is opened on the path read after replugging, because the old descriptor belongs
    // to the closed pseudo-terminal and the path may differ.
    auto board = StartWithFaults(BoardKind::Relay, {"unplug:200@cmd=21"});
    const std::string first = board->DevicePath();
    CCardClient pc(first);
    EXPECT_EQ(pc.Exchange(CMD_READ_IDENTITY).size(), 124u);
    pc.Send(kStatusRead);
    // The status read is what triggers the unplug, so it gets no answer.
    EXPECT_TRUE(pc.ReceiveFrame(300).empty());
    EXPECT_TRUE(board->DevicePath().empty()) << "unplugged";
    ASSERT_TRUE(WaitUntil([&] { return !board->DevicePath().empty(); }));
    CCardClient again(board->DevicePath());
    ASSERT_TRUE(again.IsOpen());
    EXPECT_EQ(again.Exchange(CMD_READ_IDENTITY).size(), 124u);
}

TEST(Faults, MainBoardUnplugDropsTheConnectionAndRefusesNewOnes)
{
    auto board = StartWithFaults(BoardKind::Main, {"unplug:300@cmd=1"});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    ASSERT_TRUE(pc.Send(CMD_READ_IDENTITY));
    // Reports already queued may still come; then the device is gone.
    std::vector<uint8_t> report(kMaxHidReport);
    ssize_t n = 0;
    // Queued reports are drained until a read fails; errno is checked right after, before any
    // other call can overwrite it.
    ASSERT_TRUE(WaitUntil([&] {
        n = pc.Transport().ReadReport(report);
        return n < 0;
    }));
    EXPECT_EQ(errno, ENODEV);
    pc.Transport().Close();
    // While unplugged, opening fails with ENODEV. The wait below then covers the 300-unit unplug
    // time until Open succeeds again.
    EXPECT_FALSE(pc.Transport().Open());
    EXPECT_EQ(errno, ENODEV);
    ASSERT_TRUE(WaitUntil([&] { return pc.Transport().Open(); }));
    EXPECT_FALSE(pc.NextStatus().empty()) << "plugged in again, pushing";
}

TEST(Faults, HidSilenceStopsThePushesForItsTime)
{
    auto board = StartWithFaults(BoardKind::Main, {"hid-silence:400@nth=1"});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    uint8_t type = 0;
    pc.Exchange(CMD_READ_IDENTITY, {}, type);
    EXPECT_EQ(type, RSP_IDENTITY) << "commands are still answered";
    // The longest gap between two pushes in the next second spans the silence.
    auto last = std::chrono::steady_clock::now();
    // A zero duration of the clock's own type, so std::max can compare it with later gaps.
    auto longest = last - last;
    const auto end = last + 1s;
    // The loop ends after one second, or as soon as no push arrives within 1000 ms.
    while (std::chrono::steady_clock::now() < end && !pc.NextStatus(1000).empty()) {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
    // 350 ms leaves slack below the 400 ms silence for timing jitter.
    EXPECT_GE(longest, 350ms);
    EXPECT_LT(std::chrono::steady_clock::now() - last, 200ms) << "pushing again";
}

TEST(Faults, MainBoardDeclaresOverlongReportsAndSendsThem)
{
    auto board = StartWithFaults(BoardKind::Main, {"report-length:3000"});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    EXPECT_EQ(pc.Info().inputReportLength, 3000);
    EXPECT_EQ(pc.Info().outputReportLength, 3000);
    std::vector<uint8_t> report(4000);
    // The 4000-byte buffer holds a whole 3000-byte report, so the read returns its full length.
    ASSERT_TRUE(WaitUntil([&] { return pc.Transport().ReadReport(report) == 3000; }));
    std::vector<uint8_t> tooSmall(kMaxHidReport);
    ASSERT_TRUE(WaitUntil([&] { return pc.Transport().ReadReport(tooSmall) != 0; }));
    EXPECT_EQ(errno, EMSGSIZE) << "a link with 2050-byte buffers is told, not handed half a report";
}

TEST(Faults, MainBoardAnswerFaults)
{
    // Faults apply by exchange number: 1 short, 2 wrong type, 3 error, 4 no answer, 5 late. Each
    // exchange below therefore meets exactly one fault.
    auto board = StartWithFaults(BoardKind::Main, {"short@nth=1", "wrong-type:30@nth=2", "error:3@nth=3", "no-answer@nth=4",
                                                   "late:200@nth=5"});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    ASSERT_TRUE(pc.Send(CMD_READ_IDENTITY));
    EXPECT_EQ(pc.Answer().size(), pc.Info().inputReportLength / 2u) << "a short report";
    uint8_t type = 0;
    pc.Exchange(CMD_READ_IDENTITY, {}, type);
    EXPECT_EQ(type, 30);
    const std::vector<uint8_t> refused = pc.Exchange(CMD_READ_CLOCK, {}, type);
    EXPECT_EQ(type, RSP_ERROR);
    EXPECT_EQ(refused[0], CMD_READ_CLOCK);
    EXPECT_EQ(refused[1], 3);
    ASSERT_TRUE(pc.Send(CMD_READ_CLOCK));
    EXPECT_TRUE(pc.Answer(300).empty());
    ASSERT_TRUE(pc.Send(CMD_READ_CLOCK));
    EXPECT_TRUE(pc.Answer(150).empty());
    // In the raw report the answer type is byte 1, hence late[1].
    const std::vector<uint8_t> late = pc.Answer(1000);
    ASSERT_GE(late.size(), 2u);
    EXPECT_EQ(late[1], RSP_CLOCK);
}

TEST(Faults, SpecsTheBoardCannotInjectAreRefused)
{
    // The specs cover unknown names, a missing or unexpected value, numbers above 255, nth=0,
    // selectors a fault does not take, unknown selectors, and faults offered for a board kind they
    // do not apply to.
    const std::pair<const char*, BoardKind> rows[] = {
        {"bogus", BoardKind::Relay},
        {"late", BoardKind::Relay},
        {"restart:5", BoardKind::Relay},
        {"error:256", BoardKind::Sensor},
        {"no-answer@cmd=256", BoardKind::Sensor},
        {"no-answer@nth=0", BoardKind::Sensor},
        {"no-answer@after=10", BoardKind::Sensor},
        {"late:10@when=3", BoardKind::Sensor},
        {"bad-checksum", BoardKind::Main},
        {"length-257@cmd=1", BoardKind::Main},
        {"hid-silence:100", BoardKind::Relay},
        {"report-length:3000", BoardKind::Sensor},
        {"report-length:3000@cmd=1", BoardKind::Main},
        {"test-exit", BoardKind::Main},
        {"test-exit:100@cmd=3", BoardKind::Relay},
        {"test-exit:100@after=50", BoardKind::Sensor},
    };
    for (auto [text, kind] : rows) {
        std::string error;
        EXPECT_FALSE(ParseFaultSpec(text, kind, error)) << text;
        // Each refusal must also explain itself in error, not only return nothing.
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Faults, TestExitDropsTheBoardOutOfItsTestModes)
{
    // Every test mode lasts 200 ms; the status shows it, then test state 0 again.
    auto board = StartWithFaults(BoardKind::Relay, {"test-exit:200"});
    CCardClient pc(board->DevicePath());
    // at() throws on a short answer instead of reading past its end, and gtest reports the throw
    // as a failure.
    auto testState = [&] { return pc.Exchange(CMD_READ_RELAY_STATUS).at(4 + 6); };
    const uint8_t leds[] = {TEST_MODE_LEDS, 0, 0, 0};
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(pc.Exchange(CMD_SET_TEST_MODE, leds), EncodeFrame(RSP_ACK, std::vector<uint8_t>{CMD_SET_TEST_MODE}));
        const auto entered = std::chrono::steady_clock::now();
        EXPECT_EQ(testState(), TEST_MODE_LEDS);
        EXPECT_TRUE(WaitUntil([&] { return testState() == 0; }));
        // 190 ms leaves slack below the 200 ms test-mode time.
        EXPECT_GE(std::chrono::steady_clock::now() - entered, 190ms);
    }

    // Once, at a time: the board in a test mode then falls out of it.
    auto once = StartWithFaults(BoardKind::Relay, {"test-exit@after=800"});
    CCardClient pc2(once->DevicePath());
    // Five bytes is an acknowledgement: the 4-byte header plus the one-byte record.
    ASSERT_EQ(pc2.Exchange(CMD_SET_TEST_MODE, leds).size(), 5u);
    EXPECT_EQ(pc2.Exchange(CMD_READ_RELAY_STATUS).at(4 + 6), TEST_MODE_LEDS);
    EXPECT_TRUE(WaitUntil([&] { return pc2.Exchange(CMD_READ_RELAY_STATUS).at(4 + 6) == 0; }, 3000));
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(pc2.Exchange(CMD_SET_TEST_MODE, leds).size(), 5u);
    std::this_thread::sleep_for(300ms);
    // After re-entering, the mode is still set 300 ms later, past the 200 ms the repeating fault
    // allows, so the timed exit happened only once.
    EXPECT_EQ(pc2.Exchange(CMD_READ_RELAY_STATUS).at(4 + 6), TEST_MODE_LEDS) << "only once";
}

TEST(Faults, EveryFrameIsTracedBothWays)
{
    auto board = StartWithFaults(BoardKind::Relay, {});
    CCardClient pc(board->DevicePath());
    // The time is taken before sending, so the received frame's timestamp cannot be earlier than
    // it.
    const int64_t before = MonotonicMs();
    pc.Send(kStatusRead);
    const std::vector<uint8_t> answer = pc.ReceiveFrame();
    const std::vector<TraceEntry> trace = board->Trace();
    // With no faults, exactly two entries exist: the received command (tx false) followed by the
    // sent answer (tx true).
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_FALSE(trace[0].tx);
    EXPECT_EQ(trace[0].bytes, kStatusRead);
    EXPECT_TRUE(trace[1].tx);
    EXPECT_EQ(trace[1].bytes, answer);
    EXPECT_GE(trace[0].ms, before);
    EXPECT_LE(trace[0].ms, trace[1].ms);
    // A trace line is the millisecond time, the direction, then the bytes as uppercase two-digit
    // hex separated by spaces.
    EXPECT_EQ(FormatTraceLine(trace[0]), std::to_string(trace[0].ms) + " rx 15 EA 00 00");
}
