// The whole road: hardware poller, links and CDevice against the simulated boards on their real
// transports (a pseudo-terminal for the cards, a listening SOCK_SEQPACKET socket for the main
// board, opened by path as another process would).
#include <gtest/gtest.h>

#include <unistd.h>

#include "base/ServiceLog.h"
#include "links/FixedDeviceList.h"
#include "links/HardwarePoller.h"
#include "protocol/CommandSet.h"
#include "protocol/TestModeRequest.h"
#include "sim/SimulatedBoard.h"
#include "test/links/LinkTestSupport.h"
#include "test/links/NotifyRecorder.h"

using namespace std::chrono_literals;

namespace {

// One simulated board of the given kind with a poller wired to it, built in the constructor and
// torn down in the destructor. The recorder receives both the poller's notifications and the log's
// display lines. Every link state the poller reports is kept in order in states.
struct Rig {
    CServiceLog log;
    CRecorder ui;
    std::unique_ptr<CSimulatedBoard> board;
    std::unique_ptr<CHardwarePoller> poller;
    std::mutex statesMutex;
    // The link-state observer appends here and may run on another thread than the test, so reads
    // and writes both go through statesMutex.
    std::vector<int32_t> states;

    // With clockSet false the board reports an unset clock; the first test relies on this to see a
    // card's clock written at once.
    Rig(BoardKind kind, std::vector<std::string> faults, bool clockSet = true)
    {
        log.SetDisplaySink(&ui);
        SimulatedBoardOptions options;
        options.kind = kind;
        options.clockSet = clockSet;
        // The process id in the socket path keeps two test processes running at the same time from
        // sharing one socket file.
        if (kind == BoardKind::Main)
            options.socketPath = "/tmp/olvane-e2e-" + std::to_string(::getpid()) + ".sock";
        std::string error;
        // Each fault text is parsed for this board kind and handed to the board in the order
        // given.
        for (const auto& f : faults)
            options.faults.push_back(*ParseFaultSpec(f, kind, error));
        board = CSimulatedBoard::Start(options, error);
        EXPECT_TRUE(board) << error;
        DeviceLists lists;
        // The main board is offered as a HID entry under the main board's vendor and product ids,
        // with its socket path prefixed by "unix:" as the node. A card is offered as a serial
        // entry on the board's device path.
        if (kind == BoardKind::Main)
            lists.hid.push_back({"Olvane Controller (sim)", "unix:" + options.socketPath, kMainBoardVendorId,
                                 kMainBoardProductId});
        else
            lists.com.push_back({"Card (sim)", board->DevicePath()});
        // The fixed list stands in for device discovery, so the poller sees exactly the one entry
        // built above.
        poller = std::make_unique<CHardwarePoller>(&ui, log, std::make_unique<CFixedDeviceList>(lists));
        poller->SetLinkStateObserver([this](int32_t s) {
            std::lock_guard lock(statesMutex);
            states.push_back(s);
        });
        // The observer is set before Start so that no state change is missed.
        poller->Start();
    }
    ~Rig()
    {
        // The poller stops first, so its link is closed before the board it talks to goes away.
        poller->Stop();
        board->Stop();
    }
    // Commands the board received, in order.
    std::vector<uint8_t> Commands() const
    {
        std::vector<uint8_t> out;
        // Only received traffic (tx false) counts. A HID output report carries its report id
        // before the command byte, while a serial frame starts with the command, so entries too
        // short to hold the command are skipped.
        const bool hid = board->Kind() == BoardKind::Main;
        for (const auto& e : board->Trace())
            if (!e.tx && e.bytes.size() >= (hid ? 2u : 1u))
                out.push_back(hid ? e.bytes[1] : e.bytes[0]);
        return out;
    }
    // The test modes the board was asked for, in order.
    std::vector<uint32_t> TestModesSent() const
    {
        std::vector<uint32_t> modes;
        const bool hid = board->Kind() == BoardKind::Main;
        const std::size_t command = hid ? 1 : 0;            // HID: report id first
        const std::size_t payload = hid ? 2 : kFrameHeaderSize; // serial: type, checksum, length
        // A set-test-mode request counts only if it holds four payload bytes, read little-endian:
        // bytes 02 01 00 00 give 0x102 = 258. The top byte is widened to uint32_t before the
        // 24-bit shift so that values of 0x80 and above do not overflow an int.
        for (const auto& e : board->Trace())
            if (!e.tx && e.bytes.size() >= payload + 4 && e.bytes[command] == CMD_SET_TEST_MODE)
                modes.push_back(e.bytes[payload] | e.bytes[payload + 1] << 8 | e.bytes[payload + 2] << 16 |
                                uint32_t{e.bytes[payload + 3]} << 24);
        return modes;
    }
    std::size_t CountOf(uint8_t command) const
    {
        auto c = Commands();
        return static_cast<std::size_t>(std::count(c.begin(), c.end(), command));
    }
    // True if the observer recorded s at any time since the rig started, not only if s is the
    // current state.
    bool SawState(int32_t s)
    {
        std::lock_guard lock(statesMutex);
        return std::find(states.begin(), states.end(), s) != states.end();
    }
};

// Position of the first c in v, or v.size() when c is absent: in {1, 7, 9}, c = 9 gives 2 and c =
// 4 gives 3. Comparing two indexes therefore places a missing command after every present one.
std::size_t Index(const std::vector<uint8_t>& v, uint8_t c)
{
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), c) - v.begin());
}

