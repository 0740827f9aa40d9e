// Relay and sensor card models driven over their pseudo-terminal with hand-built frames, the
// answers checked byte for byte.
#include <gtest/gtest.h>

#include "protocol/CommandSet.h"
#include "protocol/Frame.h"
#include "sim/SimulatedBoard.h"
#include "test/sim/SimClients.h"

namespace {

// Owns one simulated board and one client on that board's device path; the board must outlive the
// client's use, and each test stops on a null client before using it.
struct CardFixture {
    std::unique_ptr<CSimulatedBoard> board;
    std::unique_ptr<CCardClient> pc;
    // The options are taken by value so the kind can be written into this copy. A failed start
    // records a test failure with the error text and leaves pc null, which the callers'
    // ASSERT_TRUE(x.pc && ...) then catches.
    explicit CardFixture(BoardKind kind, SimulatedBoardOptions options = {})
    {
        options.kind = kind;
        std::string error;
        board = CSimulatedBoard::Start(options, error);
        if (!board)
            ADD_FAILURE() << error;
        else
            pc = std::make_unique<CCardClient>(board->DevicePath());
    }
};

// Builds the 19-byte CMD_MEMORY_TEST payload: start at offset 0, end at offset 4, iterations at
// offset 12, each in host byte order, and byte 16 set to 1. Bytes 8 to 11, 17 and 18 stay zero. On
// a little-endian host, start 0x20000000 lands as 00 00 00 20 in bytes 0 to 3.
std::vector<uint8_t> MemoryTestPayload(uint32_t start, uint32_t end, uint32_t iterations)
{
    std::vector<uint8_t> p(19, 0);
    std::memcpy(p.data(), &start, 4);
    std::memcpy(p.data() + 4, &end, 4);
    std::memcpy(p.data() + 12, &iterations, 4);
    p[16] = 1; // write/verify
    return p;
}

// Does one exchange per row, in order, on the same card. Because ASSERT_ in this void helper
// returns only from the helper, a missing or undecodable answer skips the remaining rows but lets
// the calling test finish.
void ExpectAnswers(CCardClient& pc, const std::vector<AnswerRow>& rows)
{
    for (const AnswerRow& row : rows) {
        const std::vector<uint8_t> frame = pc.Exchange(row.command, row.payload);
        ASSERT_GE(frame.size(), kFrameHeaderSize) << "no answer to command " << int(row.command);
        FrameHeader h;
        ASSERT_TRUE(DecodeFrameHeader(frame, h));
        // The record is everything after the fixed-size header; row.size is compared with its
        // length, not with the header's length field.
        const std::span<const uint8_t> record = std::span(frame).subspan(kFrameHeaderSize);
        EXPECT_TRUE(FrameChecksumMatches(h, record)) << int(row.command);
        EXPECT_EQ(h.type, row.type) << "command " << int(row.command);
        EXPECT_EQ(record.size(), row.size) << "command " << int(row.command);
        EXPECT_EQ(AnswerNumber(h.type, record), row.command) << "the answer names the command";
        // An error record holds the command and then the code, as in the refused frames in the
        // last test. Only that two-byte shape is checked against row.errorCode; any other length
        // already failed the size check above.
        if (h.type == RSP_ERROR && record.size() == 2) {
            EXPECT_EQ(record[1], row.errorCode) << "command " << int(row.command);
        }
    }
}


} // namespace

