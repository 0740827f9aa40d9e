// The test-mode request on a clock of its own: when the mode goes out, when the board's answer
// counts, what it says on each way to fail, and that a finished request stays finished.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "protocol/Device.h"
#include "protocol/TestModeRequest.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

using Clock = CTestModeRequest::Clock;
using std::chrono::milliseconds;

constexpr Clock::time_point kStart{};
constexpr int kTickMs = 10;

Clock::time_point At(int ms) { return kStart + milliseconds(ms); }

// The status record of `type` with `testState`, as the board reports it.
void ReportTestState(CDevice& device, uint32_t type, uint8_t testState)
{
    auto report = [&](auto status, uint8_t response) {
        status.m_header.m_runState = testState ? RUN_STATE_TESTING : RUN_STATE_RUNNING;
        status.m_header.m_testState = testState;
        device.DecodeResponse(response, Bytes(status));
    };
    switch (type) {
    case DEVICE_TYPE_RELAY: report(RELAY_STATUS{}, RSP_RELAY_STATUS); break;
    case DEVICE_TYPE_SENSOR: report(SENSOR_STATUS{}, RSP_SENSOR_STATUS); break;
    case DEVICE_TYPE_MAIN: report(MAIN_STATUS{}, RSP_MAIN_STATUS); break;
    }
}

void Identify(CDevice& device, uint32_t type)
{
    device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(type)));
    Drain(device);
}

TEST(TestModeRequest, EarlierWritesGoOutFirstForAtMostASecond)
{
    struct Row {
        const char* what;
        bool writePending; // a write raised before the request
        int answeredAtMs;  // when the board answers it; -1 never
        int modeRaisedAtMs; // the tick that raises CMD_SET_TEST_MODE
        bool warned;
    };
    const Row rows[] = {
        {"nothing pending", false, -1, 0, false},
        {"answered after 300 ms", true, 300, 300, false},
        {"answered at the last tick of the bound", true, 990, 990, false},
        // The warning stands for one tick before the mode goes out.
        {"never answered", true, -1, 1000 + kTickMs, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CDevice device;
        Identify(device, DEVICE_TYPE_RELAY);
        if (row.writePending)
            device.SendAlarmAction(ALARM_ACTION_RESET_ALARMS);
        CTestModeRequest request = device.SetTestMode(TEST_MODE_LEDS, kStart);
        EXPECT_FALSE(device.IsPending(CMD_SET_TEST_MODE)) << "nothing goes out before the first tick";
        int raisedAt = -1;
        bool sawWarningTick = false;
        for (int ms = 0; ms <= 1100 && raisedAt < 0; ms += kTickMs) {
            if (ms == row.answeredAtMs)
                Drain(device);
            const TestModeState state = request.Tick(At(ms));
            if (state == TestModeState::WritesTimedOut) {
                EXPECT_EQ(ms, 1000);
                EXPECT_FALSE(device.IsPending(CMD_SET_TEST_MODE)) << "the message comes before the mode";
                sawWarningTick = true;
            }
            if (device.IsPending(CMD_SET_TEST_MODE)) {
                raisedAt = ms;
                EXPECT_EQ(state, TestModeState::WaitingForBoard);
            }
        }
        EXPECT_EQ(raisedAt, row.modeRaisedAtMs);
        EXPECT_EQ(sawWarningTick, row.warned);
        EXPECT_EQ(request.Warning().has_value(), row.warned);
        EXPECT_EQ(device.OutgoingRecord(CMD_SET_TEST_MODE), (std::vector<uint8_t>{TEST_MODE_LEDS, 0, 0, 0}));
        if (row.warned) {
            EXPECT_EQ(request.Warning()->Message(), "Failed to execute Last Command");
            // The earlier write is still ahead of the mode in the scheduler's order.
            EXPECT_EQ(device.GetNextCommand().command, CMD_ALARM_ACTION);
        }
    }
}

TEST(TestModeRequest, EndsWhenTheBoardReportsTheModeOrFailsAfterASecond)
{
    struct Row {
        const char* what;
        uint32_t type; // 0: no board identified
        uint8_t before;  // the test state the board reports when the request starts
        uint32_t mode;
        std::optional<uint8_t> reported; // what the board reports from `atMs` on
        int atMs;
        TestModeState end;
        int endMs;
        const char* error;
    };
    const Row rows[] = {
        {"relay card enters", DEVICE_TYPE_RELAY, 0, TEST_MODE_LEDS, 2, 300, TestModeState::Succeeded, 300, nullptr},
        {"main board enters at the bound", DEVICE_TYPE_MAIN, 0, TEST_MODE_SDCARD, 9, 1000, TestModeState::Succeeded,
         1000, nullptr},
        {"sensor card leaves", DEVICE_TYPE_SENSOR, 3, TEST_MODE_NONE, 0, 500, TestModeState::Succeeded, 500, nullptr},
        // The status in the image when the mode goes out is not yet the board's answer.
        {"already in the mode", DEVICE_TYPE_RELAY, 4, TEST_MODE_RELAYS, std::nullopt, 0, TestModeState::Succeeded,
         kTickMs, nullptr},
        {"main board never enters", DEVICE_TYPE_MAIN, 0, TEST_MODE_MEMORY, std::nullopt, 0, TestModeState::Failed, 1000,
         "Failed to enter test mode"},
        {"relay card enters another mode", DEVICE_TYPE_RELAY, 0, TEST_MODE_LEDS, 3, 100, TestModeState::Failed, 1000,
         "Failed to enter test mode"},
        {"relay card answers too late", DEVICE_TYPE_RELAY, 0, TEST_MODE_LEDS, 2, 1010, TestModeState::Failed, 1000,
         "Failed to enter test mode"},
        {"relay card never leaves", DEVICE_TYPE_RELAY, 4, TEST_MODE_NONE, std::nullopt, 0, TestModeState::Failed, 1000,
         "Failed to leave test mode"},
        // Without a board there is no test state but 0.
        {"nothing identified leaves", 0, 0, TEST_MODE_NONE, std::nullopt, 0, TestModeState::Succeeded, kTickMs,
         nullptr},
        {"nothing identified enters", 0, 0, TEST_MODE_LEDS, std::nullopt, 0, TestModeState::Failed, 1000,
         "Failed to enter test mode"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        CDevice device;
        if (row.type) {
            Identify(device, row.type);
            ReportTestState(device, row.type, row.before);
            Drain(device);
        }
        CTestModeRequest request = device.SetTestMode(row.mode, kStart);
        ASSERT_EQ(request.Tick(At(0)), TestModeState::WaitingForBoard);
        int endMs = -1;
        for (int ms = kTickMs; ms <= 1200 && endMs < 0; ms += kTickMs) {
            if (row.reported && ms == row.atMs)
                ReportTestState(device, row.type, *row.reported);
            if (IsFinished(request.Tick(At(ms))))
                endMs = ms;
        }
        EXPECT_EQ(request.State(), row.end);
        EXPECT_EQ(endMs, row.endMs);
        EXPECT_FALSE(request.Warning().has_value());
        if (row.error) {
            ASSERT_TRUE(request.Error().has_value());
            EXPECT_EQ(request.Error()->Message(), row.error);
        } else {
            EXPECT_FALSE(request.Error().has_value());
        }

        // Finished is final: later ticks raise nothing and change nothing.
        Drain(device);
        ReportTestState(device, row.type, static_cast<uint8_t>(row.mode));
        EXPECT_EQ(request.Tick(At(5000)), row.end);
        EXPECT_FALSE(device.IsPending(CMD_SET_TEST_MODE));
    }
}

} // namespace
