// What the PC relies on from a board: writes come back and are flagged changed, the run state
// handshake, the test-state echo, restart reports, the clock, defaults, live readings.
#include <gtest/gtest.h>

#include <set>

#include "protocol/CommandSet.h"
#include "protocol/Frame.h"
#include "sim/SimulatedBoard.h"
#include "test/sim/SimClients.h"

namespace {

using namespace std::chrono_literals;

// Sets the kind on the given options and starts a simulated board; a failed start reports the
// error text and returns a null pointer.
std::unique_ptr<CSimulatedBoard> StartBoard(BoardKind kind, SimulatedBoardOptions options = {})
{
    options.kind = kind;
    std::string error;
    auto board = CSimulatedBoard::Start(options, error);
    EXPECT_TRUE(board) << error;
    return board;
}

// Reads the status record with `command` through the card client and unpacks it as Status.
template <class Status> Status CardStatus(CCardClient& pc, uint8_t command)
{
    return RecordFrom<Status>(pc.Record(command));
}


} // namespace

TEST(BoardBehaviour, RelayCardWriteIsFlaggedChangedUntilReadBack)
{
    auto board = StartBoard(BoardKind::Relay);
    CCardClient pc(board->DevicePath());
    RELAY_CONFIGURATION config{};
    config.m_relayNormalState = 0x3C;
    // The card acknowledges the write with a frame carrying only the command byte.
    EXPECT_EQ(pc.Exchange(CMD_WRITE_RELAY_CONFIGURATION, RecordBytes(config)),
              EncodeFrame(RSP_ACK, std::vector<uint8_t>{CMD_WRITE_RELAY_CONFIGURATION}));
    // Bit 0x01 of the changed flags marks the configuration written above.
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_changedFlags, 0x01);
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_changedFlags, 0x01) << "set until read back";
    EXPECT_EQ(pc.Record(CMD_READ_RELAY_CONFIGURATION), RecordBytes(config));
    // Reading the configuration back clears the bit.
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_changedFlags, 0);
}

TEST(BoardBehaviour, SensorCardChannelAndSettingsWritesAreFlaggedInTheirBits)
{
    auto board = StartBoard(BoardKind::Sensor);
    CCardClient pc(board->DevicePath());
    // Per-channel command codes are the base code plus the channel index, here channel 2; reading
    // first gives a valid record, of which one field is changed.
    CHANNEL_CALIBRATION calibration = RecordFrom<CHANNEL_CALIBRATION>(pc.Record(CMD_READ_CHANNEL_CALIBRATION + 2));
    calibration.s_calibratedAdcZero = 6612;
    SENSOR_HARDWARE_SETTINGS hardware{};
    hardware.m_pidSampleRateLelCurrent = 250;
    ASSERT_EQ(pc.Record(CMD_WRITE_CHANNEL_CALIBRATION + 2, RecordBytes(calibration)),
              std::vector<uint8_t>{CMD_WRITE_CHANNEL_CALIBRATION + 2});
    ASSERT_EQ(pc.Record(CMD_WRITE_SENSOR_HARDWARE_SETTINGS, RecordBytes(hardware)),
              std::vector<uint8_t>{CMD_WRITE_SENSOR_HARDWARE_SETTINGS});
    // Each record has its own bit: hardware settings in SENSOR_CHANGED_HARDWARE_SETTINGS, channel
    // calibration at kSensorChangedCalibrationShift plus the channel index.
    EXPECT_EQ(CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS).m_changedFlags,
              SENSOR_CHANGED_HARDWARE_SETTINGS | 1u << (kSensorChangedCalibrationShift + 2));
    EXPECT_EQ(pc.Record(CMD_READ_CHANNEL_CALIBRATION + 2), RecordBytes(calibration));
    EXPECT_EQ(pc.Record(CMD_READ_SENSOR_HARDWARE_SETTINGS), RecordBytes(hardware));
    // Only both read-backs together clear every changed bit.
    EXPECT_EQ(CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS).m_changedFlags, 0u);
}

