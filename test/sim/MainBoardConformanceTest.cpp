// The main board model driven with hand-built HID output reports through the socket transport
// of this process; answers checked for their report id, type, record and padding.
#include <gtest/gtest.h>

#include "protocol/Frame.h"
#include "links/HidSocketTransport.h"
#include "protocol/CommandSet.h"
#include "sim/SimulatedBoard.h"
#include "sim/SimulatedMainBoard.h"
#include "test/sim/SimClients.h"

namespace {

struct MainFixture {
    std::unique_ptr<CSimulatedBoard> board;
    std::unique_ptr<CHidClient> pc;
    // Fatal assertions cannot be used in a constructor, so a failed start is recorded with
    // ADD_FAILURE and pc is left null; each test then stops at ASSERT_TRUE(f.pc). A transport that
    // fails to open still leaves pc set, with the failure already recorded.
    explicit MainFixture(SimulatedBoardOptions options = {})
    {
        // options.kind is overwritten here, so any kind a caller passes is ignored.
        options.kind = BoardKind::Main;
        std::string error;
        board = CSimulatedBoard::Start(options, error);
        if (!board) {
            ADD_FAILURE() << error;
            return;
        }
        pc = std::make_unique<CHidClient>(board->CreateHidTransport());
        if (!pc->Open())
            ADD_FAILURE() << "cannot open the in-process HID transport: " << strerror(errno);
    }
};

} // namespace

TEST(MainBoardConformance, DeclaresItselfAsTheControllerWithReportsForItsLongestRecord)
{
    MainFixture f;
    ASSERT_TRUE(f.pc);
    const HidDeviceInfo& info = f.pc->Info();
    EXPECT_EQ(info.vendorId, 0x1FC9);
    EXPECT_EQ(info.productId, 0x8002);
    // The input report holds the report id, the type byte and the longest record. The diagnostics
    // row below expects a 2040-byte record, which gives 2 + 2040 = 2042.
    EXPECT_EQ(info.inputReportLength, 2 + sizeof(MAIN_DIAGNOSTICS));
    EXPECT_LE(info.inputReportLength, kMaxHidReport);
    EXPECT_EQ(info.outputReportLength, kMaxHidReport);
    EXPECT_EQ(info.serialNumber, "OLM2304270117");

    // The board pushes its status unasked, so the first report after opening is that status in
    // report 1. Answer skips these reports.
    const std::vector<uint8_t> pushed = f.pc->NextReport();
    ASSERT_EQ(pushed.size(), info.inputReportLength) << "every input report has the declared length";
    EXPECT_EQ(pushed[0], 1) << "the status is pushed in report 1";
}