// The frames here are written out by hand rather than with EncodeFrame, so the wire layout itself
// is pinned down: type, checksum, a two-byte little-endian length, then the record.
TEST(CardConformance, WorkedExamplesByteForByte)
{
    CardFixture relay(BoardKind::Relay);
    ASSERT_TRUE(relay.pc && relay.pc->IsOpen());

    // CMD_SET_TEST_MODE with test mode 1: 03 F7 04 00 01 00 00 00, acknowledged as FE FD 01 00 03.
    relay.pc->Send(std::vector<uint8_t>{0x03, 0xF7, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00});
    // The acknowledgement's one-byte record is the acknowledged command's type byte, 03.
    EXPECT_EQ(relay.pc->ReceiveFrame(), (std::vector<uint8_t>{0xFE, 0xFD, 0x01, 0x00, 0x03}));

    // CMD_READ_RELAY_STATUS: 15 EA 00 00, answered by RSP_RELAY_STATUS with 62 bytes.
    relay.pc->Send(std::vector<uint8_t>{0x15, 0xEA, 0x00, 0x00});
    const std::vector<uint8_t> status = relay.pc->ReceiveFrame();
    // The frame is a 4-byte header plus the 62-byte record.
    ASSERT_EQ(status.size(), 4u + 62u);
    EXPECT_EQ(status[0], RSP_RELAY_STATUS);
    EXPECT_EQ(status[2], 62);
    EXPECT_EQ(status[3], 0);
    // The checksum is computed from the type and the record alone, so the length bytes do not
    // enter into it.
    EXPECT_EQ(status[1], FrameChecksum(RSP_RELAY_STATUS, std::span(status).subspan(4)));
    // Record byte 6 sits at frame offset 4 + 6. This check depends on the first exchange having
    // run on the same board, so the two exchanges cannot be reordered or split.
    EXPECT_EQ(status[4 + 6], 1) << "m_testState echoes the test mode just set";
}

TEST(CardConformance, RelayCardAnswersEveryCommandOfItsKind)
{
    CardFixture relay(BoardKind::Relay);
    ASSERT_TRUE(relay.pc && relay.pc->IsOpen());
    // The rows share one board, so earlier writes such as the test mode, relays and operating mode
    // are in force for later reads. Commands the card lacks are refused with code 1. A one-byte
    // payload on a status read that takes none is refused with code 4, the code the last test gets
    // for a bad length.
    ExpectAnswers(*relay.pc, {
        ReadRow(CMD_READ_IDENTITY, RSP_IDENTITY, 120),
        AckRow(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_RESET_PASSWORD)),
        AckRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_RELAYS)),
        ReadRow(CMD_READ_CLOCK, RSP_CLOCK, 33),
        AckRow(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME, k2024Ms, 0)),
        AckRow(CMD_SET_MCU_PINS, std::vector<uint8_t>(8, 0)),
        AckRow(CMD_SET_LEDS, U32Payload(7)),
        AckRow(CMD_SET_RELAYS, U32Payload(0x05)),
        AckRow(CMD_SET_OPERATING_MODE, RecordBytes(RunningOperatingMode())),
        ReadRow(CMD_READ_RELAY_STATUS, RSP_RELAY_STATUS, 62),
        ReadRow(CMD_READ_RELAY_CONFIGURATION, RSP_RELAY_CONFIGURATION, 60),
        AckRow(CMD_WRITE_RELAY_CONFIGURATION, std::vector<uint8_t>(60, 0)),
        ReadRow(CMD_READ_RELAY_HARDWARE_SETTINGS, RSP_RELAY_HARDWARE_SETTINGS, 60),
        AckRow(CMD_WRITE_RELAY_HARDWARE_SETTINGS, std::vector<uint8_t>(60, 0)),
        AckRow(CMD_MEMORY_TEST, MemoryTestPayload(0x20000000, 0x20000FFF, 3)),
        ReadRow(CMD_READ_MEMORY_TEST_RESULT, RSP_MEMORY_TEST_RESULT, 44),
        AckRow(CMD_ALARM_ACTION, U32Payload(ALARM_ACTION_CLEAR_ERRORS)),
        // what a relay card does not have
        RefusedRow(CMD_READ_SENSOR_STATUS, {}, 1),
        RefusedRow(CMD_READ_MAIN_CONFIGURATION, {}, 1),
        RefusedRow(CMD_READ_420_INPUT_CALIBRATION, {}, 1),
        RefusedRow(CMD_READ_CHANNEL_SETTINGS, {}, 1),
        RefusedRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_HARDWARE), 5),
        RefusedRow(CMD_DEVICE_ACTION, U32Payload(9), 5),
        RefusedRow(CMD_SET_CLOCK, ClockPayload(7, k2024Ms, 0), 2),
        RefusedRow(CMD_READ_RELAY_STATUS, {0x00}, 4),
    });
}