TEST(BoardBehaviour, MainBoardPushesTheChangedBitsOfWritesUntilReadBack)
{
    auto board = StartBoard(BoardKind::Main);
    // The main board is reached through a HID transport that, besides request and reply, pushes
    // status records, which NextStatus waits for.
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    uint8_t type = 0;
    MAIN_CONFIGURATION config = RecordFrom<MAIN_CONFIGURATION>(pc.Exchange(CMD_READ_MAIN_CONFIGURATION, {}, type));
    config.m_slaveModBusID = 17;
    CHANNEL_SETTINGS channel = RecordFrom<CHANNEL_SETTINGS>(pc.Exchange(CMD_READ_CHANNEL_SETTINGS + 5, {}, type));
    channel.s_alarm[0].s_setpoint = 12345;
    pc.Exchange(CMD_WRITE_MAIN_CONFIGURATION, RecordBytes(config), type);
    EXPECT_EQ(type, RSP_ACK);
    pc.Exchange(CMD_WRITE_CHANNEL_SETTINGS + 5, RecordBytes(channel), type);
    EXPECT_EQ(type, RSP_ACK);

    auto status = RecordFrom<MAIN_STATUS>(pc.NextStatus());
    // Channel changes come as a bit mask per channel: channel 5 sets bit 5 of the settings mask
    // only, and the calibration mask stays 0.
    EXPECT_EQ(status.m_changedFlags, MAIN_CHANGED_CONFIGURATION);
    EXPECT_EQ(status.m_channelSettingsChanged, 1u << 5);
    EXPECT_EQ(status.m_channelCalibrationChanged, 0u);

    const std::vector<uint8_t> configBack = pc.Exchange(CMD_READ_MAIN_CONFIGURATION, {}, type);
    // Only the record's leading bytes are compared (60 for the configuration, 104 for channel
    // settings), so bytes a reply may carry after them are not checked.
    EXPECT_EQ(std::vector<uint8_t>(configBack.begin(), configBack.begin() + 60), RecordBytes(config));
    const std::vector<uint8_t> channelBack = pc.Exchange(CMD_READ_CHANNEL_SETTINGS + 5, {}, type);
    EXPECT_EQ(std::vector<uint8_t>(channelBack.begin(), channelBack.begin() + 104), RecordBytes(channel));
    // The push after both reads shows no changes.
    status = RecordFrom<MAIN_STATUS>(pc.NextStatus());
    EXPECT_EQ(status.m_changedFlags, 0);
    EXPECT_EQ(status.m_channelSettingsChanged, 0u);
}

TEST(BoardBehaviour, RunStateIsInitializeFinishedUntilTheRunningModeThenFollowsTheMode)
{
    auto board = StartBoard(BoardKind::Sensor);
    CCardClient pc(board->DevicePath());
    auto header = CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS).m_header;
    // Before any operating mode arrives the card sits in the initialize run state with
    // initialization already finished.
    EXPECT_EQ(header.m_runState, RUN_STATE_INITIALIZE);
    EXPECT_EQ(header.m_initializeState, INITIALIZE_STATE_FINISHED);

    // The modes are sent in this order, so the last row checks the return to running after low
    // power.
    const std::pair<OPERATING_MODE, uint8_t> rows[] = {
        {RunningOperatingMode(), RUN_STATE_RUNNING},
        {SetupOperatingMode(true), RUN_STATE_SETUP},
        {LowPowerOperatingMode(), RUN_STATE_LOW_POWER},
        {RunningOperatingMode(), RUN_STATE_RUNNING},
    };
    for (const auto& [mode, runState] : rows) {
        ASSERT_EQ(pc.Record(CMD_SET_OPERATING_MODE, RecordBytes(mode)), std::vector<uint8_t>{CMD_SET_OPERATING_MODE});
        const SENSOR_STATUS s = CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS);
        EXPECT_EQ(s.m_header.m_runState, runState);
        if (runState == RUN_STATE_SETUP) {
            EXPECT_EQ(s.m_channels[0].m_channelState, 8) << "channels show setup with relays deactivated";
        }
    }
}

