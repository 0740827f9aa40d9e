#pragma once
// The PC's end of a simulated board for the tests: a card through CSerialPort on its pty, the
// main board through a HID transport. Both speak bytes only, so the tests see exactly what the
// link code will see.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "links/HidTransport.h"
#include "links/SerialPort.h"
#include "protocol/Records.h"
#include "protocol/RecordBytes.h"

// One row of a conformance table: a command, its payload, and the answer expected.
struct AnswerRow {
    uint8_t command;
    std::vector<uint8_t> payload;
    uint8_t type;          // expected response type
    std::size_t size;      // expected record size
    uint8_t errorCode = 0; // for RSP_ERROR
};
inline AnswerRow AckRow(uint8_t command, std::vector<uint8_t> payload) { return {command, std::move(payload), 254, 1}; }
inline AnswerRow ReadRow(uint8_t command, uint8_t type, std::size_t size) { return {command, {}, type, size}; }
inline AnswerRow RefusedRow(uint8_t command, std::vector<uint8_t> payload, uint8_t code)
{
    return {command, std::move(payload), 255, 2, code};
}
inline std::vector<uint8_t> U32Payload(uint32_t v) { return RecordBytes(v); }
inline std::vector<uint8_t> CalibrationPayload(uint32_t operation)
{
    CALIBRATION_COMMAND c{};
    c.m_operation = operation;
    return RecordBytes(c);
}
inline std::vector<uint8_t> ClockPayload(uint8_t mode, int64_t time, int32_t zone, TIMEZONE_INFO rule = {})
{
    DEVICE_CLOCK c{};
    c.m_time = time;
    c.m_timeZoneIndex = zone;
    c.m_timeZone = rule;
    c.m_setMode = mode;
    return RecordBytes(c);
}
inline constexpr int64_t k2024Ms = 1717200000000LL; // 2024-06-01 00:00 UTC

class CCardClient {
public:
    // Opens the pty slave with the ordinary card settings: 115200 8N1, raw.
    explicit CCardClient(const std::string& path);
    bool IsOpen() const { return m_port.IsOpen(); }
    void Send(std::span<const uint8_t> bytes);
    // What arrives within `timeoutMs`, at most `count` bytes.
    std::vector<uint8_t> Receive(std::size_t count, int timeoutMs);
    // One whole response frame (header and the length it names, at most 256 + 4 bytes);
    // empty when none arrives in time.
    std::vector<uint8_t> ReceiveFrame(int timeoutMs = 2000);
    std::vector<uint8_t> Exchange(uint8_t command, std::span<const uint8_t> payload = {}, int timeoutMs = 2000);
    // The record of an exchange's answer (the frame without its header).
    std::vector<uint8_t> Record(uint8_t command, std::span<const uint8_t> payload = {});

private:
    CSerialPort m_port;
};

class CHidClient {
public:
    explicit CHidClient(std::unique_ptr<IHidTransport> transport);
    bool Open();
    const HidDeviceInfo& Info() const { return m_info; }
    IHidTransport& Transport() { return *m_transport; }
    // An output report as the HID link builds it: report id by payload length, the command,
    // the payload, zeros up to the declared output length.
    bool Send(uint8_t command, std::span<const uint8_t> payload = {});
    // The next input report of any id; empty on time-out.
    std::vector<uint8_t> NextReport(int timeoutMs = 2000);
    // The next report that is not a pushed status; empty on time-out.
    std::vector<uint8_t> Answer(int timeoutMs = 2000);
    // The record of the next pushed status (62 bytes); empty on time-out.
    std::vector<uint8_t> NextStatus(int timeoutMs = 2000);
    // Send, then the answer's record (from byte 2); `type` gets byte 1.
    std::vector<uint8_t> Exchange(uint8_t command, std::span<const uint8_t> payload, uint8_t& type);

private:
    std::unique_ptr<IHidTransport> m_transport;
    HidDeviceInfo m_info;
};

// Polls `condition` every 5 ms for at most `timeoutMs`.
template <class F> bool WaitUntil(F condition, int timeoutMs = 2000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