TEST(CardConformance, SensorCardAnswersEveryCommandOfItsKind)
{
    CardFixture sensor(BoardKind::Sensor);
    ASSERT_TRUE(sensor.pc && sensor.pc->IsOpen());
    // Byte 0 set to 1 is what separates this accepted request from the all-zero 64-byte request
    // that is refused with code 2 further down.
    std::vector<uint8_t> defaultsRequest(64, 0);
    defaultsRequest[0] = 1;
    defaultsRequest[2] = 0;
    // Several commands appear both acknowledged and refused, so the card's payload checks are
    // exercised along with its command table. CMD_WRITE_420_INPUT_CALIBRATION with 128 bytes
    // instead of 16 is refused with code 4, the length code.
    std::vector<AnswerRow> rows = {
        ReadRow(CMD_READ_IDENTITY, RSP_IDENTITY, 120),
        AckRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_HARDWARE)),
        ReadRow(CMD_READ_CLOCK, RSP_CLOCK, 33),
        AckRow(CMD_SET_CLOCK, ClockPayload(CLOCK_SET_TIME_ZONE, 0, 31)),
        AckRow(CMD_SET_MCU_PINS, std::vector<uint8_t>(8, 0)),
        AckRow(CMD_SET_LEDS, U32Payload(0)),
        AckRow(CMD_SET_OPERATING_MODE, RecordBytes(SetupOperatingMode(true))),
        ReadRow(CMD_READ_SENSOR_STATUS, RSP_SENSOR_STATUS, 192),
        ReadRow(CMD_READ_SENSOR_CONFIGURATION, RSP_SENSOR_CONFIGURATION, 128),
        AckRow(CMD_WRITE_SENSOR_CONFIGURATION, std::vector<uint8_t>(128, 0)),
        ReadRow(CMD_READ_SENSOR_HARDWARE_SETTINGS, RSP_SENSOR_HARDWARE_SETTINGS, 64),
        AckRow(CMD_WRITE_SENSOR_HARDWARE_SETTINGS, std::vector<uint8_t>(64, 0)),
        ReadRow(CMD_READ_SENSOR_READINGS, RSP_SENSOR_READINGS, 88),
        AckRow(CMD_SENSOR_TEST, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), // OVP reset off
        RefusedRow(CMD_SENSOR_TEST, std::vector<uint8_t>(16, 0), 2),             // no code 0
        RefusedRow(CMD_SENSOR_TEST, {1, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 5), // output 12
        AckRow(CMD_CALIBRATE, CalibrationPayload(1)), // leave the procedure: no channel marked
        RefusedRow(CMD_CALIBRATE, CalibrationPayload(7), 2), // an operation the firmware does not know
        ReadRow(CMD_READ_420_INPUT_CALIBRATION, RSP_420_INPUT_CALIBRATION, 16),
        AckRow(CMD_WRITE_420_INPUT_CALIBRATION, std::vector<uint8_t>(16, 0)),
        ReadRow(CMD_READ_420_OUTPUT_CALIBRATION, RSP_420_OUTPUT_CALIBRATION, 16),
        AckRow(CMD_WRITE_420_OUTPUT_CALIBRATION, std::vector<uint8_t>(16, 0)),
        ReadRow(CMD_READ_LEL_CURRENT_STATUS, RSP_LEL_CURRENT_STATUS, 176),
        AckRow(CMD_SET_LEL_CURRENT, [] { std::vector<uint8_t> p(28, 0); p[0] = 3; return p; }()), // defaults
        RefusedRow(CMD_SET_LEL_CURRENT, std::vector<uint8_t>(28, 0), 5),                           // no code 0
        AckRow(CMD_REQUEST_CALIBRATION_DEFAULTS, defaultsRequest),
        ReadRow(CMD_READ_CALIBRATION_DEFAULTS, RSP_CALIBRATION_DEFAULTS, 72),
        // what a sensor card does not have
        RefusedRow(CMD_SET_RELAYS, U32Payload(1), 1),
        RefusedRow(CMD_READ_RELAY_STATUS, {}, 1),
        RefusedRow(CMD_READ_MAIN_DIAGNOSTICS, {}, 1),
        RefusedRow(CMD_READ_CHANNEL_SETTINGS + 4, {}, 1),
        RefusedRow(CMD_WRITE_420_INPUT_CALIBRATION, std::vector<uint8_t>(128, 0), 4),
        RefusedRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_RELAYS), 5),
        RefusedRow(CMD_SET_OPERATING_MODE, std::vector<uint8_t>(36, 0), 5),
        RefusedRow(CMD_REQUEST_CALIBRATION_DEFAULTS, std::vector<uint8_t>(64, 0), 2),
    };
    // Channel commands and their answer types are consecutive from a base, one per channel. For
    // example, channel 2 reads its settings with CMD_READ_CHANNEL_SETTINGS + 2 and must get type
    // RSP_CHANNEL_SETTINGS + 2 with 104 bytes.
    for (uint8_t i = 0; i < kSensorCardChannels; ++i) {
        rows.push_back(ReadRow(CMD_READ_CHANNEL_SETTINGS + i, RSP_CHANNEL_SETTINGS + i, 104));
        rows.push_back(AckRow(CMD_WRITE_CHANNEL_SETTINGS + i, std::vector<uint8_t>(104, 0)));
        rows.push_back(ReadRow(CMD_READ_CHANNEL_CALIBRATION + i, RSP_CHANNEL_CALIBRATION + i, 72));
        rows.push_back(AckRow(CMD_WRITE_CHANNEL_CALIBRATION + i, std::vector<uint8_t>(72, 0)));
    }
    // These rows run after the fixed rows above, refusals included, so they also show the card
    // still serves channels after refusing bad frames.
    ExpectAnswers(*sensor.pc, rows);
}

