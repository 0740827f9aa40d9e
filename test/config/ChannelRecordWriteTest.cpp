// The channel write and the calibration defaults request against the simulator's board model.
#include "config/ChannelRecordWrite.h"

#include <gtest/gtest.h>

#include "config/CalibrationDefaultsFetch.h"
#include "config/ChannelCalibrationForm.h"
#include "protocol/RecordBytes.h"
#include "sim/BoardContent.h"
#include "test/config/ModelPump.h"

namespace {

using namespace std::chrono_literals;

CHANNEL_SETTINGS Changed(CHANNEL_SETTINGS s, int32_t setpoint)
{
    s.s_alarm[0].s_setpoint = setpoint;
    return s;
}

// Polls the write every 100 ms of the pump's time until it ends; returns the polls it took.
int RunWrite(CModelPump& pump, CChannelRecordWrite& write)
{
    int polls = 0;
    while (!write.Poll()) {
        ++polls;
        for (int i = 0; i < 5; ++i)
            pump.Step();
    }
    return polls;
}

TEST(ChannelRecordWrite, ConfirmedChannelsEndWithTheAlarmAction)
{
    CModelPump pump(BoardKind::Main);
    CDevice& dev = pump.Device();
    const CHANNEL_SETTINGS a = Changed(dev.ReadChannelSettings(0), 11000);
    const CHANNEL_SETTINGS b = Changed(dev.ReadChannelSettings(5), 22000);
    CChannelRecordWrite write(dev);
    write.StartSettings({{0, a}, {5, b}});
    EXPECT_TRUE(write.Running());
    const int polls = RunWrite(pump, write);
    EXPECT_LT(polls, CChannelWriteEnd::kMaxPolls);
    EXPECT_TRUE(write.Unconfirmed().empty());
    EXPECT_EQ(write.UnconfirmedText(DEVICE_TYPE_MAIN), "");
    pump.StepUntil([&] { return !dev.IsPending(CMD_ALARM_ACTION); });
    EXPECT_EQ(pump.Model().AlarmActionCount(ALARM_ACTION_CHANNELS_WRITTEN), 1);
    EXPECT_EQ(RecordFrom<CHANNEL_SETTINGS>(pump.Model().StoredRecord(CMD_READ_CHANNEL_SETTINGS + 5)).s_alarm[0].s_setpoint,
              22000);
}

// A board that acknowledges but never reports the change: after the bound the alarm action
// goes all the same, and the channels are named.
TEST(ChannelRecordWrite, UnconfirmedChannelsAreNamed)
{
    CModelPump pump(BoardKind::Main);
    CDevice& dev = pump.Device();
    pump.Model().SetChannelWritesConfirmed(false);
    CChannelRecordWrite write(dev);
    write.StartSettings({{2, Changed(dev.ReadChannelSettings(2), 1000)}, {9, Changed(dev.ReadChannelSettings(9), 2000)}});
    const int polls = RunWrite(pump, write);
    EXPECT_EQ(polls, CChannelWriteEnd::kMaxPolls - 1);
    EXPECT_EQ(write.Unconfirmed(), (std::vector<int>{2, 9}));
    EXPECT_EQ(write.UnconfirmedText(DEVICE_TYPE_MAIN),
              "The board has not confirmed the write to channels 1C, 3B; they may not hold what was sent.");
    pump.StepUntil([&] { return !dev.IsPending(CMD_ALARM_ACTION); });
    EXPECT_EQ(pump.Model().AlarmActionCount(ALARM_ACTION_CHANNELS_WRITTEN), 1);
}

// A channel the board read back with other values than were sent is not confirmed either.
TEST(ChannelRecordWrite, ARecordReadBackDifferentIsNotConfirmed)
{
    CModelPump pump(BoardKind::Sensor);
    CDevice& dev = pump.Device();
    CChannelRecordWrite write(dev);
    CHANNEL_CALIBRATION c = dev.ReadChannelCalibration(1);
    c.s_calibratedAdcZero = 1234;
    write.StartCalibration({{1, c}});
    ASSERT_TRUE(pump.StepUntil([&] { return dev.ChannelCalibrationState(1) == CHANNEL_WRITTEN; }));
    // The board's own display changes the record before the PC reads it back.
    std::span<uint8_t> held = pump.Model().StoredRecord(CMD_READ_CHANNEL_CALIBRATION + 1);
    held[38] = 0x11;
    RunWrite(pump, write);
    EXPECT_EQ(write.Unconfirmed(), (std::vector<int>{1}));
    EXPECT_EQ(write.UnconfirmedText(DEVICE_TYPE_SENSOR),
              "The board has not confirmed the write to channel 2; it may not hold what was sent.");
}

TEST(CalibrationDefaultsFetch, WaitsForTheBoardsAnswer)
{
    CModelPump pump(BoardKind::Main);
    CDevice& dev = pump.Device();
    pump.Model().SetCalibrationDefaultsDelay(1500ms);
    CHANNEL_SETTINGS s{};
    s.s_sensorHead = 2;
    s.s_sensorRange = 100000;
    CCalibrationDefaultsFetch fetch(dev);
    fetch.Start(CalibrationDefaultsRequest(s), pump.Now());
    // Well past the half second a fixed wait would have given it, nothing has come.
    for (int i = 0; i < 50; ++i) {
        pump.Step();
        ASSERT_EQ(fetch.Tick(pump.Now()), CCalibrationDefaultsFetch::State::Waiting) << i;
    }
    ASSERT_TRUE(pump.StepUntil([&] { return fetch.Tick(pump.Now()) != CCalibrationDefaultsFetch::State::Waiting; }));
    EXPECT_EQ(fetch.Current(), CCalibrationDefaultsFetch::State::Done);
    EXPECT_EQ(RecordBytes(fetch.Defaults()), RecordBytes(FactoryCalibrationDefaults(s)));
    EXPECT_EQ(fetch.Defaults().s_lelCurrent, 250);
}

TEST(CalibrationDefaultsFetch, GivesUpAfterItsBound)
{
    CModelPump pump(BoardKind::Sensor);
    pump.Model().SetCalibrationDefaultsDelay(60s);
    CCalibrationDefaultsFetch fetch(pump.Device());
    fetch.Start(CalibrationDefaultsRequest(CHANNEL_SETTINGS{}), pump.Now());
    ASSERT_TRUE(pump.StepUntil([&] { return fetch.Tick(pump.Now()) != CCalibrationDefaultsFetch::State::Waiting; },
                               CCalibrationDefaultsFetch::kLimit + 1s));
    EXPECT_EQ(fetch.Current(), CCalibrationDefaultsFetch::State::NoAnswer);
}

} // namespace
