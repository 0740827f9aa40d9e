/*
 * Gives the tests the PC's side of a simulated board. A card client writes encoded frames to its
 * serial port and reads answers back in two steps, first the header and then the payload length
 * the header names, each step bounded by a poll deadline. A HID client reads the device properties
 * in Open, and their output report length sizes every report Send builds, so Open must come first.
 * All HID reads go through NextReport, which polls the transport's descriptor. Answer skips pushed
 * reports with id 1, NextStatus keeps only those, and Exchange splits an answer into its type and
 * record.
 */
#include "test/sim/SimClients.h"

#include <poll.h>

#include "protocol/Frame.h"
#include "sim/SimulatedMainBoard.h"

namespace {

int RemainingMs(std::chrono::steady_clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Negative time left is clamped to 0, because poll would wait without end on a negative
    // timeout.
    return static_cast<int>(std::max<int64_t>(left.count(), 0));
}

} // namespace

CCardClient::CCardClient(const std::string& path)
{
    // The port is configured only when the open succeeded; otherwise IsOpen stays false for the
    // tests to check.
    if (m_port.Open(path))
        m_port.Configure({115200, SerialParity::None, 8, 1});
}

void CCardClient::Send(std::span<const uint8_t> bytes) { m_port.Write(bytes); }

std::vector<uint8_t> CCardClient::Receive(std::size_t count, int timeoutMs)
{
    std::vector<uint8_t> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (out.size() < count) {
        pollfd p{m_port.Fd(), POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(end)) <= 0)
            break;
        // The buffer asks for no more than is still missing, so bytes of a following frame stay in
        // the port.
        std::vector<uint8_t> buf(count - out.size());
        const ssize_t n = m_port.Read(buf);
        // A read of 0 with hang-up or error set ends the loop; a read of 0 without them just polls
        // again.
        if (n < 0 || (n == 0 && (p.revents & (POLLHUP | POLLERR))))
            break; // the board hung up
        out.insert(out.end(), buf.begin(), buf.begin() + n);
    }
    return out;
}

std::vector<uint8_t> CCardClient::ReceiveFrame(int timeoutMs)
{
    std::vector<uint8_t> frame = Receive(kFrameHeaderSize, timeoutMs);
    if (frame.size() < kFrameHeaderSize)
        return {};
    // The payload length is stored low byte first in header bytes 2 and 3 and capped at
    // kMaxPayload, so bytes 0x10, 0x00 ask for 16 more bytes. Each Receive gets its own full
    // timeout, and a short payload is returned as it came.
    const std::size_t length = std::min<std::size_t>(frame[2] | frame[3] << 8, kMaxPayload);
    const std::vector<uint8_t> payload = Receive(length, timeoutMs);
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

std::vector<uint8_t> CCardClient::Exchange(uint8_t command, std::span<const uint8_t> payload, int timeoutMs)
{
    Send(EncodeFrame(command, payload));
    return ReceiveFrame(timeoutMs);
}

std::vector<uint8_t> CCardClient::Record(uint8_t command, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> frame = Exchange(command, payload);
    if (frame.size() < kFrameHeaderSize)
        return {};
    return {frame.begin() + kFrameHeaderSize, frame.end()};
}

CHidClient::CHidClient(std::unique_ptr<IHidTransport> transport) : m_transport(std::move(transport)) {}

bool CHidClient::Open() { return m_transport->ReadProperties(m_info) && m_transport->Open(); }

bool CHidClient::Send(uint8_t command, std::span<const uint8_t> payload)
{
    // A report is at least the declared output length. With 2050 declared, a 4-byte payload still
    // gives 2050 bytes, zero from byte 6 on. Only a payload too long for that grows the report to
    // the payload size plus 2.
    std::vector<uint8_t> report(std::max<std::size_t>(m_info.outputReportLength, payload.size() + 2), 0);
    report[0] = HidReportIdForLength(payload.size());
    report[1] = command;
    std::copy(payload.begin(), payload.end(), report.begin() + 2);
    // Success only when the whole report was written.
    return m_transport->WriteReport(report) == static_cast<ssize_t>(report.size());
}

std::vector<uint8_t> CHidClient::NextReport(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The buffer is twice the largest report so any valid report fits; it is cut down to the
    // length read.
    std::vector<uint8_t> report(kMaxHidReport * 2);
    for (;;) {
        pollfd p{m_transport->Fd(), POLLIN, 0};
        if (::poll(&p, 1, RemainingMs(end)) <= 0)
            return {};
        const ssize_t n = m_transport->ReadReport(report);
        if (n < 0)
            return {};
        // A read of 0 after poll means nothing was waiting, so the loop polls again until the
        // deadline.
        if (n > 0) {
            report.resize(static_cast<std::size_t>(n));
            return report;
        }
    }
}

std::vector<uint8_t> CHidClient::Answer(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<uint8_t> r = NextReport(RemainingMs(end));
        // Pushed status reports with id 1 are skipped under one shared deadline; an empty result
        // means a time-out.
        if (r.empty() || r[0] != 1)
            return r;
    }
}

std::vector<uint8_t> CHidClient::NextStatus(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        std::vector<uint8_t> r = NextReport(RemainingMs(end));
        if (r.empty())
            return r;
        // Returns only the bytes after the report id, as many as MAIN_STATUS holds; a report too
        // short for them is skipped.
        if (r[0] == 1 && r.size() > sizeof(MAIN_STATUS))
            return {r.begin() + 1, r.begin() + 1 + sizeof(MAIN_STATUS)};
    }
}

std::vector<uint8_t> CHidClient::Exchange(uint8_t command, std::span<const uint8_t> payload, uint8_t& type)
{
    // type is reset first, so a failed exchange leaves it at 0.
    type = 0;
    if (!Send(command, payload))
        return {};
    std::vector<uint8_t> r = Answer();
    if (r.size() < 2)
        return {};
    type = r[1];
    return {r.begin() + 2, r.end()};
}