// The PC sends the running mode only to cards: the main board goes on to running by itself once
// it has initialized, after a start and after every restart, unless the PC asked for a mode first.
TEST(BoardBehaviour, MainBoardRunsByItselfAfterInitializingWhileCardsWaitForTheMode)
{
    struct Row {
        BoardKind kind;
        std::optional<OPERATING_MODE> modeWhileInitializing;
        // While initializing, a board shows only a mode the PC has already set.
        uint8_t runState; // once the main board's initialize time has passed
    };
    const Row rows[] = {
        {BoardKind::Main, std::nullopt, RUN_STATE_RUNNING},
        {BoardKind::Main, SetupOperatingMode(false), RUN_STATE_SETUP},
        {BoardKind::Relay, std::nullopt, RUN_STATE_INITIALIZE},
        {BoardKind::Sensor, std::nullopt, RUN_STATE_INITIALIZE},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        const auto t0 = CBoardModel::Clock::now();
        // The model is driven directly with explicit time points, so only Advance moves time and
        // nothing depends on the wall clock.
        CBoardModel m(r.kind, t0, true, k2024Ms);
        auto header = [&](CBoardModel::TimePoint now) { return RecordFrom<STATUS_HEADER>(m.StatusRecord(now)); };
        m.Advance(t0);
        EXPECT_EQ(header(t0).m_runState, RUN_STATE_INITIALIZE);
        EXPECT_EQ(header(t0).m_initializeState, INITIALIZE_STATE_FINISHED);
        if (r.modeWhileInitializing) {
            // A mode set during initialization is acknowledged and, per the check below, shows in
            // the header before the initialize time ends.
            EXPECT_EQ(m.Handle(CMD_SET_OPERATING_MODE, RecordBytes(*r.modeWhileInitializing), t0).type, RSP_ACK);
        }
        // One millisecond short of kMainInitializeTime a main board with no mode is still
        // initializing; it changes exactly at that time.
        const auto almost = t0 + CBoardModel::kMainInitializeTime - 1ms;
        m.Advance(almost);
        EXPECT_EQ(header(almost).m_runState, r.modeWhileInitializing ? r.runState : uint8_t{RUN_STATE_INITIALIZE});
        const auto done = t0 + CBoardModel::kMainInitializeTime;
        m.Advance(done);
        EXPECT_EQ(header(done).m_runState, r.runState);

        // A restart initializes again.
        const auto later = done + 5s;
        // After a software restart the earlier mode is not kept: the main board again runs by
        // itself and the cards wait in initialize.
        m.Restart(later, RESET_CAUSE_SOFTWARE, SHUTDOWN_REBOOT);
        m.Advance(later);
        EXPECT_EQ(header(later).m_runState, RUN_STATE_INITIALIZE);
        m.Advance(later + CBoardModel::kMainInitializeTime);
        EXPECT_EQ(header(later + CBoardModel::kMainInitializeTime).m_runState,
                  r.kind == BoardKind::Main ? RUN_STATE_RUNNING : RUN_STATE_INITIALIZE);
    }
}

TEST(BoardBehaviour, MainBoardRunStateInItsPushedStatus)
{
    auto board = StartBoard(BoardKind::Main);
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    EXPECT_EQ(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_header.m_runState, RUN_STATE_INITIALIZE);
    // Nothing sent: the pushes turn to running on their own.
    EXPECT_TRUE(WaitUntil([&] { return RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_header.m_runState == RUN_STATE_RUNNING; }, 3000));
    uint8_t type = 0;
    // A mode set over HID shows in some later push, not necessarily the next, hence the wait.
    pc.Exchange(CMD_SET_OPERATING_MODE, RecordBytes(LowPowerOperatingMode()), type);
    EXPECT_EQ(type, RSP_ACK);
    EXPECT_TRUE(WaitUntil([&] { return RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_header.m_runState == RUN_STATE_LOW_POWER; }));
}

