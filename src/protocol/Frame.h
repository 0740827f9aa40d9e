#pragma once
// The serial packet frame: type, checksum, u16 length, payload. HID reports carry the same
// command numbers and records in a frame of their own (links/).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::size_t kFrameHeaderSize = 4;
inline constexpr std::size_t kMaxPayload = 256; // the board may send this much; 257 is refused
inline constexpr std::size_t kMaxFrame = kFrameHeaderSize + kMaxPayload;

struct FrameHeader {
    uint8_t type = 0;
    uint8_t checksum = 0;
    uint16_t length = 0;
};

// NOT of the 8-bit sum of the type, both length bytes and every payload byte.
uint8_t FrameChecksum(uint8_t type, std::span<const uint8_t> payload);

// A command frame of payload.size() + 4 bytes. The caller keeps payloads within kMaxPayload.
std::vector<uint8_t> EncodeFrame(uint8_t command, std::span<const uint8_t> payload);

// Reads the first four bytes; false when the length is above kMaxPayload, so the payload
// is never read. `header` must hold at least kFrameHeaderSize bytes.
bool DecodeFrameHeader(std::span<const uint8_t> header, FrameHeader& out);

// True when the checksum in `header` matches the payload that arrived.
bool FrameChecksumMatches(const FrameHeader& header, std::span<const uint8_t> payload);

// The HID report id that carries a payload or record of `length` bytes, both ways: the
// smallest of the board's report sizes it fits.
uint8_t HidReportIdForLength(std::size_t length);
