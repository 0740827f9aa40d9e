#pragma once
// Modbus master frames: the requests we send (functions 3 and 6, RTU and TCP), how long the
// reply to each is, and the checks applied to a reply. Pure functions on bytes, so the same
// rules serve the links, the tests and the fuzz target.
#include <cstddef>
#include <cstdint>
#include <span>

enum : uint8_t {
    MODBUS_READ_HOLDING_REGISTERS = 3,
    MODBUS_WRITE_SINGLE_REGISTER = 6,
    MODBUS_EXCEPTION_BIT = 0x80,
};

// The last transaction's result; ModbusStatusText gives what the monitor shows.
enum ModbusTransactionStatus : int {
    MODBUS_OK = 0,
    MODBUS_BAD_CRC = 1,
    MODBUS_BAD_REGISTER_ADDRESS = 2,
    MODBUS_BAD_DATA_REQUEST = 3,
    MODBUS_ILLEGAL_FUNCTION = 4,
    MODBUS_TIMED_OUT = 5,
    MODBUS_BAD_SLAVE_ADDRESS = 6,
};

// Empty for a value outside the table.
const char* ModbusStatusText(int status);

inline constexpr std::size_t kModbusMaxRequest = 12;
// A TCP reply's MBAP header up to and including its length field: once these bytes are in, the
// length of the whole reply is known.
inline constexpr std::size_t kModbusTcpLengthEnd = 6;
inline constexpr std::size_t kModbusMaxResponse = 256;
// The largest read whose TCP reply (9 + 2n bytes) still fits the response buffer.
inline constexpr uint8_t kModbusMaxReadCount = 123;
// The transaction identifier of a master's first TCP request; each further request takes the
// next one, so a reply to an earlier request is told from the reply to the current one.
inline constexpr uint16_t kModbusFirstTransactionId = 0xF00F;

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF.
uint16_t ModbusCrc16(std::span<const uint8_t> bytes);

struct MODBUS_REQUEST {
    uint8_t m_bytes[kModbusMaxRequest] = {};
    std::size_t m_length = 0;   // bytes to send
    std::size_t m_expected = 0; // bytes of a normal reply
    bool m_tcp = false;
};

// Read Holding Registers; `count` must be 1 to kModbusMaxReadCount. `transactionId` is used
// over TCP only.
MODBUS_REQUEST BuildModbusReadRequest(bool tcp, uint8_t slaveAddress, uint16_t firstRegister, uint8_t count,
                                      uint16_t transactionId = kModbusFirstTransactionId);
// Write Single Register: register 0 := 1, the alarm reset. A normal reply echoes the request.
MODBUS_REQUEST BuildModbusWriteRegisterZero(bool tcp, uint8_t slaveAddress,
                                            uint16_t transactionId = kModbusFirstTransactionId);

// How many bytes the reply to `request` has, judged from the bytes received so far. RTU: the
// normal length, or the shorter length of an exception reply once its function byte is in.
// TCP: the length its MBAP header gives, once the header is in and sound.
std::size_t ModbusReplyLength(const MODBUS_REQUEST& request, std::span<const uint8_t> received);
// TCP: false once the first six bytes are in and are no MBAP header (protocol identifier not
// 0, or a length no reply can have): the byte stream is out of step and cannot be framed.
bool ModbusTcpHeaderSound(std::span<const uint8_t> received);
// TCP: the reply carries another transaction identifier than `request`, so it answers an
// earlier request (one that timed out) and must be dropped whole.
bool IsStaleModbusTcpReply(const MODBUS_REQUEST& request, std::span<const uint8_t> reply);

// The full checks of a read: slave address, function, length and (RTU) CRC, in that order.
int CheckModbusReply(const MODBUS_REQUEST& request, std::span<const uint8_t> reply);
// The length check, except that an exception reply gives its own status instead of a time-out.
// Over TCP the transaction identifier, unit and function are checked first, as for every reply.
int CheckModbusReplyLength(const MODBUS_REQUEST& request, std::span<const uint8_t> reply);
