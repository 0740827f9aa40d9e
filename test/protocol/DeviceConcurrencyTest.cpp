// Hammers CDevice from a "user interface" thread and a "communication" thread at once; run
// under ThreadSanitizer by scripts/test. No write the user makes may be lost.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "protocol/Device.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

TEST(DeviceConcurrency, UserWritesSurviveABusyCommunicationThread)
{
    CServiceLog log;
    CNotificationQueue sink;
    CDevice device(&sink, log);
    device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN)));

    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    // The last value of s_sensorRange the board received for each channel.
    std::array<int32_t, kMaxChannels> received{};

    std::thread board([&] {
        uint32_t tick = 0;
        while (!done.load()) {
            OutgoingCommand c = device.GetNextCommand();
            if (IsChannelCommand(c.command, CMD_WRITE_CHANNEL_SETTINGS)) {
                CHANNEL_SETTINGS s;
                std::memcpy(&s, c.payload.data(), sizeof s);
                received[c.command - CMD_WRITE_CHANNEL_SETTINGS] = s.s_sensorRange;
                const uint8_t ack[] = {c.command};
                device.DecodeResponse(RSP_ACK, ack);
            } else if (c.command != CMD_NONE && c.length) {
                const uint8_t ack[] = {c.command};
                device.DecodeResponse(RSP_ACK, ack);
            } else if (IsChannelCommand(c.command, CMD_READ_CHANNEL_SETTINGS)) {
                device.DecodeResponse(static_cast<uint8_t>(RSP_CHANNEL_SETTINGS + (c.command - CMD_READ_CHANNEL_SETTINGS)),
                                      Bytes(CHANNEL_SETTINGS{}));
            }
            // Every status names every channel as changed: the worst case for a pending write.
            MAIN_STATUS s{};
            s.m_channelSettingsChanged = 0xFFFFFFFFu;
            s.m_statusFlags = (++tick & 8) ? STATUS_FLAG_SERVICE_ACCESS : 0;
            device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
            sink.Take(std::chrono::milliseconds(0));
        }
    });

    for (int round = 1; round <= kRounds; ++round) {
        const int channel = round % kMaxChannels;
        CHANNEL_SETTINGS s{};
        s.s_sensorRange = round;
        device.WriteChannelSettings(channel, s);
        device.SendAlarmAction(ALARM_ACTION_CHANNELS_WRITTEN);
        (void)device.Read(&DeviceImage::mainStatus);
        (void)device.GetRunState();
        // Wait until this write has gone out before the next one to the same channel.
        while (device.ChannelSettingsState(channel) == CHANNEL_WRITE_PENDING)
            std::this_thread::yield();
    }
    done = true;
    board.join();

    for (int channel = 0; channel < kMaxChannels; ++channel) {
        int last = 0;
        for (int round = 1; round <= kRounds; ++round)
            if (round % kMaxChannels == channel)
                last = round;
        EXPECT_EQ(received[channel], last) << "channel " << channel;
    }
}

} // namespace