TEST(BoardBehaviour, TestStateFollowsTheRequestAfterItsDelayOrNever)
{
    auto board = StartBoard(BoardKind::Relay);
    CCardClient pc(board->DevicePath());
    pc.Record(CMD_SET_OPERATING_MODE, RecordBytes(RunningOperatingMode()));

    // Edit changes the running board's model; here the test state follows a request only after 150
    // ms.
    board->Edit([](CBoardModel& m) { m.SetTestStateDelay(150ms); });
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(pc.Record(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_LEDS)), std::vector<uint8_t>{CMD_SET_TEST_MODE});
    // The request is acknowledged at once while the test state still reads 0 until the delay has
    // passed.
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_header.m_testState, 0);
    ASSERT_TRUE(WaitUntil([&] { return CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_header.m_testState == 2; }));
    // The test state must not appear sooner than the delay after sending.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 150ms);
    auto header = CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_header;
    EXPECT_EQ(header.m_runState, RUN_STATE_TESTING);

    // In the LED test the status shows the LEDs the PC set.
    pc.Record(CMD_SET_LEDS, U32Payload(0x02));
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_leds, 0x02);

    board->Edit([](CBoardModel& m) { m.SetTestStateDelay(0ms); });
    // With no delay, leaving the test takes effect before the next status read.
    pc.Record(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_NONE));
    header = CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_header;
    EXPECT_EQ(header.m_testState, 0);
    EXPECT_EQ(header.m_runState, RUN_STATE_RUNNING) << "back to the mode it ran in";

    // A null delay makes the board acknowledge test requests without ever changing its test state.
    board->Edit([](CBoardModel& m) { m.SetTestStateDelay(std::nullopt); });
    pc.Record(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_RELAYS));
    EXPECT_FALSE(WaitUntil([&] { return CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_header.m_testState != 0; }, 300))
        << "a board that never enters the test mode";
}

TEST(BoardBehaviour, RebootGivesARestartReportUntilTheIdentityIsRead)
{
    auto board = StartBoard(BoardKind::Relay);
    CCardClient pc(board->DevicePath());
    // Reading the identity first clears any restart report left over from the start.
    pc.Record(CMD_READ_IDENTITY);
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
    pc.Record(CMD_SET_OPERATING_MODE, RecordBytes(RunningOperatingMode()));

    EXPECT_EQ(pc.Record(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_REBOOT)), std::vector<uint8_t>{CMD_DEVICE_ACTION});
    // The 100 ms read timeout makes an empty reply mean the board did not answer.
    EXPECT_TRUE(pc.Exchange(CMD_READ_RELAY_STATUS, {}, 100).empty()) << "silent while it reboots";
    // The first status read that gets an answer again marks the end of the reboot.
    ASSERT_TRUE(WaitUntil([&] { return !pc.Exchange(CMD_READ_RELAY_STATUS, {}, 100).empty(); }));
    const RELAY_STATUS s = CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS);
    EXPECT_NE(s.m_statusFlags & STATUS_FLAG_RESTARTED, 0);
    EXPECT_EQ(s.m_header.m_runState, RUN_STATE_INITIALIZE);
    EXPECT_EQ(s.m_header.m_initializeState, INITIALIZE_STATE_FINISHED);

    // The identity read reports the restart's cause and shutdown mode and clears the restart flag,
    // as the next status shows.
    const auto id = RecordFrom<DEVICE_IDENTITY>(pc.Record(CMD_READ_IDENTITY));
    EXPECT_EQ(id.m_resetCauses, 1u << 3) << "Software";
    EXPECT_EQ(id.m_shutdownMode, 3) << "Reboot";
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
}

