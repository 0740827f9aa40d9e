/*
 * Runs CSerialLink against a scripted card over a pseudo-terminal. The tests cover the start-up
 * order and keep-alive spacing, the failure text and state for each protocol fault, recovery
 * through Reset, the system error texts from open, write and read, refusal of targets that are not
 * serial ports, and a Stop that times out while the link thread is stuck. The fixture wires a
 * CDevice to a notification queue and a log, and the link to that device. The tests wait by
 * polling link.State().
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "links/SerialLink.h"
#include "protocol/CommandSet.h"
#include "protocol/Device.h"
#include "test/links/LinkTestSupport.h"
#include "test/links/ScriptedCard.h"

using namespace std::chrono_literals;

namespace {

// The members are built in this order and destroyed in reverse, so the link goes before the device
// it uses and the device before the queue and log.
struct SerialLinkFixture : ::testing::Test {
    CServiceLog log;
    CNotificationQueue notes;
    CDevice device{&notes, log};
    CSerialLink link{device};

    void StartOn(const std::string& path)
    {
        // Uses the path as both the shown name and the node. The refusal test below passes the two
        // apart.
        link.SetTarget(path, path);
        link.Start();
    }
    bool WaitState(int32_t state, std::chrono::milliseconds timeout = 3000ms)
    {
        return WaitUntil([&] { return link.State() == state; }, timeout);
    }
};

std::size_t IndexOf(const std::vector<uint8_t>& v, uint8_t command)
{
    // Returns v.size() when the command is absent, so an EXPECT_LT against an absent command fails
    // and ASSERT_LT(mode, size) proves the mode write was sent.
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), command) - v.begin());
}

TEST_F(SerialLinkFixture, RelayCardIsIdentifiedFirstThenReadClockedStartedAndKeptAlive)
{
    CScriptedCard card(CardModel{DEVICE_TYPE_RELAY});
    StartOn(card.SlavePath());
    ASSERT_TRUE(WaitState(LINK_COMMUNICATING));
    // Identity, clock write (the card's clock is not set), the card's records, then status
    // keep-alives until the "initialisation finished" status brings the running mode.
    ASSERT_TRUE(card.WaitFor([](const auto& frames) {
        // Inspects the frames only once at least four status reads have been recorded.
        return std::count_if(frames.begin(), frames.end(), [](auto& f) { return f.command == CMD_READ_RELAY_STATUS; }) >= 4;
    }));
    const auto commands = card.Commands();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands[0], CMD_READ_IDENTITY);
    EXPECT_EQ(commands[1], CMD_SET_CLOCK) << "writes go before the reads the identity raised";
    for (uint8_t c : {CMD_READ_CLOCK, CMD_READ_RELAY_CONFIGURATION, CMD_READ_RELAY_HARDWARE_SETTINGS})
        EXPECT_LT(IndexOf(commands, c), IndexOf(commands, CMD_READ_RELAY_STATUS)) << int(c);
    const std::size_t mode = IndexOf(commands, CMD_SET_OPERATING_MODE);
    ASSERT_LT(mode, commands.size()) << "the finished initialisation is answered with the running mode";
    EXPECT_GT(mode, IndexOf(commands, CMD_READ_RELAY_STATUS));
    EXPECT_TRUE(device.Identified());
    EXPECT_EQ(device.DeviceType(), DEVICE_TYPE_RELAY);

    // With nothing pending, a keep-alive never goes out before 50 ms after the last answer.
    const auto frames = card.Frames();
    // Starts two frames past the mode write, so every gap measured lies between status reads. The
    // gap runs from the card writing one answer to the next command arriving. The 400 ms bound
    // shows the keep-alives keep coming.
    for (std::size_t i = mode + 2; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].command, CMD_READ_RELAY_STATUS);
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(frames[i].receivedAt -
                                                                               frames[i - 1].answeredAt);
        EXPECT_GE(gap.count(), 50);
        EXPECT_LT(gap.count(), 400);
    }
}

struct ProtocolFault {
    const char* name;
    // An empty text marks a reply that must not be treated as an error.
    bool afterContact; // the fault hits the first keep-alive instead of the identity read
    std::function<CardReply(const CardFrame&)> reply;
    std::string text;
};

TEST_F(SerialLinkFixture, EachProtocolFaultGivesItsTextAndTheStateBeforeOrAfterContact)
{
    const uint8_t ack1[] = {CMD_READ_IDENTITY};
    // 256 bytes is read in full and dispatched, unlike the 257 of a later row.
    const std::vector<uint8_t> full(256, 0);
    const ProtocolFault faults[] = {
        {"wrong answer", false, [](auto&) { return CardReply{ResponseFrame(RSP_CLOCK, DEVICE_CLOCK{})}; },
         "Response 4 is not correct for command sent 1."},
        {"bad checksum", false,
         [](auto&) {
             auto f = ResponseFrame(RSP_IDENTITY, DEVICE_IDENTITY{});
             // Flips one bit in byte 1, which the expected text shows the link checks as the
             // checksum.
             f[1] ^= 0x01;
             return CardReply{f};
         },
         "response checksum from device was wrong"},
        {"length 257", false, [](auto&) { return CardReply{{RSP_IDENTITY, 0x00, 0x01, 0x01}}; },
         "too many parameters in serial response"},
        {"length 256 is read and dispatched", false,
         [&](auto&) { return CardReply{ResponseFrame(RSP_MAIN_DIAGNOSTICS, full)}; },
         "Response 0 is not correct for command sent 1."},
        {"empty ACK is dispatched after the header", false,
         [](auto&) { return CardReply{ResponseFrame(RSP_ACK)}; }, "Response 0 is not correct for command sent 1."},
        {"silence", false, [](auto&) { return CardReply{}; }, "Timed out waiting for serial response for command 1."},
        {"half a header, then gone", false, [](auto&) { return CardReply{{RSP_IDENTITY, 0x12}, true, 30}; },
         "did not read 4 bytes of response header"},
        {"half a body, then gone", false,
         [](auto&) {
             auto f = ResponseFrame(RSP_IDENTITY, DEVICE_IDENTITY{});
             // Cut to 40 bytes and hung up 30 ms later, so the link gets the header but not the
             // whole body.
             f.resize(40);
             return CardReply{f, true, 30};
         },
         "did not read body of response packet"},
        {"ACK for another command", false, [&](auto&) { return CardReply{ResponseFrame(RSP_ACK, ack1)}; }, ""},
        {"wrong answer after contact", true, [](auto&) { return CardReply{ResponseFrame(RSP_CLOCK, DEVICE_CLOCK{})}; },
         "Response 4 is not correct for command sent 21."},
        {"silence after contact", true, [](auto&) { return CardReply{}; },
         "Timed out waiting for serial response for command 21."},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        CDevice dev(&notes, log);
        CSerialLink faulty(dev);
        // Starts as running, so its status replies report "running".
        CardModel healthy{DEVICE_TYPE_RELAY, true};
        CScriptedCard card([&](const CardFrame& f) {
            // Rows before contact fault on every command. Rows after contact fault only on status
            // reads.
            if (!fault.afterContact || f.command == CMD_READ_RELAY_STATUS)
                return fault.reply(f);
            // Identity with the clock set, so the first thing after contact is a keep-alive.
            if (f.command == CMD_READ_IDENTITY) {
                DEVICE_IDENTITY id{};
                id.m_deviceType = DEVICE_TYPE_RELAY;
                id.m_identityFlags = 1;
                return CardReply{ResponseFrame(RSP_IDENTITY, id)};
            }
            return healthy(f);
        });
        faulty.SetTarget(card.SlavePath(), card.SlavePath());
        faulty.Start();
        // The same fault leads to a different state depending on whether the card had been reached
        // before it.
        const int32_t expected = fault.afterContact ? LINK_ERROR_AFTER_CONTACT : LINK_ERROR_BEFORE_CONTACT;
        if (fault.text.empty()) {
            // An ACK naming the command sent answers it: not every ACK is a protocol error.
            EXPECT_TRUE(WaitUntil([&] { return faulty.State() == LINK_COMMUNICATING; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return faulty.State() == expected; })) << faulty.State();
            EXPECT_EQ(faulty.FailureText(), fault.text);
            // Nothing more is sent until the poller acts.
            const std::size_t sent = card.Frames().size();
            std::this_thread::sleep_for(120ms);
            EXPECT_EQ(card.Frames().size(), sent);
        }
        // Stopped before the card goes out of scope at the end of the row.
        faulty.Stop();
        EXPECT_EQ(faulty.State(), LINK_CLOSED);
    }
}

TEST_F(SerialLinkFixture, ResetAfterAProtocolErrorPurgesAndSendsThePendingCommandAgain)
{
    // Atomic because the card's thread increments it while the test thread reads it.
    std::atomic<int> identityReads{0};
    CardModel healthy{DEVICE_TYPE_RELAY};
    CScriptedCard card([&](const CardFrame& f) {
        if (f.command == CMD_READ_IDENTITY && identityReads++ == 0)
            return CardReply{{0x01, 0x02, 0x03}}; // garbage, then silence: a time-out
        return healthy(f);
    });
    StartOn(card.SlavePath());
    ASSERT_TRUE(WaitState(LINK_ERROR_BEFORE_CONTACT));
    EXPECT_EQ(link.FailureText(), "Timed out waiting for serial response for command 1.");
    link.Reset();
    // The stray bytes were purged: the identity read is sent again and answered cleanly.
    ASSERT_TRUE(WaitState(LINK_COMMUNICATING));
    // Exactly two identity reads show Reset sent the pending command once more, not twice.
    EXPECT_EQ(identityReads.load(), 2);
    EXPECT_TRUE(device.Identified());
}

TEST_F(SerialLinkFixture, SystemFailuresCarryTheSystemMessage)
{
    StartOn("/dev/olvane-no-such-port");
    ASSERT_TRUE(WaitState(LINK_FAILED));
    // The text carries the system message for a missing file.
    EXPECT_EQ(link.FailureText(), "serial CreateFile failed: No such file or directory");
    link.Stop();

    // Two programs never share a card: the port is opened exclusively.
    CScriptedCard card(CardModel{DEVICE_TYPE_SENSOR});
    // The holder opens the port first, so the link's exclusive open is refused as busy.
    CSerialPort holder;
    ASSERT_TRUE(holder.Open(card.SlavePath()));
    StartOn(card.SlavePath());
    ASSERT_TRUE(WaitState(LINK_FAILED));
    EXPECT_EQ(link.FailureText(), "serial CreateFile failed: Device or resource busy");
    link.Stop();
    holder.Close();
    // Start again on the same target, with no new SetTarget, once the holder has let go.
    link.Start();
    ASSERT_TRUE(WaitState(LINK_COMMUNICATING));

    // Unplugged while idle: the next write fails.
    card.HangUp();
    ASSERT_TRUE(WaitState(LINK_FAILED));
    EXPECT_EQ(link.FailureText(), "serial WriteFile failed: Input/output error");
}

TEST_F(SerialLinkFixture, UnpluggedWhileWaitingForTheAnswerFailsTheRead)
{
    // An empty reply and an immediate hang-up close the master while the link is still waiting for
    // its answer.
    CScriptedCard card([](const CardFrame&) { return CardReply{{}, true}; });
    StartOn(card.SlavePath());
    ASSERT_TRUE(WaitState(LINK_FAILED));
    EXPECT_EQ(link.FailureText(), "serial GetOverlappedResult failed: Input/output error");
}

TEST_F(SerialLinkFixture, SomethingThatIsNoSerialPortIsRefusedAndNeverUsed)
{
    const struct {
        std::string name, node;
    } rows[] = {{"USB Serial Port (ttyUSB9)", ""}, {"/tmp", "/tmp"}, {"/dev/null", "/dev/null"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.node);
        link.SetTarget(row.name, row.node);
        link.Start();
        ASSERT_TRUE(WaitState(LINK_FAILED));
        EXPECT_EQ(link.FailureText(), row.name + " is not a COM port");
        link.Stop();
    }
}

TEST_F(SerialLinkFixture, StopThatTimesOutNeverLetsASecondThreadOntoThePort)
{
    CScriptedCard card(CardModel{DEVICE_TYPE_RELAY});
    std::atomic<bool> block{false}, release{false};
    // The callback runs on the link's thread and spins while `block` is set and `release` is not,
    // holding that thread inside the link.
    link.SetTrace([&](TraceDirection, std::span<const uint8_t>) {
        while (block && !release)
            std::this_thread::sleep_for(1ms);
    });
    StartOn(card.SlavePath());
    ASSERT_TRUE(WaitState(LINK_COMMUNICATING));
    block = true; // the link thread hangs in its next trace call
    std::this_thread::sleep_for(100ms);
    const auto begin = std::chrono::steady_clock::now();
    link.Stop();
    // Stop gives up only after waiting at least 3000 ms for the stuck thread.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 3000ms);
    EXPECT_EQ(link.State(), LINK_FAILED);
    EXPECT_EQ(link.FailureText(), "Serial WAIT_TIMEOUT");

    // A restart while the old thread still holds the port starts nothing: a second thread
    // would have failed to open the port and changed the text.
    link.Start();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(link.State(), LINK_FAILED);
    EXPECT_EQ(link.FailureText(), "Serial WAIT_TIMEOUT");

    release = true;
    // Once the old thread is freed, Restart brings the link back to communicating.
    link.Restart();
    EXPECT_TRUE(WaitState(LINK_COMMUNICATING));
}

} // namespace
