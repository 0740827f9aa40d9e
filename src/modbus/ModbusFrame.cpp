/*
 * Builds Modbus function 3 and 6 requests in RTU or TCP framing and checks replies against them.
 * The builders fill m_bytes, m_length and m_expected. ModbusReplyLength tells a reader how many
 * bytes to gather. CheckModbusReply and CheckModbusReplyLength turn what arrived into a status,
 * and ModbusStatusText gives that status as text. RTU frames end in a CRC-16 from a table built at
 * compile time; TCP frames begin with a 7-byte MBAP header, whose transaction identifier links a
 * reply to its request.
 */
#include "modbus/ModbusFrame.h"

#include <array>

namespace {

constexpr std::size_t kRtuHeader = 3;       // address, function, byte count
constexpr std::size_t kRtuExceptionReply = 5; // address, function | 0x80, code, CRC
constexpr std::size_t kTcpHeader = 9;       // MBAP (7), function, byte count
constexpr std::size_t kTcpExceptionReply = 9; // MBAP (7), function | 0x80, code
// Offsets in a TCP frame: the unit identifier ends the MBAP header at 6, and the function follows
// at 7.
constexpr std::size_t kTcpUnit = 6;
constexpr std::size_t kTcpFunction = 7;

// 0xA001 is the Modbus CRC-16 polynomial in reflected bit order; each entry holds the result of
// eight shift steps on one byte value.
constexpr std::array<uint16_t, 256> MakeCrcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[i] = crc;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

// Function 3 and 6 requests share one layout: address/unit, function, two big-endian words.
MODBUS_REQUEST BuildRequest(bool tcp, uint16_t transactionId, uint8_t slaveAddress, uint8_t function, uint16_t word1,
                            uint16_t word2)
{
    MODBUS_REQUEST r;
    r.m_tcp = tcp;
    uint8_t* p = r.m_bytes;
    // The MBAP length of 6 counts the unit, the function and the two words.
    if (tcp) {
        *p++ = static_cast<uint8_t>(transactionId >> 8);
        *p++ = static_cast<uint8_t>(transactionId & 0xFF);
        *p++ = 0; // protocol identifier
        *p++ = 0;
        *p++ = 0; // length of what follows
        *p++ = 6;
    }
    *p++ = slaveAddress;
    *p++ = function;
    *p++ = static_cast<uint8_t>(word1 >> 8);
    *p++ = static_cast<uint8_t>(word1 & 0xFF);
    *p++ = static_cast<uint8_t>(word2 >> 8);
    *p++ = static_cast<uint8_t>(word2 & 0xFF);
    // The CRC covers the 6 bytes from the address to word2 and is stored low byte first, so an RTU
    // request is 8 bytes and a TCP request is 12.
    if (!tcp) {
        const uint16_t crc = ModbusCrc16({r.m_bytes, 6});
        *p++ = static_cast<uint8_t>(crc & 0xFF);
        *p++ = static_cast<uint8_t>(crc >> 8);
    }
    r.m_length = static_cast<std::size_t>(p - r.m_bytes);
    return r;
}

uint8_t RequestFunction(const MODBUS_REQUEST& request)
{
    return request.m_bytes[request.m_tcp ? kTcpFunction : 1];
}

bool IsExceptionReply(const MODBUS_REQUEST& request, std::span<const uint8_t> reply)
{
    const std::size_t at = request.m_tcp ? kTcpFunction : 1;
    // An exception reply has the request's function with the exception bit set at the same offset,
    // e.g. function 3 answered as 0x83. At least offset+1 bytes must have arrived.
    return reply.size() > at && reply[at] == (RequestFunction(request) | MODBUS_EXCEPTION_BIT);
}

// Over TCP the exception code names the failure; codes without a text of their own read as
// a refused function.
int TcpExceptionStatus(std::span<const uint8_t> reply)
{
    // A reply too short to hold its exception code is treated as a timeout.
    if (reply.size() < kTcpExceptionReply)
        return MODBUS_TIMED_OUT;
    // The exception code is the byte after the function, at offset 8.
    switch (reply[kTcpFunction + 1]) {
    case 2: return MODBUS_BAD_REGISTER_ADDRESS;
    case 3: return MODBUS_BAD_DATA_REQUEST;
    default: return MODBUS_ILLEGAL_FUNCTION;
    }
}

// The bytes the MBAP header says follow it (unit identifier onwards).
std::size_t MbapLength(std::span<const uint8_t> reply) { return static_cast<std::size_t>(reply[4] << 8 | reply[5]); }

// Transaction identifier, unit and function of a TCP reply, the identifier's two bytes compared
// one by one as an RTU reply's address and function are.
int TcpHeaderStatus(const MODBUS_REQUEST& request, std::span<const uint8_t> reply)
{
    // The reply must not be empty, which both callers check first. Each test runs only on bytes
    // already received, so a partial reply is judged on what has arrived.
    if (reply[0] != request.m_bytes[0])
        return MODBUS_BAD_SLAVE_ADDRESS;
    if (reply.size() > 1 && reply[1] != request.m_bytes[1])
        return MODBUS_ILLEGAL_FUNCTION;
    if (reply.size() > kTcpUnit && reply[kTcpUnit] != request.m_bytes[kTcpUnit])
        return MODBUS_BAD_SLAVE_ADDRESS;
    // This runs before the function compare, so an exception reply reports its own code instead of
    // a wrong function.
    if (IsExceptionReply(request, reply))
        return TcpExceptionStatus(reply);
    if (reply.size() > kTcpFunction && reply[kTcpFunction] != request.m_bytes[kTcpFunction])
        return MODBUS_ILLEGAL_FUNCTION;
    return MODBUS_OK;
}

} // namespace

