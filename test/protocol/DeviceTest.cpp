/*
 * Drives CDevice, a per-board command scheduler, the way a communication thread would.
 * GetNextCommand hands out the next outgoing command, DecodeResponse feeds back the board's
 * answer, and the tests check which commands stay pending, how channel states move, and which
 * notifications reach the queue. The fixture gives each test its own log file, a notification
 * queue and a device wired to both. Identify answers the identity read and drains the follow-up
 * reads, so a test starts from a settled, identified board. The last tests tick test-mode
 * requests, once against a second thread that plays the board.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>

#include "base/NotifySink.h"
#include "base/ServiceLog.h"
#include "protocol/Device.h"
#include "protocol/TestModeRequest.h"
#include "test/protocol/DeviceTestSupport.h"

namespace {

// Members are constructed in declaration order, so m_device has to stay declared after m_log and
// m_sink, because it is built from them.
class DeviceTest : public ::testing::Test {
protected:
    // Any log left by an earlier run is deleted before the log is pointed at the path, so LogText
    // sees only lines written by this test.
    void SetUp() override
    {
        // ctest runs tests in parallel processes: one log file per test.
        m_logPath = ::testing::TempDir() + "device_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
        // A failed remove, for example when no file exists yet, is ignored on purpose.
        std::remove(m_logPath.c_str());
        m_log.SetPath(m_logPath);
    }

    // Empties the queue without waiting, because of the 0 ms timeout. It keeps the wParam of each
    // WM_DEVICE_NOTIFY message in arrival order and drops all other messages. A call therefore
    // also clears earlier notifications, so later checks see only new ones.
    std::vector<int64_t> NotifyCodes()
    {
        std::vector<int64_t> codes;
        while (auto n = m_sink.Take(std::chrono::milliseconds(0)))
            if (n->message == WM_DEVICE_NOTIFY)
                codes.push_back(n->wParam);
        return codes;
    }

    // Reads the whole log file into one string; a file that cannot be opened gives an empty
    // string.
    std::string LogText()
    {
        std::ifstream f(m_logPath);
        return {std::istreambuf_iterator<char>(f), {}};
    }

    // Answers the identity read for the given board type. Drain then answers every follow-up read
    // with a zeroed record, and NotifyCodes discards the notifications raised on the way.
    void Identify(uint32_t type)
    {
        ASSERT_EQ(m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(type))), CMD_READ_IDENTITY);
        Drain(m_device);
        NotifyCodes();
    }

    std::string m_logPath;
    CServiceLog m_log;
    CNotificationQueue m_sink;
    CDevice m_device{&m_sink, m_log};
};

// A fresh device queues only the identity read, which carries no payload, and reports type 0 until
// an identity arrives.
TEST_F(DeviceTest, StartsAskingForTheIdentityOnly)
{
    OutgoingCommand c = m_device.GetNextCommand();
    EXPECT_EQ(c.command, CMD_READ_IDENTITY);
    EXPECT_EQ(c.length, 0);
    EXPECT_EQ(m_device.DeviceType(), 0u);
    EXPECT_FALSE(m_device.Identified());
}

TEST_F(DeviceTest, WritesOvertakeReadsInTheFixedOrder)
{
    // Raised out of order; the scheduler must send them in its priority order.
    m_device.RequestRead(CMD_READ_CLOCK);
    m_device.Write(CMD_WRITE_MAIN_CONFIGURATION, MAIN_CONFIGURATION{});
    m_device.Write(CMD_CALIBRATE, CALIBRATION_COMMAND{});
    m_device.WriteChannelCalibration(1, CHANNEL_CALIBRATION{});
    m_device.WriteChannelSettings(5, CHANNEL_SETTINGS{});
    m_device.WriteChannelSettings(2, CHANNEL_SETTINGS{});
    m_device.Write(CMD_SET_RELAYS, RELAYS_COMMAND{});
    m_device.Write(CMD_SET_RELAYS, SYSTEM_RELAYS_COMMAND{});
    m_device.Write(CMD_MAIN_TEST, MAIN_TEST_COMMAND{});
    m_device.SendDeviceAction(DEVICE_ACTION_REBOOT);
    m_device.SendAlarmAction(ALARM_ACTION_RESET_ALARMS);
    m_device.RequestRead(CMD_READ_CHANNEL_SETTINGS + 3);

    // Each turn answers what went out. A write, meaning a non-zero length, gets an ACK naming its
    // command; a read gets a zeroed record of its own response type. Only the first twelve
    // commands are compared.
    std::vector<int> order;
    for (int i = 0; i < 12; ++i) {
        OutgoingCommand c = m_device.GetNextCommand();
        order.push_back(c.command);
        // An acknowledge's payload is just the number of the command it answers.
        const uint8_t ack[] = {c.command};
        if (c.length)
            m_device.DecodeResponse(RSP_ACK, ack);
        else if (c.command == CMD_READ_CHANNEL_SETTINGS + 3)
            m_device.DecodeResponse(RSP_CHANNEL_SETTINGS + 3, Bytes(CHANNEL_SETTINGS{}));
        else if (c.command == CMD_READ_CLOCK)
            m_device.DecodeResponse(RSP_CLOCK, Bytes(DEVICE_CLOCK{}));
        else if (c.command == CMD_READ_IDENTITY)
            m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_UNKNOWN)));
    }
    // The relay acknowledge clears both relay forms; the device action's reads need an identity.
    const std::vector<int> expected{CMD_ALARM_ACTION, CMD_DEVICE_ACTION, CMD_WRITE_MAIN_CONFIGURATION,
                                    CMD_SET_RELAYS, CMD_MAIN_TEST, CMD_WRITE_CHANNEL_SETTINGS + 2,
                                    CMD_WRITE_CHANNEL_SETTINGS + 5, CMD_WRITE_CHANNEL_CALIBRATION + 1,
                                    CMD_CALIBRATE, CMD_READ_IDENTITY, CMD_READ_CLOCK,
                                    CMD_READ_MAIN_CONFIGURATION};
    EXPECT_EQ(order, expected);
}

// A request command keeps every request: a second one written before the board answered the
// first waits behind it instead of replacing it, and a refusal moves on to the next like an ACK.
TEST_F(DeviceTest, RequestCommandsSendEveryRequestInOrder)
{
    // One request command together with the size of its record.
    struct Row {
        uint8_t command;
        std::size_t size;
    };
    // Every request command runs the same sequence, and Reset at the top gives each one a clean
    // device.
    for (const Row row : {Row{CMD_MAIN_TEST, sizeof(MAIN_TEST_COMMAND)}, Row{CMD_SENSOR_TEST, sizeof(SENSOR_TEST_COMMAND)},
                          Row{CMD_CALIBRATE, sizeof(CALIBRATION_COMMAND)}}) {
        SCOPED_TRACE(static_cast<int>(row.command));
        m_device.Reset();
        // Builds a zeroed record of the command's size whose first byte tags the request, so the
        // test can tell which queued request went out.
        const auto request = [&](uint8_t code) {
            std::vector<uint8_t> bytes(row.size, 0);
            bytes[0] = code;
            return bytes;
        };
        // After Reset the device first asks for its identity. Answering it as a main board returns
        // the non-zero identity command, so the loop asks again until a different command comes
        // out.
        const auto sendNext = [&] {
            OutgoingCommand c;
            do // the identity read is answered on the way; reads come after every request
                c = m_device.GetNextCommand();
            while (c.command == CMD_READ_IDENTITY &&
                   m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN))));
            return c;
        };
        // Two requests are queued before anything is sent, with tag 2 ahead of tag 3.
        ASSERT_TRUE(m_device.Write(row.command, std::span<const uint8_t>(request(2))));
        ASSERT_TRUE(m_device.Write(row.command, std::span<const uint8_t>(request(3)))); // before 2 went out

        OutgoingCommand c = sendNext();
        ASSERT_EQ(c.command, row.command);
        EXPECT_EQ(c.payload[0], 2);
        ASSERT_TRUE(m_device.Write(row.command, std::span<const uint8_t>(request(1)))); // 2 out, unanswered
        EXPECT_EQ(sendNext().payload[0], 2) << "a repeat before the answer sends the same request";
        const uint8_t ack[] = {row.command};
        // The ACK retires request 2, so tag 3 is the next one sent.
        m_device.DecodeResponse(RSP_ACK, ack);
        c = sendNext();
        ASSERT_EQ(c.command, row.command);
        EXPECT_EQ(c.payload[0], 3);
        const uint8_t refusal[] = {row.command, 5};
        // A refusal carries the command and an error code, here 5, and moves the queue on to tag 1
        // just as an ACK would.
        m_device.DecodeResponse(RSP_ERROR, refusal);
        c = sendNext();
        ASSERT_EQ(c.command, row.command);
        EXPECT_EQ(c.payload[0], 1);
        m_device.DecodeResponse(RSP_ACK, ack);
        EXPECT_FALSE(m_device.IsPending(row.command));

        // A board that is gone takes its unsent requests with it.
        m_device.Write(row.command, std::span<const uint8_t>(request(7)));
        m_device.Write(row.command, std::span<const uint8_t>(request(8)));
        // Reset drops the queued tags 7 and 8, so tag 9, written afterwards, is the first to go
        // out.
        m_device.Reset();
        EXPECT_FALSE(m_device.IsPending(row.command));
        m_device.Write(row.command, std::span<const uint8_t>(request(9)));
        EXPECT_EQ(sendNext().payload[0], 9);
    }
}

// A channel settings write is sent at the record's 104 bytes, byte for byte as written, under the
// command number offset by the channel.
TEST_F(DeviceTest, PayloadIsTheOutgoingCopyAtItsOwnSize)
{
    CHANNEL_SETTINGS s{};
    s.s_sensorRange = 100000;
    std::memcpy(s.s_location, "ABCDEFGHIJKLMNOPQRST", 20);
    m_device.WriteChannelSettings(7, s);
    OutgoingCommand c = m_device.GetNextCommand();
    EXPECT_EQ(c.command, CMD_WRITE_CHANNEL_SETTINGS + 7);
    ASSERT_EQ(c.length, 104);
    EXPECT_EQ(0, std::memcmp(c.payload.data(), &s, 104));

    // The reserved member has a different size from MAIN_CONFIGURATION, so Write rejects it.
    EXPECT_FALSE(m_device.Write(CMD_WRITE_MAIN_CONFIGURATION, RELAY_HARDWARE_SETTINGS{}.m_reserved16))
        << "a record of the wrong size is refused";
    EXPECT_FALSE(m_device.Write(CMD_READ_CLOCK, uint32_t{0})) << "reads carry no payload";
}

// One acknowledged or refused command, the board type identified first, the read command numbers
// expected to be pending afterwards, and the channel count.
struct AckRow {
    uint8_t command;
    uint32_t deviceType;
    std::set<int> reads;
    int channelReads; // channels set read pending in both arrays
};

TEST_F(DeviceTest, AcknowledgeRaisesTheFollowUpReads)
{
    const AckRow rows[] = {
        {CMD_DEVICE_ACTION, DEVICE_TYPE_RELAY, {25, 32}, 0},
        {CMD_DEVICE_ACTION, DEVICE_TYPE_SENSOR, {27, 34, 38, 52, 54}, 4},
        {CMD_DEVICE_ACTION, DEVICE_TYPE_MAIN, {23, 30, 36, 46, 47, 52, 54}, 32},
        {CMD_SET_CLOCK, DEVICE_TYPE_MAIN, {4}, 0},
        {CMD_WRITE_MAIN_CONFIGURATION, DEVICE_TYPE_MAIN, {23}, 0},
        {CMD_WRITE_RELAY_CONFIGURATION, DEVICE_TYPE_RELAY, {25}, 0},
        {CMD_WRITE_SENSOR_CONFIGURATION, DEVICE_TYPE_SENSOR, {27}, 0},
        {CMD_WRITE_MAIN_HARDWARE_SETTINGS, DEVICE_TYPE_MAIN, {30, 36, 46, 47}, 0},
        {CMD_WRITE_RELAY_HARDWARE_SETTINGS, DEVICE_TYPE_RELAY, {32}, 0},
        {CMD_WRITE_SENSOR_HARDWARE_SETTINGS, DEVICE_TYPE_SENSOR, {34, 38}, 0},
        {CMD_MAIN_TEST, DEVICE_TYPE_MAIN, {36, 46, 47}, 0},
        {CMD_SENSOR_TEST, DEVICE_TYPE_SENSOR, {38}, 0},
        {CMD_WRITE_420_INPUT_CALIBRATION, DEVICE_TYPE_MAIN, {52}, 0},
        {CMD_WRITE_420_OUTPUT_CALIBRATION, DEVICE_TYPE_SENSOR, {54}, 0},
        {CMD_SET_LEL_CURRENT, DEVICE_TYPE_SENSOR, {34}, 0},
        {CMD_SET_TEST_MODE, DEVICE_TYPE_MAIN, {}, 0},
        {CMD_CALIBRATE, DEVICE_TYPE_MAIN, {}, 0},
        {CMD_READ_MAIN_CONFIGURATION, DEVICE_TYPE_MAIN, {}, 0},
    };
    // Only these read command numbers are scanned, so a raised read outside this list would go
    // unnoticed.
    const int readCommands[] = {1, 4, 23, 25, 27, 30, 32, 34, 36, 38, 41, 46, 47, 52, 54, 56, 59};
    for (const AckRow& row : rows) {
        // An ACK and a refusal must raise exactly the same follow-up reads.
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "command " << int(row.command) << " type " << row.deviceType
                                              << (refused ? " refused" : " acknowledged"));
            // Each case uses a fresh device with no sink, so no notification queue is involved.
            CServiceLog log;
            CDevice device(nullptr, log);
            device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(row.deviceType)));
            // Draining after the identity clears its follow-up reads, so only the reads raised by
            // the answer below remain pending.
            Drain(device);
            // The read row first makes that read pending, so the answer lands on an outstanding
            // read.
            if (row.command == CMD_READ_MAIN_CONFIGURATION)
                device.RequestRead(row.command);
            // The refusal uses both bytes, command and code 5, while the ACK uses only the first
            // byte through span(ack, 1).
            const uint8_t ack[] = {row.command, 5};
            if (refused)
                EXPECT_EQ(device.DecodeResponse(RSP_ERROR, ack), row.command);
            else
                EXPECT_EQ(device.DecodeResponse(RSP_ACK, std::span(ack, 1)), row.command);
            std::set<int> raised;
            for (int c : readCommands)
                if (device.IsPending(static_cast<uint8_t>(c)))
                    raised.insert(c);
            std::set<int> expected = row.reads;
            if (row.command == CMD_READ_MAIN_CONFIGURATION)
                expected.insert(row.command); // an acknowledged read stays pending
            EXPECT_EQ(raised, expected);
            // Counts the channels whose settings and calibration are both read-pending. For
            // example, a device action gives 4 on a sensor card and 32 on a main board.
            int channels = 0;
            for (int i = 0; i < kMaxChannels; ++i)
                channels += device.ChannelSettingsState(i) == CHANNEL_READ_PENDING &&
                            device.ChannelCalibrationState(i) == CHANNEL_READ_PENDING;
            EXPECT_EQ(channels, row.channelReads);
            // After the answer, the written command itself is no longer pending. The read row is
            // the one exception.
            EXPECT_FALSE(device.IsPending(row.command) && row.command != CMD_READ_MAIN_CONFIGURATION);
        }
    }
}

TEST_F(DeviceTest, IdentityRequestsTheBoardsRecordsAndHandlesTheClock)
{
    // A main board whose clock is not set: the user is asked (notification 6), nothing written.
    ASSERT_EQ(m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN, false))), CMD_READ_IDENTITY);
    // The clock-not-set notification arrives before the identity notification.
    EXPECT_EQ(NotifyCodes(), (std::vector<int64_t>{DEVICE_NOTIFY_CLOCK_NOT_SET, DEVICE_NOTIFY_IDENTITY}));
    EXPECT_FALSE(m_device.IsPending(CMD_SET_CLOCK));
    EXPECT_TRUE(m_device.Identified());
    // The reads a main board identity raises, and the same numbers reappear in the device-action
    // row above.
    for (int c : {4, 23, 30, 36, 46, 47, 52, 54})
        EXPECT_TRUE(m_device.IsPending(static_cast<uint8_t>(c))) << c;
    // Channel 31, the highest index, is read-pending as well.
    EXPECT_EQ(m_device.ChannelSettingsState(31), CHANNEL_READ_PENDING);
    EXPECT_FALSE(m_device.ServiceAccess()) << "a main board's access follows its status";

    // With a clock write already pending no question is asked.
    m_device.Reset();
    m_device.SetClockNow();
    m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_MAIN, false)));
    EXPECT_EQ(NotifyCodes(), (std::vector<int64_t>{DEVICE_NOTIFY_IDENTITY}));

    // A card's clock is set at once.
    m_device.Reset();
    m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_SENSOR, false)));
    EXPECT_EQ(NotifyCodes(), (std::vector<int64_t>{DEVICE_NOTIFY_IDENTITY}));
    EXPECT_TRUE(m_device.ServiceAccess());
    ASSERT_TRUE(m_device.IsPending(CMD_SET_CLOCK));
    OutgoingCommand c = m_device.GetNextCommand();
    ASSERT_EQ(c.command, CMD_SET_CLOCK);
    // The clock write payload is 33 bytes long. m_time counts milliseconds and is rounded to whole
    // seconds, so it lies within 2 s of time(nullptr) after division by 1000.
    ASSERT_EQ(c.length, 33);
    DEVICE_CLOCK clock;
    std::memcpy(&clock, c.payload.data(), sizeof clock);
    EXPECT_EQ(clock.m_time % 1000, 0) << "whole seconds";
    EXPECT_NEAR(static_cast<double>(clock.m_time) / 1000, static_cast<double>(std::time(nullptr)), 2);
    // Unary plus makes a value copy, so EXPECT_EQ does not bind a reference to a packed member.
    EXPECT_EQ(+clock.m_timeZoneIndex, 0);
    EXPECT_EQ(clock.m_setMode, 1);
    for (int c2 : {4, 27, 34, 38, 52, 54})
        EXPECT_TRUE(m_device.IsPending(static_cast<uint8_t>(c2))) << c2;
    // On a sensor card only channels 0 to 3 are read, so channel 4 stays idle.
    EXPECT_EQ(m_device.ChannelCalibrationState(3), CHANNEL_READ_PENDING);
    EXPECT_EQ(m_device.ChannelCalibrationState(4), CHANNEL_IDLE);
}

// An identity with a type the device does not handle answers nothing: the result is 0, the device
// stays unidentified and no notification is raised.
TEST_F(DeviceTest, IdentityOfAnUnknownKindIsNotAnAnswer)
{
    EXPECT_EQ(m_device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(DEVICE_TYPE_WIRELESS))), 0);
    EXPECT_FALSE(m_device.Identified());
    EXPECT_TRUE(NotifyCodes().empty());
}

TEST_F(DeviceTest, MainStatusFollowUps)
{
    Identify(DEVICE_TYPE_MAIN);
    MAIN_STATUS s{};
    s.m_statusFlags = STATUS_FLAG_SERVICE_ACCESS;
    s.m_changedFlags = MAIN_CHANGED_CLOCK | MAIN_CHANGED_CALIBRATION_DEFAULTS;
    // Bit n of the changed masks names channel n. Here settings channel 9 has a user write
    // pending, and calibration channel 31 is read.
    s.m_channelSettingsChanged = 1u << 9;
    s.m_channelCalibrationChanged = 1u << 31;
    m_device.WriteChannelSettings(9, CHANNEL_SETTINGS{}); // the user's write must survive the mask

    ASSERT_EQ(m_device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s)), CMD_READ_MAIN_STATUS);
    EXPECT_EQ(NotifyCodes(), (std::vector<int64_t>{DEVICE_NOTIFY_STATUS}));
    EXPECT_TRUE(m_device.ServiceAccess());
    EXPECT_TRUE(m_device.IsPending(CMD_READ_CALIBRATION_DEFAULTS));
    EXPECT_TRUE(m_device.IsPending(CMD_READ_MAIN_CONFIGURATION)) << "access changed: all configuration again";
    EXPECT_EQ(m_device.ChannelSettingsState(9), CHANNEL_WRITE_PENDING);
    EXPECT_EQ(m_device.ChannelCalibrationState(31), CHANNEL_READ_PENDING);

    // Access toggling on two consecutive statuses asks for all configuration twice.
    Drain(m_device);
    // A zeroed status clears the access flag, which changes access and requests all configuration
    // again, hardware settings included.
    s = MAIN_STATUS{};
    m_device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
    EXPECT_FALSE(m_device.ServiceAccess());
    EXPECT_TRUE(m_device.IsPending(CMD_READ_MAIN_HARDWARE_SETTINGS));
    Drain(m_device);
    s.m_statusFlags = STATUS_FLAG_SERVICE_ACCESS;
    m_device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
    EXPECT_TRUE(m_device.IsPending(CMD_READ_MAIN_HARDWARE_SETTINGS));
}

TEST_F(DeviceTest, RestartReportsResetTheScheduler)
{
    Identify(DEVICE_TYPE_MAIN);
    m_device.SendAlarmAction(ALARM_ACTION_CLEAR_ERRORS);
    MAIN_STATUS s{};
    s.m_statusFlags = STATUS_FLAG_RESTARTED;
    // A restart report forgets the identity, which is why the identity read comes next, and drops
    // the alarm action still pending.
    EXPECT_EQ(m_device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s)), CMD_READ_MAIN_STATUS);
    EXPECT_TRUE(NotifyCodes().empty()) << "a restart report refreshes nothing";
    EXPECT_FALSE(m_device.Identified());
    EXPECT_EQ(m_device.GetNextCommand().command, CMD_READ_IDENTITY);
    EXPECT_FALSE(m_device.IsPending(CMD_ALARM_ACTION));

    // A relay card's restart report while the identity is already asked for changes nothing.
    m_device.SendAlarmAction(ALARM_ACTION_CLEAR_ERRORS);
    RELAY_STATUS r{};
    r.m_statusFlags = STATUS_FLAG_RESTARTED;
    EXPECT_EQ(m_device.DecodeResponse(RSP_RELAY_STATUS, Bytes(r)), CMD_READ_RELAY_STATUS);
    EXPECT_TRUE(m_device.IsPending(CMD_ALARM_ACTION));

    // A sensor card's restart report neither refreshes nor asks for its readings.
    Identify(DEVICE_TYPE_SENSOR);
    SENSOR_STATUS ss{};
    ss.m_statusFlags = STATUS_FLAG_RESTARTED;
    m_device.DecodeResponse(RSP_SENSOR_STATUS, Bytes(ss));
    EXPECT_TRUE(NotifyCodes().empty());
    EXPECT_FALSE(m_device.IsPending(CMD_READ_SENSOR_READINGS));
}

TEST_F(DeviceTest, CardStatusRules)
{
    Identify(DEVICE_TYPE_SENSOR);
    SENSOR_STATUS s{};
    // A card that reports initialize state with its initialization finished gets a write of the
    // running operating mode queued.
    s.m_header.m_runState = RUN_STATE_INITIALIZE;
    s.m_header.m_initializeState = INITIALIZE_STATE_FINISHED;
    // The flags ask for the 4-20 output, settings for channels 0 to 3 (four bits at the settings
    // shift), and calibration for channel 2.
    s.m_changedFlags = SENSOR_CHANGED_OUTPUT_420 | (0xFu << kSensorChangedSettingsShift) |
                       (1u << (kSensorChangedCalibrationShift + 2));
    // On a card, a clock-not-set flag queues a clock write straight away, with no question to the
    // user.
    s.m_statusFlags = STATUS_FLAG_CLOCK_NOT_SET;
    m_device.WriteChannelSettings(1, CHANNEL_SETTINGS{});

    ASSERT_EQ(m_device.DecodeResponse(RSP_SENSOR_STATUS, Bytes(s)), CMD_READ_SENSOR_STATUS);
    EXPECT_EQ(NotifyCodes(), (std::vector<int64_t>{DEVICE_NOTIFY_STATUS}));
    EXPECT_TRUE(m_device.IsPending(CMD_READ_SENSOR_READINGS));
    EXPECT_TRUE(m_device.IsPending(CMD_READ_420_OUTPUT_CALIBRATION));
    EXPECT_TRUE(m_device.IsPending(CMD_SET_CLOCK));
    EXPECT_EQ(m_device.ChannelSettingsState(0), CHANNEL_READ_PENDING);
    EXPECT_EQ(m_device.ChannelSettingsState(1), CHANNEL_WRITE_PENDING) << "the user's write is not dropped";
    EXPECT_EQ(m_device.ChannelCalibrationState(2), CHANNEL_READ_PENDING);
    ASSERT_TRUE(m_device.IsPending(CMD_SET_OPERATING_MODE));
    // Both Bytes calls view the same object, so their begin and end iterators form one valid
    // range.
    OPERATING_MODE running = RunningOperatingMode();
    EXPECT_EQ(m_device.OutgoingRecord(CMD_SET_OPERATING_MODE),
              std::vector<uint8_t>(Bytes(running).begin(), Bytes(running).end()));

    // Once per outstanding command; again after the acknowledge while the card still waits.
    RELAY_STATUS r{};
    r.m_header = s.m_header;
    m_device.DecodeResponse(RSP_RELAY_STATUS, Bytes(r));
    const uint8_t ack[] = {CMD_SET_OPERATING_MODE};
    m_device.DecodeResponse(RSP_ACK, ack);
    EXPECT_FALSE(m_device.IsPending(CMD_SET_OPERATING_MODE));
    // After the ACK, the next status that still shows the card waiting queues the write again.
    m_device.DecodeResponse(RSP_RELAY_STATUS, Bytes(r));
    EXPECT_TRUE(m_device.IsPending(CMD_SET_OPERATING_MODE));
}

// Traces a channel through its states: write-pending, written after the ACK, read-pending once a
// status marks the channel changed, and idle once the read is answered.
TEST_F(DeviceTest, ChannelWriteLifeAndRefusal)
{
    Identify(DEVICE_TYPE_MAIN);
    m_device.WriteChannelSettings(4, CHANNEL_SETTINGS{});
    uint8_t ack[] = {CMD_WRITE_CHANNEL_SETTINGS + 4};
    m_device.DecodeResponse(RSP_ACK, ack);
    EXPECT_EQ(m_device.ChannelSettingsState(4), CHANNEL_WRITTEN);
    MAIN_STATUS s{};
    s.m_channelSettingsChanged = 1u << 4;
    m_device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
    EXPECT_EQ(m_device.ChannelSettingsState(4), CHANNEL_READ_PENDING);
    EXPECT_EQ(m_device.GetNextCommand().command, CMD_READ_CHANNEL_SETTINGS + 4);
    CHANNEL_SETTINGS back{};
    back.s_sensorRange = 2500;
    // A channel response type offset by 4 answers the matching channel read and stores the record.
    EXPECT_EQ(m_device.DecodeResponse(RSP_CHANNEL_SETTINGS + 4, Bytes(back)), CMD_READ_CHANNEL_SETTINGS + 4);
    EXPECT_EQ(m_device.ChannelSettingsState(4), CHANNEL_IDLE);
    const int32_t range = m_device.ReadChannelSettings(4).s_sensorRange; // packed: copy before binding
    EXPECT_EQ(range, 2500);

    // A refused channel write is read back at once instead of waiting for ever in "written".
    m_device.WriteChannelCalibration(31, CHANNEL_CALIBRATION{});
    const uint8_t refused[] = {CMD_WRITE_CHANNEL_CALIBRATION + 31, 5};
    EXPECT_EQ(m_device.DecodeResponse(RSP_ERROR, refused), CMD_WRITE_CHANNEL_CALIBRATION + 31);
    EXPECT_EQ(m_device.ChannelCalibrationState(31), CHANNEL_READ_PENDING);
    EXPECT_EQ(m_device.GetNextCommand().command, CMD_READ_CHANNEL_CALIBRATION + 31);
}

TEST_F(DeviceTest, ErrorResponsesAreLoggedWithTheirText)
{
    struct Row { uint8_t code; const char* text; };
    // Codes 0, 3 and 6 have their own texts, while 7 and 255 both fall through to "Unknown error".
    const Row rows[] = {{0, "No error"}, {3, "Invalid command checksum"}, {6, "Command timed out"},
                        {7, "Unknown error"}, {255, "Unknown error"}};
    for (const Row& r : rows) {
        const uint8_t payload[] = {CMD_ALARM_ACTION, r.code};
        m_device.SendAlarmAction(ALARM_ACTION_RESET_ALARMS);
        EXPECT_EQ(m_device.DecodeResponse(RSP_ERROR, payload), CMD_ALARM_ACTION);
        EXPECT_FALSE(m_device.IsPending(CMD_ALARM_ACTION)) << "a refusal still answers";
        // The log line gives the refused command's number in decimal and the code's text, ending
        // with a full stop.
        EXPECT_NE(LogText().find(std::string(",** Error **,Device responded to command 51 with ") + r.text + "."),
                  std::string::npos)
            << LogText();
    }
}

// Each row gives a response type together with a payload length below what that type needs. None
// of them may answer a command, change a record or notify.
TEST_F(DeviceTest, ShortResponsesAreNotDecoded)
{
    Identify(DEVICE_TYPE_MAIN);
    m_device.SendAlarmAction(ALARM_ACTION_RESET_ALARMS);
    MAIN_CONFIGURATION config{};
    config.m_slaveModBusID = 7;
    m_device.RequestRead(CMD_READ_MAIN_CONFIGURATION);

    struct Row { uint8_t type; std::size_t size; };
    const Row rows[] = {
        {RSP_ACK, 0}, {RSP_ERROR, 1}, {RSP_MAIN_CONFIGURATION, 59}, {RSP_IDENTITY, 119},
        {RSP_MAIN_STATUS, 61}, {RSP_CHANNEL_SETTINGS + 3, 103}, {RSP_420_INPUT_CALIBRATION, 16},
        {RSP_MAIN_DIAGNOSTICS, 256},
    };
    // The buffer is 4096 bytes so that every row's length fits and the longer payload at the end
    // can also be taken from it.
    std::vector<uint8_t> bytes(4096, 0);
    bytes[0] = CMD_ALARM_ACTION;
    for (const Row& r : rows) {
        // The configuration bytes overwrite the front of the buffer each turn. ACK and ERROR rows
        // then put the alarm command back in byte 0, so only their length makes them too short.
        std::memcpy(bytes.data(), &config, sizeof config);
        if (r.type == RSP_ACK || r.type == RSP_ERROR)
            bytes[0] = CMD_ALARM_ACTION;
        EXPECT_EQ(m_device.DecodeResponse(r.type, std::span(bytes.data(), r.size)), 0) << int(r.type);
    }
    EXPECT_TRUE(m_device.IsPending(CMD_ALARM_ACTION));
    EXPECT_TRUE(m_device.IsPending(CMD_READ_MAIN_CONFIGURATION));
    EXPECT_EQ(m_device.Read(&DeviceImage::mainConfiguration).m_slaveModBusID, 0);
    EXPECT_TRUE(NotifyCodes().empty());

    // A longer payload is copied by the record's own size.
    EXPECT_EQ(m_device.DecodeResponse(RSP_MAIN_CONFIGURATION, std::span(bytes.data(), 200)),
              CMD_READ_MAIN_CONFIGURATION);
    EXPECT_EQ(m_device.Read(&DeviceImage::mainConfiguration).m_slaveModBusID, 7);
}

// The 4-20 calibration record is 128 bytes on a main board and 16 on a sensor card, in both
// directions.
TEST_F(DeviceTest, FourToTwentyCalibrationFollowsTheBoardKind)
{
    for (uint32_t type : {DEVICE_TYPE_MAIN, DEVICE_TYPE_SENSOR}) {
        CServiceLog log;
        CDevice device(nullptr, log);
        device.DecodeResponse(RSP_IDENTITY, Bytes(Identity(type)));
        const std::size_t size = type == DEVICE_TYPE_MAIN ? 128 : 16;
        // A fill of 0xAB puts 0xABABABAB in the last received 32-bit entry: index 31 for 128 bytes
        // and index 3 for 16 bytes.
        std::vector<uint8_t> record(size, 0xAB);
        EXPECT_EQ(device.DecodeResponse(RSP_420_INPUT_CALIBRATION, record), CMD_READ_420_INPUT_CALIBRATION);
        CALIBRATION_420 in = device.Read(&DeviceImage::input420Calibration);
        EXPECT_EQ(+in.m_entries[size / 4 - 1], 0xABABABABu);
        if (size == 16) {
            EXPECT_EQ(+in.m_entries[4], 0u) << "nothing copied past the card's 16 bytes";
        }
        EXPECT_TRUE(device.Write(CMD_WRITE_420_OUTPUT_CALIBRATION, record));
        EXPECT_EQ(device.GetNextCommand().length, size);
        // 144 - size gives the other board's size, 16 for the main board and 128 for the card, and
        // that size is rejected.
        EXPECT_FALSE(device.Write(CMD_WRITE_420_OUTPUT_CALIBRATION, std::vector<uint8_t>(144 - size, 0)));
    }
}

TEST_F(DeviceTest, UnknownResponseTypesAnswerNothing)
{
    const uint8_t zero[256] = {};
    // Every listed type returns 0, even when given 256 zero bytes.
    for (int t : {0, 9, 15, 16, 19, 25, 31, 100, 179, 244, 253})
        EXPECT_EQ(m_device.DecodeResponse(static_cast<uint8_t>(t), zero), 0) << t;
    // Checks the answer mapping at the top end of the two ranges of per-channel response types.
    EXPECT_EQ(AnswerNumber(RSP_CHANNEL_SETTINGS + 31, {}), 151);
    EXPECT_EQ(AnswerNumber(RSP_CHANNEL_CALIBRATION + 31, {}), 215);
}

// Ticks a test-mode request every 10 ms, as a dialog's timer would, until it has finished;
// returns the texts it gave to show, in order.
std::vector<std::string> RunToEnd(CTestModeRequest& request)
{
    std::vector<std::string> messages;
    TestModeState state;
    // Ticks until the request finishes. The warning text is recorded on every tick that reports
    // WritesTimedOut, and the error text once if the request fails.
    while (!IsFinished(state = request.Tick())) {
        if (state == TestModeState::WritesTimedOut)
            messages.push_back(request.Warning()->Message());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (state == TestModeState::Failed)
        messages.push_back(request.Error()->Message());
    return messages;
}

TEST_F(DeviceTest, SetTestModeWaitsForTheBoardToConfirm)
{
    Identify(DEVICE_TYPE_RELAY);

    // The board never confirms: about a second later it fails with the system's text.
    CTestModeRequest never = m_device.SetTestMode(TEST_MODE_RELAYS);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(RunToEnd(never), (std::vector<std::string>{"Failed to enter test mode"}));
    EXPECT_GE(std::chrono::steady_clock::now() - started, CTestModeRequest::kBoardLimit);
    EXPECT_EQ(never.State(), TestModeState::Failed);
    // The failed request leaves its four-byte test-mode record as the outgoing record.
    EXPECT_EQ(m_device.OutgoingRecord(CMD_SET_TEST_MODE), (std::vector<uint8_t>{4, 0, 0, 0}));

    // A "communication thread" acknowledges and echoes the test state.
    std::atomic<bool> stop{false};
    // Every 20 ms the thread takes the next command. For a test-mode write it sends an ACK, then a
    // relay status in testing state that echoes the first payload byte as the test state.
    std::thread board([&] {
        while (!stop) {
            OutgoingCommand c = m_device.GetNextCommand();
            if (c.command == CMD_SET_TEST_MODE) {
                const uint8_t ack[] = {c.command};
                m_device.DecodeResponse(RSP_ACK, ack);
                RELAY_STATUS r{};
                r.m_header.m_runState = RUN_STATE_TESTING;
                r.m_header.m_testState = c.payload[0];
                m_device.DecodeResponse(RSP_RELAY_STATUS, Bytes(r));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    CTestModeRequest enter = m_device.SetTestMode(TEST_MODE_LEDS);
    // An empty list means the request finished with neither a warning nor an error.
    EXPECT_TRUE(RunToEnd(enter).empty());
    EXPECT_EQ(enter.State(), TestModeState::Succeeded);
    CTestModeRequest leave = m_device.SetTestMode(TEST_MODE_NONE);
    EXPECT_TRUE(RunToEnd(leave).empty());
    EXPECT_EQ(leave.State(), TestModeState::Succeeded);
    // The thread uses m_device, so it is stopped and joined before the fixture is torn down.
    stop = true;
    board.join();
}

} // namespace

namespace {

// Zone index 5 is in force until a clock record arrives. A clock record with zone 31 replaces it
// and answers the pending clock read.
TEST(DeviceClock, AClockRecordPutsTheBoardsZoneInForce)
{
    CServiceLog log;
    CDevice device(nullptr, log);
    EXPECT_EQ(device.TimeZone().Current().m_index, 5) << "the default zone before the board tells its own";
    DEVICE_CLOCK clock{};
    clock.m_timeZoneIndex = 31;
    device.RequestRead(CMD_READ_CLOCK);
    EXPECT_EQ(device.DecodeResponse(RSP_CLOCK, Bytes(clock)), CMD_READ_CLOCK);
    EXPECT_EQ(device.TimeZone().Current().m_index, 31);
    EXPECT_FALSE(device.IsPending(CMD_READ_CLOCK));
}

} // namespace
