/*
 * Builds and checks the serial frame. EncodeFrame writes the command, the checksum and a
 * little-endian length ahead of the payload. DecodeFrameHeader reads that header and refuses
 * lengths above kMaxPayload before any payload is read. FrameChecksumMatches then checks the
 * payload that arrived, using the same FrameChecksum.
 */
#include "protocol/Frame.h"

#include <algorithm>

uint8_t FrameChecksum(uint8_t type, std::span<const uint8_t> payload)
{
    const auto length = static_cast<uint16_t>(payload.size());
    // Example: type 0x10 with payload {0x01, 0x02} sums 0x10 + 0x00 + 0x02 + 0x01 + 0x02 = 0x15,
    // and ~0x15 gives 0xEA.
    uint8_t sum = static_cast<uint8_t>(type + (length >> 8) + (length & 0xFF));
    for (uint8_t b : payload)
        sum = static_cast<uint8_t>(sum + b);
    return static_cast<uint8_t>(~sum);
}

std::vector<uint8_t> EncodeFrame(uint8_t command, std::span<const uint8_t> payload)
{
    std::vector<uint8_t> frame(kFrameHeaderSize + payload.size());
    frame[0] = command;
    frame[1] = FrameChecksum(command, payload);
    frame[2] = static_cast<uint8_t>(payload.size() & 0xFF);
    frame[3] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + kFrameHeaderSize);
    return frame;
}

bool DecodeFrameHeader(std::span<const uint8_t> header, FrameHeader& out)
{
    if (header.size() < kFrameHeaderSize)
        return false;
    out.type = header[0];
    out.checksum = header[1];
    // Low byte first, matching EncodeFrame.
    out.length = static_cast<uint16_t>(header[2] | (header[3] << 8));
    return out.length <= kMaxPayload;
}

bool FrameChecksumMatches(const FrameHeader& header, std::span<const uint8_t> payload)
{
    return payload.size() == header.length && FrameChecksum(header.type, payload) == header.checksum;
}

uint8_t HidReportIdForLength(std::size_t length)
{
    if (length == 0)
        return 2;
    if (length <= 12)
        return 3;
    if (length <= 60)
        return 4;
    if (length <= 120)
        return 5;
    return 6;
}