const char* ModbusStatusText(int status)
{
    static constexpr const char* kTexts[] = {
        "Ok", "Bad CRC", "Bad Register Address", "Bad Data Request",
        "Illegal Function", "Timed out - check connection", "Bad Slave Address",
    };
    // status is used directly as the index; anything outside 0 to 6 gives an empty string.
    if (status < 0 || status >= static_cast<int>(std::size(kTexts)))
        return "";
    return kTexts[status];
}

uint16_t ModbusCrc16(std::span<const uint8_t> bytes)
{
    // The CRC starts at 0xFFFF and is updated one byte at a time through the table.
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ b) & 0xFF]);
    return crc;
}

MODBUS_REQUEST BuildModbusReadRequest(bool tcp, uint8_t slaveAddress, uint16_t firstRegister, uint8_t count,
                                      uint16_t transactionId)
{
    MODBUS_REQUEST r =
        BuildRequest(tcp, transactionId, slaveAddress, MODBUS_READ_HOLDING_REGISTERS, firstRegister, count);
    // An RTU read reply is 3 header bytes, 2 per register and 2 for the CRC, so count 2 gives 9. A
    // TCP reply is 9 plus 2 per register, so count 2 gives 13.
    r.m_expected = (tcp ? kTcpHeader : kRtuHeader + 2) + 2u * count;
    return r;
}

MODBUS_REQUEST BuildModbusWriteRegisterZero(bool tcp, uint8_t slaveAddress, uint16_t transactionId)
{
    // Writes the value 1 to register 0. A function 6 reply echoes the request, so the expected
    // length equals the request's length: 8 for RTU, 12 for TCP.
    MODBUS_REQUEST r = BuildRequest(tcp, transactionId, slaveAddress, MODBUS_WRITE_SINGLE_REGISTER, 0, 1);
    r.m_expected = r.m_length;
    return r;
}

bool ModbusTcpHeaderSound(std::span<const uint8_t> received)
{
    // Until the length field is complete there is nothing to judge, so a short header counts as
    // sound.
    if (received.size() < kModbusTcpLengthEnd)
        return true;
    // At least the unit and the function follow, and the whole reply fits the response buffer.
    const std::size_t length = MbapLength(received);
    return received[2] == 0 && received[3] == 0 && length >= 2 && length <= kModbusMaxResponse - kModbusTcpLengthEnd;
}

std::size_t ModbusReplyLength(const MODBUS_REQUEST& request, std::span<const uint8_t> received)
{
    if (request.m_tcp) {
        // Once a sound length field has arrived, it sets the reply length, exception replies
        // included. Before that, or if the header is not sound, m_expected is used.
        if (received.size() >= kModbusTcpLengthEnd && ModbusTcpHeaderSound(received))
            return kModbusTcpLengthEnd + MbapLength(received);
        return request.m_expected;
    }
    // An RTU exception reply is always 5 bytes; detecting one needs the first 2 bytes.
    if (IsExceptionReply(request, received))
        return kRtuExceptionReply;
    return request.m_expected;
}

bool IsStaleModbusTcpReply(const MODBUS_REQUEST& request, std::span<const uint8_t> reply)
{
    // Compares both transaction identifier bytes and needs at least 2 of them; this is always
    // false for RTU.
    return request.m_tcp && reply.size() >= 2 && (reply[0] != request.m_bytes[0] || reply[1] != request.m_bytes[1]);
}

int CheckModbusReply(const MODBUS_REQUEST& request, std::span<const uint8_t> reply)
{
    if (reply.empty())
        return MODBUS_TIMED_OUT;
    if (request.m_tcp) {
        if (const int status = TcpHeaderStatus(request, reply); status != MODBUS_OK)
            return status;
    } else {
        if (reply[0] != request.m_bytes[0])
            return MODBUS_BAD_SLAVE_ADDRESS;
        if (reply.size() > 1 && reply[1] != request.m_bytes[1])
            return MODBUS_ILLEGAL_FUNCTION;
    }
    // Checked after the header, so a wrong address or function is reported ahead of a short reply.
    if (reply.size() < request.m_expected)
        return MODBUS_TIMED_OUT;
    if (!request.m_tcp) {
        const std::size_t n = reply.size();
        // The last two bytes are the CRC, low byte first. For example, in a 9-byte read reply the
        // CRC of the first 7 bytes is compared with bytes 7 and 8.
        const uint16_t received = static_cast<uint16_t>(reply[n - 2] | (reply[n - 1] << 8));
        if (ModbusCrc16(reply.first(n - 2)) != received)
            return MODBUS_BAD_CRC;
    }
    return MODBUS_OK;
}

int CheckModbusReplyLength(const MODBUS_REQUEST& request, std::span<const uint8_t> reply)
{
    // Like CheckModbusReply but without the CRC. For RTU, the address is not compared and any
    // exception reply counts as an illegal function. An empty TCP reply falls through to the
    // length test and reads as a timeout.
    if (request.m_tcp && !reply.empty()) {
        if (const int status = TcpHeaderStatus(request, reply); status != MODBUS_OK)
            return status;
    } else if (IsExceptionReply(request, reply)) {
        return MODBUS_ILLEGAL_FUNCTION;
    }
    return reply.size() < request.m_expected ? MODBUS_TIMED_OUT : MODBUS_OK;
}