TEST(BoardBehaviour, MainBoardRebootStopsThePushesThenReportsTheRestart)
{
    auto board = StartBoard(BoardKind::Main);
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    uint8_t type = 0;
    pc.Exchange(CMD_READ_IDENTITY, {}, type);
    EXPECT_EQ(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_statusFlags & STATUS_FLAG_RESTARTED, 0);
    pc.Exchange(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_REBOOT), type);
    EXPECT_EQ(type, RSP_ACK);
    // Pushes already on their way may come first; the restart report follows a gap.
    auto last = std::chrono::steady_clock::now();
    auto longest = last - last;
    bool restarted = false;
    while (!restarted) {
        const std::vector<uint8_t> record = pc.NextStatus();
        ASSERT_FALSE(record.empty());
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, now - last);
        last = now;
        // The loop ends at the first push with the restart flag, so the gap before it is included.
        restarted = (RecordFrom<MAIN_STATUS>(record).m_statusFlags & STATUS_FLAG_RESTARTED) != 0;
    }
    EXPECT_GE(longest, 150ms) << "no pushes while it reboots";
}

TEST(BoardBehaviour, MainBoardPushPeriodIsSettable)
{
    // The board pushes every 20 ms at first.
    auto board = StartBoard(BoardKind::Main, {.statusPeriod = 20ms});
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    auto countPushes = [&](std::chrono::milliseconds during) {
        int pushes = 0;
        const auto end = std::chrono::steady_clock::now() + during;
        while (std::chrono::steady_clock::now() < end)
            pushes += !pc.NextStatus(200).empty();
        return pushes;
    };
    // 400 ms at 20 ms would be 20 pushes; 12 leaves room for scheduling delays.
    EXPECT_GE(countPushes(400ms), 12);
    board->SetStatusPeriod(200ms);
    // Drops a push that may still be on its way at the old period.
    pc.NextStatus();
    // 600 ms at 200 ms would be three pushes; five is a loose upper bound.
    EXPECT_LE(countPushes(600ms), 5);
}

TEST(BoardBehaviour, UnsetClockStandsStillUntilSetThenTicks)
{
    auto board = StartBoard(BoardKind::Sensor, {.clockSet = false});
    CCardClient pc(board->DevicePath());
    // Bit 0 of the identity flags is clear while the clock is unset, and set once it has been set.
    EXPECT_EQ(RecordFrom<DEVICE_IDENTITY>(pc.Record(CMD_READ_IDENTITY)).m_identityFlags & 1, 0);
    EXPECT_NE(CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS).m_statusFlags & STATUS_FLAG_CLOCK_NOT_SET, 0);
    const auto unset = RecordFrom<DEVICE_CLOCK>(pc.Record(CMD_READ_CLOCK));
    // The unset clock stands still at 946684800000 ms, which is 2000-01-01 00:00:00 UTC.
    EXPECT_EQ(unset.m_time, 946684800000LL);

    const auto set = std::chrono::steady_clock::now();
    ASSERT_EQ(pc.Record(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME, k2024Ms, 0)), std::vector<uint8_t>{CMD_SET_CLOCK});
    EXPECT_NE(RecordFrom<DEVICE_IDENTITY>(pc.Record(CMD_READ_IDENTITY)).m_identityFlags & 1, 0);
    EXPECT_EQ(CardStatus<SENSOR_STATUS>(pc, CMD_READ_SENSOR_STATUS).m_statusFlags & STATUS_FLAG_CLOCK_NOT_SET, 0);
    std::this_thread::sleep_for(200ms);
    const auto ticked = RecordFrom<DEVICE_CLOCK>(pc.Record(CMD_READ_CLOCK));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - set);
    // The board clock has moved at least the 200 ms slept and no more than the time measured since
    // the set.
    EXPECT_GE(ticked.m_time, k2024Ms + 200);
    EXPECT_LE(ticked.m_time, k2024Ms + elapsed.count());
}

