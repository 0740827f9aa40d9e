// A record written and followed until the board answers: acknowledged, refused (with the
// service log's line), not answered within a second, or lost with the connection.
#include <gtest/gtest.h>

#include <vector>

#include "base/ServiceLog.h"
#include "protocol/WriteRequest.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

using namespace std::chrono_literals;
// Each row's answer time is an offset from this start point.
const CWriteRequest::Clock::time_point kStart{};

// An identified relay card with nothing pending.
void Identify(CDevice& device)
{
    device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_RELAY)));
    Drain(device);
}

TEST(WriteRequest, FollowsTheWriteToTheBoardsAnswer)
{
    enum class Answer { Ack, Error, None, ConnectionLost };
    const struct {
        const char* name;
        Answer answer;
        std::chrono::milliseconds at;
        CWriteRequest::State state;
        const char* text;
    } rows[] = {
        {"acknowledged", Answer::Ack, 20ms, CWriteRequest::State::Acknowledged, ""},
        {"refused", Answer::Error, 20ms, CWriteRequest::State::Refused,
         "Device responded to command 26 with Invalid command data."},
        {"acknowledged at the last moment", Answer::Ack, 999ms, CWriteRequest::State::Acknowledged, ""},
        {"not answered", Answer::None, 1000ms, CWriteRequest::State::NotAnswered, "Failed to execute Last Command"},
        {"connection lost", Answer::ConnectionLost, 20ms, CWriteRequest::State::NotAnswered,
         "Failed to execute Last Command"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CServiceLog log;
        CDevice device(nullptr, log);
        Identify(device);
        // An earlier refusal of the same command is not this one's.
        const uint8_t earlier[] = {CMD_WRITE_RELAY_CONFIGURATION, 1};
        // An error reply carries the command byte, then a code. This one arrives before the
        // request exists and must not be taken as its answer.
        device.DecodeResponse(RSP_ERROR, earlier);

        RELAY_CONFIGURATION record{};
        record.m_relayNormalState = 0xA5;
        // Constructing the request queues the write at once, with the record's bytes as given.
        CWriteRequest request(device, CMD_WRITE_RELAY_CONFIGURATION, Bytes(record), kStart);
        EXPECT_TRUE(device.IsPending(CMD_WRITE_RELAY_CONFIGURATION));
        EXPECT_EQ(device.OutgoingRecord(CMD_WRITE_RELAY_CONFIGURATION)[0], 0xA5);
        // One millisecond before the row's time the request is still waiting, whatever the answer
        // will be.
        EXPECT_EQ(request.Tick(kStart + row.at - 1ms), CWriteRequest::State::Waiting);

        // The acknowledgement uses only the command byte; the refusal adds code 5, which the
        // expected text reports as Invalid command data.
        const uint8_t answer[] = {CMD_WRITE_RELAY_CONFIGURATION, 5};
        switch (row.answer) {
        case Answer::Ack: device.DecodeResponse(RSP_ACK, std::span(answer, 1)); break;
        case Answer::Error: device.DecodeResponse(RSP_ERROR, answer); break;
        case Answer::None: break;
        // Resetting the device stands for the lost connection, which ends the request as not
        // answered.
        case Answer::ConnectionLost: device.Reset(); break;
        }
        // Without an answer the second from kStart runs out at exactly 1000 ms, while an
        // acknowledgement at 999 ms still counts.
        EXPECT_EQ(request.Tick(kStart + row.at), row.state);
        EXPECT_EQ(request.Text(), row.text);
        EXPECT_TRUE(request.Finished());
        // Acknowledged or refused, the board's record is read again.
        if (row.answer == Answer::Ack || row.answer == Answer::Error) {
            EXPECT_TRUE(device.IsPending(CMD_READ_RELAY_CONFIGURATION));
        }
    }
}

TEST(WriteRequest, NothingGoesToABoardThatIsNotIdentified)
{
    CServiceLog log;
    CDevice device(nullptr, log);
    const uint32_t code = DEVICE_ACTION_CONFIGURATION_DEFAULTS;
    CWriteRequest request(device, CMD_DEVICE_ACTION, Bytes(code), kStart);
    // With no board identified, the request is finished as not answered at construction, before
    // any tick, and nothing is queued.
    EXPECT_EQ(request.Current(), CWriteRequest::State::NotAnswered);
    EXPECT_FALSE(device.IsPending(CMD_DEVICE_ACTION));
    EXPECT_EQ(request.Text(), "Failed to execute Last Command");
}

} // namespace