TEST(EndToEnd, CardsAreIdentifiedReadClockedStartedAndKeptAlive)
{
    // Both card kinds run the same script over the pseudo-terminal; only the status read used as
    // keep-alive and the list of follow-up reads differ.
    for (BoardKind kind : {BoardKind::Relay, BoardKind::Sensor}) {
        SCOPED_TRACE(std::string(BoardKindName(kind)));
        Rig rig(kind, {}, /*clockSet=*/false);
        const uint8_t keepAlive = kind == BoardKind::Relay ? CMD_READ_RELAY_STATUS : CMD_READ_SENSOR_STATUS;
        // Five status reads show the keep-alive loop is running, so the command order checked
        // below is complete up to the first of them.
        ASSERT_TRUE(WaitUntil([&] { return rig.CountOf(keepAlive) >= 5; }, 5000ms));
        const auto commands = rig.Commands();
        EXPECT_EQ(commands.front(), CMD_READ_IDENTITY);
        // With clockSet false the clock write comes straight after the identity read, ahead of
        // every follow-up read.
        EXPECT_EQ(commands[1], CMD_SET_CLOCK) << "the card's clock was not set: written at once";
        const std::vector<uint8_t> followUps =
            kind == BoardKind::Relay
                ? std::vector<uint8_t>{CMD_READ_CLOCK, CMD_READ_RELAY_CONFIGURATION, CMD_READ_RELAY_HARDWARE_SETTINGS}
                : std::vector<uint8_t>{CMD_READ_CLOCK, CMD_READ_SENSOR_CONFIGURATION, CMD_READ_SENSOR_HARDWARE_SETTINGS,
                                       CMD_READ_SENSOR_READINGS, CMD_READ_420_INPUT_CALIBRATION,
                                       CMD_READ_420_OUTPUT_CALIBRATION, CMD_READ_CHANNEL_SETTINGS + 3,
                                       CMD_READ_CHANNEL_CALIBRATION + 3};
        // Every follow-up read must come before the first keep-alive. A read that never happened
        // has index commands.size() and fails the check.
        for (uint8_t c : followUps)
            EXPECT_LT(Index(commands, c), Index(commands, keepAlive)) << int(c);
        // "Finished Initialize" in the first status brings the running operating mode.
        const std::size_t mode = Index(commands, CMD_SET_OPERATING_MODE);
        // The operating mode must have been set at all, and only after the first status read,
        // because that status is what brings it.
        ASSERT_LT(mode, commands.size());
        EXPECT_GT(mode, Index(commands, keepAlive));
        // Device() is the CDevice the poller feeds, so its run state, together with the recorder's
        // notes, shows the end-to-end result.
        auto& device = rig.poller->Device();
        ASSERT_TRUE(WaitUntil([&] { return device.GetRunState() == RUN_STATE_RUNNING; }));
        EXPECT_TRUE(WaitUntil([&] { return rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_COMMUNICATING); }));
        EXPECT_TRUE(rig.ui.Has(DEVICE_NOTIFY_IDENTITY, 0));

        // Keep-alives: one status read at the first tick more than 50 ms after the last answer.
        const auto trace = rig.board->Trace();
        // lastAnswer holds the time of the board's latest transmission. A status read more than 30
        // ms after it is taken as an idle keep-alive, and each such gap must be at least 50 ms. An
        // answer at 1000 ms and a read at 1052 ms give 52 and pass; a read at 1040 ms would give
        // 40 and fail.
        std::vector<int64_t> gaps;
        int64_t lastAnswer = -1;
        for (const auto& e : trace) {
            if (e.tx)
                lastAnswer = e.ms;
            else if (!e.bytes.empty() && e.bytes[0] == keepAlive && lastAnswer >= 0 && e.ms - lastAnswer > 30)
                gaps.push_back(e.ms - lastAnswer);
        }
        // At least one idle gap must exist, or the check below would test nothing.
        ASSERT_FALSE(gaps.empty());
        for (int64_t g : gaps)
            EXPECT_GE(g, 50);
    }
}

