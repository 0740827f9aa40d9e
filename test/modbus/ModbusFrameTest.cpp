/*
 * Tests the Modbus frame helpers against exact bytes. It builds read and write requests for RTU
 * and TCP, along with the reply length each one expects, and checks the CRC. It runs replies
 * through the checks with and without content checks, frames a partly received reply, tells a
 * stale TCP reply by its transaction id, and maps status codes to texts. RtuReply builds a valid
 * reply ending in its CRC, so the tables can feed good and corrupted frames. Each reply table runs
 * CheckModbusReply and CheckModbusReplyLength on the same input, so the difference between the two
 * shows row by row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "modbus/ModbusFrame.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Takes the request's first m_length bytes from m_bytes, so a request compares by its frame bytes
// alone.
Bytes Sent(const MODBUS_REQUEST& r) { return {r.m_bytes, r.m_bytes + r.m_length}; }

// A well-formed RTU reply to a read of `count` registers, all holding `value`.
Bytes RtuReply(uint8_t address, uint8_t count, uint16_t value)
{
    // Address, function 3 and a byte count of two per register; for count 1 this starts {address,
    // 3, 2}.
    Bytes b{address, 3, static_cast<uint8_t>(2 * count)};
    for (int i = 0; i < count; ++i) {
        // Register values go high byte first.
        b.push_back(static_cast<uint8_t>(value >> 8));
        b.push_back(static_cast<uint8_t>(value & 0xFF));
    }
    // The CRC covers every byte so far and is appended low byte first, the reverse of the data, so
    // a good reply for one register is 7 bytes.
    const uint16_t crc = ModbusCrc16(b);
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
}

TEST(ModbusFrame, RequestsAreByteExact)
{
    const MODBUS_REQUEST rtuRead = BuildModbusReadRequest(false, 1, 0, 1);
    // Address, function 3, then start and count high byte first, then the CRC low byte first. The
    // awaited reply is 3 header bytes, 2 data bytes and 2 CRC bytes, 7 in all.
    EXPECT_EQ(Sent(rtuRead), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
    EXPECT_EQ(rtuRead.m_expected, 7u);

    const MODBUS_REQUEST tcpRead = BuildModbusReadRequest(true, 1, 0, 1);
    // TCP replaces the address and CRC with a 7-byte header: transaction id 0xF00F for a first
    // request, protocol 0, and length 6 for the unit plus the 5 request bytes. The reply is 7 +
    // function + count + 2 data bytes, 11 in all.
    EXPECT_EQ(Sent(tcpRead), (Bytes{0xF0, 0x0F, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(tcpRead.m_expected, 11u);

    const MODBUS_REQUEST channels = BuildModbusReadRequest(false, 1, 561, 80);
    // 80 registers from 561 (0x0231, count 0x50) expect 3 + 160 + 2 = 165 bytes over RTU and 7 + 2
    // + 160 = 169 over TCP.
    EXPECT_EQ(Sent(channels), (Bytes{0x01, 0x03, 0x02, 0x31, 0x00, 0x50, 0x15, 0x81}));
    EXPECT_EQ(channels.m_expected, 165u);
    EXPECT_EQ(BuildModbusReadRequest(true, 1, 1, 80).m_expected, 169u);

    const MODBUS_REQUEST rtuWrite = BuildModbusWriteRegisterZero(false, 1);
    EXPECT_EQ(Sent(rtuWrite), (Bytes{0x01, 0x06, 0x00, 0x00, 0x00, 0x01, 0x48, 0x0A}));
    // Function 6 writes 1 to register 0, and the whole 8-byte frame is expected back; over TCP
    // that is 12 bytes.
    EXPECT_EQ(rtuWrite.m_expected, 8u) << "a write expects its echo";
    const MODBUS_REQUEST tcpWrite = BuildModbusWriteRegisterZero(true, 7);
    // The unit identifier, here 7, follows the 6 header bytes in place of the RTU address.
    EXPECT_EQ(Sent(tcpWrite), (Bytes{0xF0, 0x0F, 0x00, 0x00, 0x00, 0x06, 0x07, 0x06, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(tcpWrite.m_expected, 12u);

    // Later requests carry later transaction identifiers; RTU has none.
    EXPECT_EQ(Sent(BuildModbusReadRequest(true, 1, 0, 1, 0x1234)),
              (Bytes{0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01}));
    // The top identifier 0xFFFF is sent as is.
    EXPECT_EQ(Sent(BuildModbusWriteRegisterZero(true, 1, 0xFFFF)),
              (Bytes{0xFF, 0xFF, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0x00, 0x00, 0x01}));
    // RTU ignores the transaction identifier: the frame equals the one built without it.
    EXPECT_EQ(Sent(BuildModbusReadRequest(false, 1, 0, 1, 0x1234)), Sent(rtuRead));
}

TEST(ModbusFrame, CrcMatchesTheStandardCheckValue)
{
    const Bytes check{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The standard CRC-16/MODBUS check value over the ASCII digits 1 to 9.
    EXPECT_EQ(ModbusCrc16(check), 0x4B37);
    // With no bytes the CRC keeps its starting value 0xFFFF.
    EXPECT_EQ(ModbusCrc16({}), 0xFFFF);
}

TEST(ModbusFrame, RtuReplyChecks)
{
    const MODBUS_REQUEST request = BuildModbusReadRequest(false, 1, 0, 1);
    const Bytes good = RtuReply(1, 1, 0x0211);
    Bytes badCrc = good;
    // Flipping one bit of the CRC's high byte keeps the length right but the CRC wrong.
    badCrc.back() ^= 1;
    Bytes otherSlave = RtuReply(2, 1, 0x0211);
    // An exception reply carries the function with its top bit set (0x83) and code 2, then its own
    // CRC.
    Bytes exception{0x01, 0x83, 0x02};
    const uint16_t crc = ModbusCrc16(exception);
    exception.push_back(static_cast<uint8_t>(crc & 0xFF));
    exception.push_back(static_cast<uint8_t>(crc >> 8));
    // One byte short of the 7 the request expects.
    const Bytes shortReply(good.begin(), good.end() - 1);

    // checked holds CheckModbusReply's result and unchecked holds CheckModbusReplyLength's. The
    // latter ignores a bad CRC and another slave address but still reports the exception, and both
    // treat a short or empty reply as a time-out.
    struct Row { const char* what; Bytes reply; int checked; int unchecked; };
    const Row rows[] = {
        {"good", good, MODBUS_OK, MODBUS_OK},
        {"bad CRC", badCrc, MODBUS_BAD_CRC, MODBUS_OK},
        {"other slave", otherSlave, MODBUS_BAD_SLAVE_ADDRESS, MODBUS_OK},
        {"exception", exception, MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {"short", shortReply, MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
        {"nothing", {}, MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CheckModbusReply(request, r.reply), r.checked) << r.what;
        EXPECT_EQ(CheckModbusReplyLength(request, r.reply), r.unchecked) << r.what;
    }
}

TEST(ModbusFrame, TcpReplyChecksAndExceptionTexts)
{
    const MODBUS_REQUEST request = BuildModbusReadRequest(true, 1, 0, 1);
    // Header length 5 counts unit, function, byte count and two data bytes; 6 + 5 = 11 bytes.
    const Bytes good{0xF0, 0x0F, 0, 0, 0, 5, 1, 3, 2, 0x02, 0x11};
    auto with = [&](std::size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    // Length 3 covers the unit, 0x83 and the exception code.
    auto exception = [](uint8_t code) { return Bytes{0xF0, 0x0F, 0, 0, 0, 3, 1, 0x83, code}; };

    struct Row { const char* what; Bytes reply; int checked; int unchecked; };
    // Over TCP, exception code 2 gives a bad register address and 3 a bad data request, while 1
    // and 4 both give an illegal function. A wrong transaction id high byte reads as a bad slave
    // address, and a wrong low byte as an illegal function.
    const Row rows[] = {
        {"good", good, MODBUS_OK, MODBUS_OK},
        // Every TCP reply must carry the request's transaction identifier, unit and function,
        // whether its contents are checked or not.
        {"transaction id high byte", with(0, 0xF1), MODBUS_BAD_SLAVE_ADDRESS, MODBUS_BAD_SLAVE_ADDRESS},
        {"transaction id low byte", with(1, 0x10), MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {"other unit", with(6, 2), MODBUS_BAD_SLAVE_ADDRESS, MODBUS_BAD_SLAVE_ADDRESS},
        {"other function", with(7, 4), MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {"exception 1", exception(1), MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {"exception 2", exception(2), MODBUS_BAD_REGISTER_ADDRESS, MODBUS_BAD_REGISTER_ADDRESS},
        {"exception 3", exception(3), MODBUS_BAD_DATA_REQUEST, MODBUS_BAD_DATA_REQUEST},
        {"exception 4", exception(4), MODBUS_ILLEGAL_FUNCTION, MODBUS_ILLEGAL_FUNCTION},
        {"exception cut short", Bytes{0xF0, 0x0F, 0, 0, 0, 3, 1, 0x83}, MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
        {"short", Bytes(good.begin(), good.begin() + 10), MODBUS_TIMED_OUT, MODBUS_TIMED_OUT},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CheckModbusReply(request, r.reply), r.checked) << r.what;
        EXPECT_EQ(CheckModbusReplyLength(request, r.reply), r.unchecked) << r.what;
    }
}

TEST(ModbusFrame, ReplyLengthEndsEarlyForAnExceptionAndFollowsTheTcpHeader)
{
    const MODBUS_REQUEST rtu = BuildModbusReadRequest(false, 1, 1, 80);
    // Until the function byte is in, and for a normal function, the full 165 bytes are awaited.
    EXPECT_EQ(ModbusReplyLength(rtu, Bytes{}), 165u);
    EXPECT_EQ(ModbusReplyLength(rtu, Bytes{0x01, 0x03}), 165u);
    // A function with its top bit set is an exception, which ends after address, function, code
    // and a 2-byte CRC: 5 bytes.
    EXPECT_EQ(ModbusReplyLength(rtu, Bytes{0x01, 0x83}), 5u);

    // Over TCP the header's length field frames the reply, whoever it comes from, so a reply is
    // never read into the next one.
    const MODBUS_REQUEST tcp = BuildModbusReadRequest(true, 1, 1, 80);
    struct Row { const char* what; Bytes received; std::size_t length; bool sound; };
    // Once six header bytes are in, the length is 6 plus the length field: 163 gives 169, 3 gives
    // 9, and 250 gives 256. A length field above 250 or of 1, or a nonzero protocol id, marks the
    // header unsound and falls back to the request's own 169.
    const Row rows[] = {
        {"nothing yet", {}, 169, true},
        {"no length yet", {0xF0, 0x0F, 0, 0, 0}, 169, true},
        {"a whole read", {0xF0, 0x0F, 0, 0, 0, 163}, 169, true},
        {"an exception", {0xF0, 0x0F, 0, 0, 0, 3, 1, 0x83}, 9, true},
        {"an earlier request's short read", {0xF0, 0x0E, 0, 0, 0, 5, 1, 3, 2}, 11, true},
        {"the longest that fits", {0xF0, 0x0F, 0, 0, 0, 250}, 256, true},
        {"longer than any reply", {0xF0, 0x0F, 0, 0, 0, 251}, 169, false},
        {"too short to carry a function", {0xF0, 0x0F, 0, 0, 0, 1}, 169, false},
        {"another protocol", {0xF0, 0x0F, 0, 1, 0, 163}, 169, false},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ModbusReplyLength(tcp, r.received), r.length) << r.what;
        EXPECT_EQ(ModbusTcpHeaderSound(r.received), r.sound) << r.what;
    }
}

TEST(ModbusFrame, StaleTcpReplyIsToldByItsTransactionId)
{
    const MODBUS_REQUEST tcp = BuildModbusReadRequest(true, 1, 0, 1, 0x1234);
    // Only the two transaction id bytes decide: a mismatch in either makes the reply stale, while
    // an RTU reply, which has no id, is never stale.
    EXPECT_FALSE(IsStaleModbusTcpReply(tcp, Bytes{0x12, 0x34, 0, 0, 0, 5, 1, 3, 2, 0, 0}));
    EXPECT_TRUE(IsStaleModbusTcpReply(tcp, Bytes{0x12, 0x33, 0, 0, 0, 5, 1, 3, 2, 0, 0}));
    EXPECT_TRUE(IsStaleModbusTcpReply(tcp, Bytes{0x11, 0x34, 0, 0, 0, 5, 1, 3, 2, 0, 0}));
    EXPECT_FALSE(IsStaleModbusTcpReply(BuildModbusReadRequest(false, 1, 0, 1), RtuReply(7, 1, 0)));
}

TEST(ModbusFrame, StatusTextsAndOutOfTableValues)
{
    EXPECT_STREQ(ModbusStatusText(MODBUS_OK), "Ok");
    EXPECT_STREQ(ModbusStatusText(MODBUS_BAD_CRC), "Bad CRC");
    EXPECT_STREQ(ModbusStatusText(MODBUS_TIMED_OUT), "Timed out - check connection");
    EXPECT_STREQ(ModbusStatusText(MODBUS_BAD_SLAVE_ADDRESS), "Bad Slave Address");
    // Codes with no text, past the table or negative, give an empty string.
    EXPECT_STREQ(ModbusStatusText(7), "");
    EXPECT_STREQ(ModbusStatusText(-1), "");
}

} // namespace