TEST(BoardBehaviour, ClockZoneIndexAndCustomRuleAreKept)
{
    auto board = StartBoard(BoardKind::Main);
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    uint8_t type = 0;
    // Index 31 is stored, and the next push flags the clock as changed.
    pc.Exchange(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME_ZONE, 0, 31), type);
    EXPECT_EQ(type, RSP_ACK);
    EXPECT_EQ(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_changedFlags & MAIN_CHANGED_CLOCK, MAIN_CHANGED_CLOCK);
    EXPECT_EQ(RecordFrom<DEVICE_CLOCK>(pc.Exchange(CMD_READ_CLOCK, {}, type)).m_timeZoneIndex, 31);

    TIMEZONE_INFO rule{};
    rule.m_bias = -210;
    rule.m_daylightBias = -60;
    rule.m_daylightStart = {3, 2, 0, 2, 0, 0};
    rule.m_daylightEnd = {11, 1, 0, 2, 0, 0};
    // Index -1 carries a custom rule, which must come back byte for byte.
    pc.Exchange(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME_ZONE, 0, -1, rule), type);
    const auto clock = RecordFrom<DEVICE_CLOCK>(pc.Exchange(CMD_READ_CLOCK, {}, type));
    EXPECT_EQ(clock.m_timeZoneIndex, -1);
    EXPECT_EQ(0, std::memcmp(&clock.m_timeZone, &rule, sizeof rule));

    // Index 64 gets an error reply whose second byte is code 5.
    const std::vector<uint8_t> refused = pc.Exchange(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME_ZONE, 0, 64), type);
    EXPECT_EQ(type, RSP_ERROR);
    EXPECT_EQ(refused[1], 5);
}

TEST(BoardBehaviour, DefaultsActionsRestoreTheirRecordsAndFlagThem)
{
    auto board = StartBoard(BoardKind::Relay);
    CCardClient pc(board->DevicePath());
    const std::vector<uint8_t> factoryConfig = pc.Record(CMD_READ_RELAY_CONFIGURATION);
    const std::vector<uint8_t> factoryHardware = pc.Record(CMD_READ_RELAY_HARDWARE_SETTINGS);
    // Both records are overwritten with 60 zero bytes and then read back, so their changed bits
    // are clear before the defaults actions.
    pc.Record(CMD_WRITE_RELAY_CONFIGURATION, std::vector<uint8_t>(60, 0));
    pc.Record(CMD_WRITE_RELAY_HARDWARE_SETTINGS, std::vector<uint8_t>(60, 0));
    pc.Record(CMD_READ_RELAY_CONFIGURATION);
    pc.Record(CMD_READ_RELAY_HARDWARE_SETTINGS);

    pc.Record(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_CONFIGURATION_DEFAULTS));
    // Configuration defaults raise only bit 0x01 and leave the written hardware settings alone.
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_changedFlags, 0x01);
    EXPECT_EQ(pc.Record(CMD_READ_RELAY_CONFIGURATION), factoryConfig);
    EXPECT_EQ(pc.Record(CMD_READ_RELAY_HARDWARE_SETTINGS), std::vector<uint8_t>(60, 0)) << "hardware settings kept";

    pc.Record(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_HARDWARE_DEFAULTS));
    // Hardware defaults raise bit 0x02 and bring back the factory hardware settings.
    EXPECT_EQ(CardStatus<RELAY_STATUS>(pc, CMD_READ_RELAY_STATUS).m_changedFlags, 0x02);
    EXPECT_EQ(pc.Record(CMD_READ_RELAY_HARDWARE_SETTINGS), factoryHardware);
}