TEST(EndToEnd, MainBoardOverTheSocketIsIdentifiedReadAndAskedAboutItsClock)
{
    // The main board over its socket, with an unset clock, to show that the client does not set it
    // on its own.
    Rig rig(BoardKind::Main, {}, /*clockSet=*/false);
    auto& device = rig.poller->Device();
    // Waiting for the identity, idle channels and an answered diagnostics read makes sure the
    // start-up reads have all gone out.
    ASSERT_TRUE(WaitUntil([&] { return device.Identified() && device.AllChannelsIdle() &&
                                       !device.IsPending(CMD_READ_MAIN_DIAGNOSTICS); }, 5000ms));
    const auto commands = rig.Commands();
    EXPECT_EQ(commands.front(), CMD_READ_IDENTITY);
    // Each listed read must appear somewhere in the trace; the channel-indexed reads are checked
    // at offset 31 here.
    for (uint8_t c : std::initializer_list<uint8_t>{CMD_READ_CLOCK, CMD_READ_MAIN_CONFIGURATION, CMD_READ_MAIN_HARDWARE_SETTINGS,
                      CMD_READ_MAIN_DIAGNOSTICS, CMD_READ_USB_DRIVE_STATUS, CMD_READ_SDCARD_STATUS,
                      uint8_t(CMD_READ_CHANNEL_SETTINGS + 31), uint8_t(CMD_READ_CHANNEL_CALIBRATION + 31)})
        EXPECT_LT(Index(commands, c), commands.size()) << int(c);
    // A main board is not set automatically: the user is asked.
    EXPECT_EQ(Index(commands, CMD_SET_CLOCK), commands.size());
    EXPECT_TRUE(rig.ui.Has(DEVICE_NOTIFY_CLOCK_NOT_SET, 0));
    // Its pushed status keeps the link alive; nothing else is sent while idle.
    const std::size_t sent = commands.size();
    ASSERT_TRUE(WaitUntil([&] { return rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_COMMUNICATING); }));
    // For 600 ms no further command may be sent while the link stays communicating, which shows
    // that the pushed statuses alone keep it up.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(rig.Commands().size(), sent);
    EXPECT_EQ(rig.poller->LinkState(), LINK_COMMUNICATING);
}

// One injected fault, the log text it must produce and the poller's reaction to it.
struct FaultCase {
    BoardKind kind;
    std::vector<std::string> faults;
    std::string logged;     // the failure text, as the log line begins
    int32_t state;          // the link state the poller sees
    bool contactLost;       // (4, 8) and a fresh identity read
};