TEST(CardConformance, BadFramesAreRefusedAndTheNextFrameIsServed)
{
    CardFixture relay(BoardKind::Relay);
    ASSERT_TRUE(relay.pc && relay.pc->IsOpen());

    // A wrong checksum: refused with "Invalid command checksum".
    relay.pc->Send(std::vector<uint8_t>{0x15, 0xEB, 0x00, 0x00});
    // The error record still names 0x15 although that frame's checksum was wrong, so the type byte
    // is reported as received.
    EXPECT_EQ(relay.pc->ReceiveFrame(), EncodeFrame(RSP_ERROR, std::vector<uint8_t>{0x15, 3}));

    // A length no command has: refused with "Invalid command length", the bytes dropped.
    relay.pc->Send(std::vector<uint8_t>{0x15, 0x00, 0x01, 0x01, 0xAA});
    // The length bytes 01 01 declare 257 bytes while only one follows. The card answers at once
    // instead of waiting for the rest.
    EXPECT_EQ(relay.pc->ReceiveFrame(), EncodeFrame(RSP_ERROR, std::vector<uint8_t>{0x15, 4}));

    // Half a frame is dropped after a pause; the next whole frame is answered normally.
    relay.pc->Send(std::vector<uint8_t>{0x01, 0xFE});
    // A 300 ms wait gets nothing: two bytes are neither a frame nor an error.
    EXPECT_TRUE(relay.pc->ReceiveFrame(300).empty());
    // If the two dropped bytes had been kept, they would have been joined with this frame's bytes
    // and the identity would not come back whole.
    const std::vector<uint8_t> identity = relay.pc->Exchange(CMD_READ_IDENTITY);
    ASSERT_EQ(identity.size(), 4u + 120u);
    EXPECT_EQ(identity[0], RSP_IDENTITY);
}
