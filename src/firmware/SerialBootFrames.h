#pragma once
// The byte frames of a card's ROM boot loader on its USART: what the PC sends (commands with
// their complement, address, count, data and erase frames with their XOR checksums) and the
// checks of what the boot loader answers. Multi-byte values travel most significant first.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "firmware/FirmwareElement.h"

enum BootLoaderByte : uint8_t {
    BOOT_SYNC = 0x7F,
    BOOT_ACK = 0x79,
    BOOT_NACK = 0x1F,
};

enum BootLoaderCommand : uint8_t {
    BOOT_GET = 0x00,
    BOOT_GET_VERSION = 0x01,
    BOOT_GET_ID = 0x02,
    BOOT_READ_MEMORY = 0x11,
    BOOT_GO = 0x21,
    BOOT_WRITE_MEMORY = 0x31,
    BOOT_ERASE = 0x43,
    BOOT_EXTENDED_ERASE = 0x44,
    BOOT_WRITE_PROTECT = 0x63,
    BOOT_WRITE_UNPROTECT = 0x73,
    BOOT_READOUT_PROTECT = 0x82,
    BOOT_READOUT_UNPROTECT = 0x92,
};

inline constexpr uint32_t kBootFlashBase = 0x08000000;
// The most bytes one Read Memory or Write Memory moves.
inline constexpr std::size_t kBootMaxBlock = 256;
// Flash and RAM take whole 32-bit words: a shorter write is filled up with erased bytes.
inline constexpr std::size_t kBootWriteAlign = 4;
inline constexpr uint8_t kBootErasedByte = 0xFF;
// Extended Erase reserves the page counts 0xFFF0 and up for its special erases.
inline constexpr std::size_t kBootMaxErasePages = 0xFFF0;

// Reply lengths, the leading ACK included.
inline constexpr std::size_t kBootGetReplySize = 15;
inline constexpr std::size_t kBootGetVersionReplySize = 5;
inline constexpr std::size_t kBootGetIdReplySize = 5;

// The card a boot loader belongs to, from its product ID.
struct BOOT_CARD_KIND {
    uint32_t m_cardType = 0; // DeviceType: relay card, sensor card, or unknown
    uint32_t m_pageSize = 0; // flash page size in bytes
};
BOOT_CARD_KIND IdentifyBootCard(uint16_t productId);

// ---- frames the PC sends ----
std::vector<uint8_t> BootCommandFrame(uint8_t command);
std::vector<uint8_t> BootAddressFrame(uint32_t address);
// Read Memory's count: N - 1 and its complement; 1 <= count <= 256.
std::vector<uint8_t> BootReadCountFrame(std::size_t count);
// Write Memory's data: N - 1, the bytes, their XOR with N - 1. The bytes are filled up with 0xFF
// to a whole number of words; 1 <= data.size() <= 256.
std::vector<uint8_t> BootWriteDataFrame(std::span<const uint8_t> data);
// Erase everything: 0xFF 0x00 for Erase, 0xFF 0xFF 0x00 for Extended Erase.
std::vector<uint8_t> BootEraseAllFrame(uint8_t eraseCommand);
// Extended Erase of the given pages: count - 1, the page numbers, the XOR of all these bytes.
std::vector<uint8_t> BootErasePagesFrame(std::span<const uint16_t> pages);

// ---- replies, each with its leading ACK; false when the reply is not what the command gives ----
struct BOOT_GET_INFO {
    uint8_t m_version = 0;
    uint8_t m_eraseCommand = 0; // BOOT_ERASE or BOOT_EXTENDED_ERASE
};
bool ParseBootGetReply(std::span<const uint8_t> reply, BOOT_GET_INFO& info);

struct BOOT_VERSION_INFO {
    uint8_t m_version = 0;
    uint8_t m_optionByte1 = 0;
    uint8_t m_optionByte2 = 0;
};
bool ParseBootGetVersionReply(std::span<const uint8_t> reply, BOOT_VERSION_INFO& info);
bool ParseBootGetIdReply(std::span<const uint8_t> reply, uint16_t& productId);

// ---- what an upgrade touches ----
// Every flash page that any byte of any element lies in, ascending and each once. False with
// the reason when an element lies outside what the card's flash and the boot loader's
// word-wise writes can take.
bool BootErasePages(const std::vector<FIRMWARE_ELEMENT>& elements, uint32_t pageSize, std::vector<uint16_t>& pages,
                    std::string& error);