TEST(EndToEnd, EachInjectedFaultIsLoggedWithTheStatesAndNotificationsThatFollow)
{
    // For cards, a fault on command 1 hits the identity read, so it fails before contact; faults
    // triggered by count or time land after contact. A main board pushes status from the start, so
    // its faults count as after contact, except an oversized report length, which is refused when
    // the device properties are read.
    const FaultCase cases[] = {
        {BoardKind::Relay, {"no-answer@cmd=1"}, "Timed out waiting for serial response for command 1.",
         LINK_ERROR_BEFORE_CONTACT, false},
        {BoardKind::Relay, {"bad-checksum@cmd=1"}, "response checksum from device was wrong", LINK_ERROR_BEFORE_CONTACT,
         false},
        {BoardKind::Sensor, {"length-257@cmd=1"}, "too many parameters in serial response", LINK_ERROR_BEFORE_CONTACT,
         false},
        {BoardKind::Sensor, {"wrong-type@cmd=1"}, "Response 0 is not correct for command sent 1.",
         LINK_ERROR_BEFORE_CONTACT, false},
        {BoardKind::Relay, {"short@cmd=1"}, "Response 0 is not correct for command sent 1.", LINK_ERROR_BEFORE_CONTACT,
         false},
        {BoardKind::Relay, {"late:150@nth=12"}, "Timed out waiting for serial response for command 21.",
         LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Sensor, {"wrong-type:5@nth=20"}, "Response 4 is not correct for command sent ",
         LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Relay, {"unplug@after=1500"}, "serial ", LINK_FAILED, true},
        {BoardKind::Main, {"no-answer@cmd=23"}, "Timed out waiting for HID response for command 23.",
         LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Main, {"wrong-type@cmd=30"}, "Response 0 is not correct for command sent 30.",
         LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Main, {"short@cmd=4"}, "HID failed to read HID report", LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Main, {"hid-silence:3000@after=1500"}, "Timed out waiting for HID status.",
         LINK_ERROR_AFTER_CONTACT, true},
        // Whether the read in flight or the next read or write meets the closed socket first is
        // the scheduler's choice; each names the device as gone.
        {BoardKind::Main, {"unplug@after=1500"}, ": No such device", LINK_ERROR_AFTER_CONTACT, true},
        {BoardKind::Main, {"report-length:4096"}, "Could not read HID properties", LINK_ERROR_BEFORE_CONTACT, false},
    };
    // Each case gets a fresh rig, so board, poller and recorder all start clean.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(BoardKindName(c.kind)) + " " + c.faults.front());
        Rig rig(c.kind, c.faults);
        // On failure the message lists every log line the recorder holds, to show what was logged
        // instead.
        ASSERT_TRUE(WaitUntil([&] { return rig.ui.LinesContaining(c.logged) > 0; }, 5000ms)) << [&] {
            std::string logged;
            for (const auto& line : rig.ui.LogLines())
                logged += "\n  " + line;
            return "logged:" + logged;
        }();
        EXPECT_TRUE(rig.SawState(c.state));
        // Gives the notifications that follow the failure time to arrive before they are counted.
        std::this_thread::sleep_for(300ms);
        if (c.contactLost) {
            EXPECT_TRUE(rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST));
        } else {
            // Reported once as "connecting", the scheduler never reset, the error logged once.
            EXPECT_FALSE(rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST));
            EXPECT_EQ(rig.ui.Count(DEVICE_NOTIFY_CONNECTION, CONNECTION_CONNECTING), 2u);
            EXPECT_EQ(rig.ui.LinesContaining(c.logged), 1u);
        }
        // rfind at position 0 tests whether the fault text starts with "unplug". An unplugged
        // board cannot answer a second identity read, so that case ends after the "lost" check.
        if (c.contactLost && c.faults.front().rfind("unplug", 0) != 0) {
            // The scheduler was reset: the identity is read again and contact comes back.
            ASSERT_TRUE(WaitUntil([&] { return rig.CountOf(CMD_READ_IDENTITY) >= 2 &&
                                               rig.poller->Device().Identified(); }, 5000ms));
            // ... and "communicating" is reported after "lost".
            EXPECT_TRUE(WaitUntil([&] {
                const auto notes = rig.ui.DeviceNotes();
                // Notes are pairs of notification code and value. The search for "communicating"
                // starts at the first "lost", so an earlier "communicating" does not count.
                auto lost = std::find(notes.begin(), notes.end(), std::make_pair(int64_t{DEVICE_NOTIFY_CONNECTION}, int64_t{CONNECTION_LOST}));
                return lost != notes.end() &&
                       std::find(lost, notes.end(), std::make_pair(int64_t{DEVICE_NOTIFY_CONNECTION}, int64_t{CONNECTION_COMMUNICATING})) !=
                           notes.end();
            }));
        }
    }
}

