// The end of a channel write: the alarm action goes once every channel is idle again, or after
// the last poll whatever the channels do.
#include <gtest/gtest.h>

#include "protocol/ChannelWriteEnd.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

const std::vector<uint8_t> kChannelsWritten{ALARM_ACTION_CHANNELS_WRITTEN, 0, 0, 0};

// The channel's write acknowledged and, as after the board's change report, read back.
void AnswerWriteAndReadBack(CDevice& device, int channel)
{
    Drain(device);
    ASSERT_EQ(device.ChannelSettingsState(channel), CHANNEL_WRITTEN);
    device.RequestRead(static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + channel));
    Drain(device);
    ASSERT_EQ(device.ChannelSettingsState(channel), CHANNEL_IDLE);
}

TEST(ChannelWriteEnd, TheAlarmActionWaitsUntilEveryChannelIsIdleAgain)
{
    CDevice device;
    device.WriteChannelSettings(6, CHANNEL_SETTINGS{});
    CChannelWriteEnd end(device);
    for (int poll = 0; poll < 5; ++poll) {
        EXPECT_FALSE(end.Poll()) << "the channel is still being written";
        EXPECT_FALSE(device.IsPending(CMD_ALARM_ACTION));
    }
    AnswerWriteAndReadBack(device, 6);
    EXPECT_TRUE(end.Poll());
    EXPECT_FALSE(end.TimedOut());
    ASSERT_TRUE(device.IsPending(CMD_ALARM_ACTION));
    EXPECT_EQ(device.OutgoingRecord(CMD_ALARM_ACTION), kChannelsWritten);

    // Done is done: a later poll raises nothing again.
    Drain(device);
    EXPECT_TRUE(end.Poll());
    EXPECT_FALSE(device.IsPending(CMD_ALARM_ACTION));
}

TEST(ChannelWriteEnd, AfterTheLastPollTheActionGoesRegardless)
{
    CDevice device;
    device.WriteChannelCalibration(2, CHANNEL_CALIBRATION{}); // never answered
    CChannelWriteEnd end(device);
    for (int poll = 1; poll < CChannelWriteEnd::kMaxPolls; ++poll)
        ASSERT_FALSE(end.Poll()) << "poll " << poll;
    EXPECT_FALSE(device.IsPending(CMD_ALARM_ACTION));
    EXPECT_TRUE(end.Poll());
    EXPECT_TRUE(end.TimedOut());
    EXPECT_EQ(device.OutgoingRecord(CMD_ALARM_ACTION), kChannelsWritten);
    EXPECT_EQ(device.ChannelCalibrationState(2), CHANNEL_WRITE_PENDING) << "the write itself is left alone";
}

} // namespace