// Every board kind: a record keeps every bit the PC wrote (16-bit fields as sent, so a wrap
// would show), code 4 puts back the configuration only, code 5 the hardware settings only.
TEST(BoardBehaviour, EveryBoardKeepsWhatWasWrittenUntilItsDefaultsAction)
{
    const struct {
        BoardKind kind;
        uint8_t readConfig, writeConfig, readHardware, writeHardware;
    } boards[] = {
        {BoardKind::Main, CMD_READ_MAIN_CONFIGURATION, CMD_WRITE_MAIN_CONFIGURATION, CMD_READ_MAIN_HARDWARE_SETTINGS,
         CMD_WRITE_MAIN_HARDWARE_SETTINGS},
        {BoardKind::Relay, CMD_READ_RELAY_CONFIGURATION, CMD_WRITE_RELAY_CONFIGURATION, CMD_READ_RELAY_HARDWARE_SETTINGS,
         CMD_WRITE_RELAY_HARDWARE_SETTINGS},
        {BoardKind::Sensor, CMD_READ_SENSOR_CONFIGURATION, CMD_WRITE_SENSOR_CONFIGURATION,
         CMD_READ_SENSOR_HARDWARE_SETTINGS, CMD_WRITE_SENSOR_HARDWARE_SETTINGS},
    };
    const auto now = CBoardModel::Clock::now();
    for (const auto& b : boards) {
        SCOPED_TRACE(static_cast<int>(b.kind));
        CBoardModel model(b.kind, now, true, k2024Ms);
        // Factory records come from the fresh model before any write; every call uses the same
        // time point, so time plays no part.
        const std::vector<uint8_t> factoryConfig = model.Handle(b.readConfig, {}, now).record;
        const std::vector<uint8_t> factoryHardware = model.Handle(b.readHardware, {}, now).record;
        // Every configuration byte is 0xFF, so any bit the board dropped or masked would show in
        // the read-back.
        std::vector<uint8_t> config(factoryConfig.size(), 0xFF);
        std::vector<uint8_t> hardware(factoryHardware.size());
        for (std::size_t i = 0; i < hardware.size(); ++i)
            hardware[i] = static_cast<uint8_t>(i % 2 ? 0x80 : 0x01); // 0x8001: above every s16
        EXPECT_EQ(model.Handle(b.writeConfig, config, now).type, RSP_ACK);
        EXPECT_EQ(model.Handle(b.writeHardware, hardware, now).type, RSP_ACK);
        EXPECT_EQ(model.Handle(b.readConfig, {}, now).record, config);
        EXPECT_EQ(model.Handle(b.readHardware, {}, now).record, hardware);

        EXPECT_EQ(model.Handle(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_CONFIGURATION_DEFAULTS), now).type, RSP_ACK);
        EXPECT_EQ(model.Handle(b.readConfig, {}, now).record, factoryConfig);
        // Configuration defaults leave the written hardware record untouched.
        EXPECT_EQ(model.Handle(b.readHardware, {}, now).record, hardware);
        EXPECT_EQ(model.Handle(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_HARDWARE_DEFAULTS), now).type, RSP_ACK);
        EXPECT_EQ(model.Handle(b.readHardware, {}, now).record, factoryHardware);
    }
}

TEST(BoardBehaviour, ServiceAccessAndErrorBitsFollowTheScript)
{
    auto board = StartBoard(BoardKind::Main);
    CHidClient pc(board->CreateHidTransport());
    ASSERT_TRUE(pc.Open());
    // The board starts with the service access flag set.
    EXPECT_NE(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_statusFlags & STATUS_FLAG_SERVICE_ACCESS, 0);
    board->Edit([](CBoardModel& m) {
        m.SetServiceAccess(false);
        // 0x0802 sets error bits 1 and 11.
        m.SetErrorFlags(0x0802);
    });
    pc.NextStatus(); // one may have been on its way
    const auto status = RecordFrom<MAIN_STATUS>(pc.NextStatus());
    EXPECT_EQ(status.m_statusFlags & STATUS_FLAG_SERVICE_ACCESS, 0);
    EXPECT_EQ(status.m_errorFlags, 0x0802);
    EXPECT_NE(status.m_leds & 0x02, 0) << "the Error LED is lit";
    uint8_t type = 0;
    // After clearing, the first push read may predate the action, so the second one is checked.
    pc.Exchange(CMD_ALARM_ACTION, U32Payload(ALARM_ACTION_CLEAR_ERRORS), type);
    pc.NextStatus();
    EXPECT_EQ(RecordFrom<MAIN_STATUS>(pc.NextStatus()).m_errorFlags, 0);
}