TEST(EndToEnd, RefusedCommandIsLoggedAndCountsAsAnswered)
{
    // The board refuses command 51 with the error that the expected log line names.
    Rig rig(BoardKind::Relay, {"error:5@cmd=51"});
    auto& device = rig.poller->Device();
    ASSERT_TRUE(WaitUntil([&] { return device.Identified() && rig.poller->LinkState() == LINK_COMMUNICATING; }));
    // The alarm action is sent only after contact, so the refusal meets an established link.
    device.SendAlarmAction(ALARM_ACTION_CLEAR_ERRORS);
    ASSERT_TRUE(WaitUntil([&] { return rig.ui.LinesContaining("Device responded to command 51 with Invalid command data.") == 1; }));
    // The refusal clears the pending write. 200 ms later there is still no lost contact and the
    // link is still communicating, so the refusal counted as an answer.
    EXPECT_FALSE(device.IsPending(CMD_ALARM_ACTION));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(rig.ui.Has(DEVICE_NOTIFY_CONNECTION, CONNECTION_LOST));
    EXPECT_EQ(rig.poller->LinkState(), LINK_COMMUNICATING);
}

// Steps a test-mode request every 10 ms, as a dialog's timer would, until it has finished.
TestModeState RunToEnd(CTestModeRequest& request)
{
    TestModeState state;
    // Tick is called once at the start and then every 10 ms; the first state that IsFinished
    // accepts is returned.
    while (!IsFinished(state = request.Tick()))
        std::this_thread::sleep_for(10ms);
    return state;
}

TEST(EndToEnd, TestModeRequestsEnterAndLeaveTheBoardsTestModes)
{
    // One test mode per board kind, so the request crosses both serial transports and the HID
    // socket.
    const std::pair<BoardKind, uint32_t> cases[] = {
        {BoardKind::Relay, TEST_MODE_LEDS}, {BoardKind::Sensor, TEST_MODE_MCU_PINS}, {BoardKind::Main, TEST_MODE_SDCARD}};
    for (const auto& [kind, mode] : cases) {
        SCOPED_TRACE(std::string(BoardKindName(kind)));
        Rig rig(kind, {});
        auto& device = rig.poller->Device();
        ASSERT_TRUE(WaitUntil([&] { return device.Identified(); }, 5000ms));
        // The board takes its time, as a real one does.
        rig.board->Edit([](CBoardModel& m) { m.SetTestStateDelay(150ms); });
        // With the 150 ms delay the board reports the new test state only after that time, so the
        // request must keep ticking until it is seen.
        CTestModeRequest enter = device.SetTestMode(mode);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(RunToEnd(enter), TestModeState::Succeeded);
        EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
        EXPECT_EQ(device.GetTestState(), mode);
        CTestModeRequest leave = device.SetTestMode(TEST_MODE_NONE);
        EXPECT_EQ(RunToEnd(leave), TestModeState::Succeeded);
        EXPECT_EQ(device.GetTestState(), TEST_MODE_NONE);
        // Exactly two requests reached the board: each mode was sent once and not repeated while
        // the request waited.
        EXPECT_EQ(rig.TestModesSent(), (std::vector<uint32_t>{mode, TEST_MODE_NONE}));

        // A board that never takes the mode up: the system's text after about a second.
        rig.board->Edit([](CBoardModel& m) { m.SetTestStateDelay(std::nullopt); });
        // With no delay set the board never reports TEST_MODE_MEMORY back, so the request fails
        // with an error but no warning, since the write itself went out.
        CTestModeRequest never = device.SetTestMode(TEST_MODE_MEMORY);
        EXPECT_EQ(RunToEnd(never), TestModeState::Failed);
        ASSERT_TRUE(never.Error());
        EXPECT_EQ(never.Error()->Message(), "Failed to enter test mode");
        EXPECT_EQ(rig.TestModesSent().back(), TEST_MODE_MEMORY);
        EXPECT_FALSE(never.Warning()) << "the link kept up: nothing was left unsent";
    }
}

} // namespace
