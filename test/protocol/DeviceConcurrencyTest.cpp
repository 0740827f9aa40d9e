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

TEST(DeviceConcurrency, EveryTestRequestReachesTheBoardInOrder)
{
    CServiceLog log;
    CDevice device(nullptr, log);
    device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN)));

    // The requests are numbered in bytes 28..31 (a size field); the board keeps what it got.
    constexpr uint32_t kRequests = 2000;
    std::vector<uint32_t> received;
    std::atomic<bool> done{false};
    std::thread board([&] {
        while (!done.load() || device.IsPending(CMD_MAIN_TEST)) {
            const OutgoingCommand c = device.GetNextCommand();
            if (c.command != CMD_MAIN_TEST) {
                std::this_thread::yield();
                continue;
            }
            uint32_t number = 0;
            std::memcpy(&number, c.payload.data() + 28, sizeof number);
            received.push_back(number);
            std::this_thread::yield(); // the user writes while this one is on the wire
            const uint8_t ack[] = {c.command};
            device.DecodeResponse(RSP_ACK, ack);
        }
    });
    for (uint32_t n = 1; n <= kRequests; ++n) {
        MAIN_TEST_COMMAND request{};
        request.m_bytes[0] = 1;
        std::memcpy(request.m_bytes + 28, &n, sizeof n);
        device.Write(CMD_MAIN_TEST, request);
        if (n % 7 == 0)
            std::this_thread::yield();
    }
    done = true;
    board.join();

    ASSERT_EQ(received.size(), kRequests);
    for (uint32_t n = 1; n <= kRequests; ++n)
        ASSERT_EQ(received[n - 1], n);
}

} // namespace