TEST(MainBoardConformance, AnswersEveryCommandOfItsKindInTheReportOfItsSize)
{
    MainFixture f;
    ASSERT_TRUE(f.pc);
    // A 60-byte main test payload, all zero except its first byte.
    std::vector<uint8_t> mainTest(60, 0);
    mainTest[0] = 2; // backlight on
    std::vector<uint8_t> memoryTest(19, 0);
    // The three values are copied in host byte order into bytes 0-3, 4-7 and 12-15 of a 19-byte
    // payload; the other bytes stay zero.
    const uint32_t start = 0xC0000000, end = 0xC00FFFFF, iterations = 1;
    std::memcpy(memoryTest.data(), &start, 4);
    std::memcpy(memoryTest.data() + 4, &end, 4);
    std::memcpy(memoryTest.data() + 12, &iterations, 4);
    std::vector<uint8_t> defaultsRequest(64, 0);
    defaultsRequest[0] = 1;
    defaultsRequest[2] = 2;
    // AckRow expects type 254 with a 1-byte record. ReadRow sends an empty payload and expects the
    // named type and size. RefusedRow expects type 255 with a 2-byte record whose second byte is
    // the error code.
    std::vector<AnswerRow> rows = {
        ReadRow(CMD_READ_IDENTITY, RSP_IDENTITY, 120),
        AckRow(CMD_DEVICE_ACTION, U32Payload(DEVICE_ACTION_RESET_PASSWORD)),
        AckRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_USB_DRIVE)),
        AckRow(CMD_SET_TEST_MODE, U32Payload(TEST_MODE_NONE)),
        ReadRow(CMD_READ_CLOCK, RSP_CLOCK, 33),
        AckRow(CMD_SET_MCU_PINS, std::vector<uint8_t>(8, 0)),
        AckRow(CMD_SET_LEDS, U32Payload(1)),
        AckRow(CMD_SET_RELAYS, std::vector<uint8_t>(9, 0)),
        AckRow(CMD_SET_OPERATING_MODE, RecordBytes(LowPowerOperatingMode())),
        ReadRow(CMD_READ_MAIN_STATUS, RSP_MAIN_STATUS, 62),
        ReadRow(CMD_READ_MAIN_CONFIGURATION, RSP_MAIN_CONFIGURATION, 60),
        AckRow(CMD_WRITE_MAIN_CONFIGURATION, std::vector<uint8_t>(60, 0)),
        ReadRow(CMD_READ_MAIN_HARDWARE_SETTINGS, RSP_MAIN_HARDWARE_SETTINGS, 120),
        AckRow(CMD_WRITE_MAIN_HARDWARE_SETTINGS, std::vector<uint8_t>(120, 0)),
        ReadRow(CMD_READ_MAIN_DIAGNOSTICS, RSP_MAIN_DIAGNOSTICS, 2040),
        AckRow(CMD_MAIN_TEST, mainTest),
        AckRow(CMD_MEMORY_TEST, memoryTest),
        ReadRow(CMD_READ_MEMORY_TEST_RESULT, RSP_MEMORY_TEST_RESULT, 44),
        ReadRow(CMD_READ_USB_DRIVE_STATUS, RSP_USB_DRIVE_STATUS, 60),
        ReadRow(CMD_READ_SDCARD_STATUS, RSP_SDCARD_STATUS, 120),
        AckRow(CMD_CALIBRATE, CalibrationPayload(1)), // leave the procedure: no channel marked
        RefusedRow(CMD_CALIBRATE, CalibrationPayload(7), 2), // an operation the firmware does not know
        AckRow(CMD_ALARM_ACTION, U32Payload(ALARM_ACTION_RESET_ALARMS)),
        ReadRow(CMD_READ_420_INPUT_CALIBRATION, RSP_420_INPUT_CALIBRATION, 128),
        AckRow(CMD_WRITE_420_INPUT_CALIBRATION, std::vector<uint8_t>(128, 0)),
        ReadRow(CMD_READ_420_OUTPUT_CALIBRATION, RSP_420_OUTPUT_CALIBRATION, 128),
        AckRow(CMD_WRITE_420_OUTPUT_CALIBRATION, std::vector<uint8_t>(128, 0)),
        AckRow(CMD_REQUEST_CALIBRATION_DEFAULTS, defaultsRequest),
        ReadRow(CMD_READ_CALIBRATION_DEFAULTS, RSP_CALIBRATION_DEFAULTS, 72),
        // what the main board does not have or refuses
        RefusedRow(CMD_READ_RELAY_STATUS, {}, 1),
        RefusedRow(CMD_READ_SENSOR_READINGS, {}, 1),
        RefusedRow(CMD_READ_LEL_CURRENT_STATUS, {}, 1),
        RefusedRow(CMD_SET_TEST_MODE, U32Payload(11), 5),
        RefusedRow(CMD_MAIN_TEST, std::vector<uint8_t>(60, 0), 2),
        RefusedRow(CMD_ALARM_ACTION, U32Payload(4), 5),
    };
    // Each channel has its own command and response numbers, the base plus the channel index. Four
    // indices are sampled, and each gets a read and a write of its settings (104 bytes) and of its
    // calibration (72 bytes).
    for (uint8_t i : {0, 1, 17, 31}) {
        rows.push_back(ReadRow(CMD_READ_CHANNEL_SETTINGS + i, RSP_CHANNEL_SETTINGS + i, 104));
        rows.push_back(AckRow(CMD_WRITE_CHANNEL_SETTINGS + i, std::vector<uint8_t>(104, 0)));
        rows.push_back(ReadRow(CMD_READ_CHANNEL_CALIBRATION + i, RSP_CHANNEL_CALIBRATION + i, 72));
        rows.push_back(AckRow(CMD_WRITE_CHANNEL_CALIBRATION + i, std::vector<uint8_t>(72, 0)));
    }
    // Rows run in order on one board, so a write or a test-mode change stays in effect for the
    // rows after it.
    for (const AnswerRow& row : rows) {
        ASSERT_TRUE(f.pc->Send(row.command, row.payload));
        const std::vector<uint8_t> report = f.pc->Answer();
        // Every answer fills the declared input length whatever its record, padded with zeros.
        ASSERT_EQ(report.size(), f.pc->Info().inputReportLength) << "command " << int(row.command);
        // The report id is chosen by record size, so a 1-byte acknowledgement and a 2040-byte
        // diagnostics record each get the id HidReportIdForLength gives for their size.
        EXPECT_EQ(report[0], HidReportIdForLength(row.size)) << "command " << int(row.command);
        EXPECT_EQ(report[1], row.type) << "command " << int(row.command);
        const std::span<const uint8_t> record = std::span(report).subspan(2, row.size);
        // AnswerNumber takes the command number back from the type and record; it must match the
        // command the row sent.
        EXPECT_EQ(AnswerNumber(report[1], record), row.command);
        EXPECT_TRUE(std::all_of(report.begin() + 2 + static_cast<std::ptrdiff_t>(row.size), report.end(),
                                [](uint8_t b) { return b == 0; }))
            << "zero after the record of command " << int(row.command);
        // In a refusal, record byte 0 is the command and byte 1 the error code.
        if (row.type == RSP_ERROR) {
            EXPECT_EQ(record[1], row.errorCode) << "command " << int(row.command);
        }
    }
}

TEST(MainBoardConformance, AReportWhoseIdDoesNotFitThePayloadIsRefused)
{
    MainFixture f;
    ASSERT_TRUE(f.pc);
    // CMD_SET_TEST_MODE carries 4 bytes, so report 3; report 4 is refused as a bad length.
    std::vector<uint8_t> report(f.pc->Info().outputReportLength, 0);
    // The report is written directly rather than through Send, which would pick report 3 itself,
    // so the mismatched id reaches the board.
    report[0] = 4;
    report[1] = CMD_SET_TEST_MODE;
    report[2] = 1;
    ASSERT_EQ(f.pc->Transport().WriteReport(report), static_cast<ssize_t>(report.size()));
    const std::vector<uint8_t> answer = f.pc->Answer();
    ASSERT_GE(answer.size(), 4u);
    // The 2-byte error record comes back in report 3, naming the command and code 4.
    EXPECT_EQ(answer[0], 3);
    EXPECT_EQ(answer[1], RSP_ERROR);
    EXPECT_EQ(answer[2], CMD_SET_TEST_MODE);
    EXPECT_EQ(answer[3], 4);
}