TEST(BoardBehaviour, GasReadingsMoveALittleAndTheSameWayEveryRun)
{
    const auto t0 = CBoardModel::Clock::now();
    // Two models built alike must give byte-identical diagnostics at the same times.
    CBoardModel a(BoardKind::Main, t0, true, k2024Ms), b(BoardKind::Main, t0, true, k2024Ms);
    bool moved = false;
    for (int second = 0; second < 10; ++second) {
        const auto t = t0 + std::chrono::seconds(second);
        const auto da = RecordFrom<MAIN_DIAGNOSTICS>(a.Handle(CMD_READ_MAIN_DIAGNOSTICS, {}, t).record);
        const auto db = RecordFrom<MAIN_DIAGNOSTICS>(b.Handle(CMD_READ_MAIN_DIAGNOSTICS, {}, t).record);
        EXPECT_EQ(0, std::memcmp(&da, &db, sizeof da)) << "deterministic";
        // 1D: oxygen at 20.9 %Vol, within its wobble of 0.1 %Vol
        EXPECT_NEAR(da.m_channels[3].m_reading, 20900, 100);
        // Movement counts only after the first second, so the starting value is not taken for it.
        moved |= da.m_channels[3].m_reading != 20900 && second > 0;
        EXPECT_EQ(da.m_channels[4 * 4].m_reading, kScaledNoValue) << "slot 5 is empty";
    }
    EXPECT_TRUE(moved);

    // SetChannelReading fixes channel 3 at 18000, below the 20900 baseline, and the read at t0
    // shows that value instead of the moving one.
    a.SetChannelReading(3, 18000);
    const auto held = RecordFrom<MAIN_DIAGNOSTICS>(a.Handle(CMD_READ_MAIN_DIAGNOSTICS, {}, t0).record);
    EXPECT_EQ(held.m_channels[3].m_reading, 18000);
    EXPECT_EQ(held.m_channels[3].m_alarms & 0x03, 0x03) << "oxygen alarms 1 and 2 trip on a falling reading";
}

TEST(BoardBehaviour, MainBoardContentCoversSlotsGasesFormatsAndStates)
{
    const auto t0 = CBoardModel::Clock::now();
    CBoardModel m(BoardKind::Main, t0, true, k2024Ms);
    const auto d = RecordFrom<MAIN_DIAGNOSTICS>(m.Handle(CMD_READ_MAIN_DIAGNOSTICS, {}, t0).record);
    // Slot types of the eight slots; the two slots of type 2, at indices 2 and 6, line up with the
    // relay mask below.
    EXPECT_EQ(std::vector<uint8_t>(d.m_cardSlotTypes, d.m_cardSlotTypes + 8),
              (std::vector<uint8_t>{1, 1, 2, 1, 0, 1, 2, 0}));
    // The mask sets bits 16 to 23 and 48 to 55: eight relays for each of slots 2 and 6.
    EXPECT_EQ(d.m_systemRelaysPresent, 0x00FF000000FF0000ULL);
    std::set<uint8_t> formats, heads, states;
    std::set<std::string> units;
    for (int i = 0; i < kMaxChannels; ++i) {
        const auto s = RecordFrom<CHANNEL_SETTINGS>(m.Handle(CMD_READ_CHANNEL_SETTINGS + i, {}, t0).record);
        // Channels in state 0 are skipped, so only channels in use feed the sets.
        if (s.s_channelState == 0)
            continue;
        formats.insert(s.s_sensorFormat);
        heads.insert(s.s_sensorHead);
        // The unit name is a fixed field of up to six characters without a sure terminator, so
        // strnlen bounds it.
        units.insert(std::string(s.s_sensorUnitName, strnlen(s.s_sensorUnitName, 6)));
        states.insert(d.m_channels[i].m_channelState);
    }
    EXPECT_EQ(formats.size(), 5u) << "every display format";
    EXPECT_GE(heads.size(), 4u);
    EXPECT_GE(units.size(), 3u);
    EXPECT_TRUE(states.count(2) && states.count(3) && states.count(4) && states.count(10)) << "online, warming up, fail, offline";
}
