/*
 * Builds the byte frames sent to a card's USART boot loader, checks its Get, Get Version and Get
 * ID replies, and works out which flash pages an upgrade must erase. Each frame builder returns a
 * new vector ready to write, and each checksum is an XOR over the frame's own bytes.
 * BootErasePages supplies the page list for BootErasePagesFrame and refuses an empty set, so the
 * count - 1 in that frame comes from a non-empty list when its result is used.
 */
#include "firmware/SerialBootFrames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "protocol/Records.h"

namespace {

// XORs every byte into `start` and returns the result.
uint8_t Xor(std::span<const uint8_t> bytes, uint8_t start = 0)
{
    for (uint8_t b : bytes)
        start ^= b;
    return start;
}

std::string AddressText(const char* format, uint32_t address)
{
    // 96 bytes hold the fixed messages below together with one eight-digit address.
    char text[96];
    std::snprintf(text, sizeof text, format, address);
    return text;
}

// The commands a card's boot loader must list in its Get reply, in this order; the erase
// command's place takes either erase.
constexpr std::array<uint8_t, 11> kExpectedCommands = {
    BOOT_GET,         BOOT_GET_VERSION,    BOOT_GET_ID,          BOOT_READ_MEMORY,      BOOT_GO,
    BOOT_WRITE_MEMORY, BOOT_EXTENDED_ERASE, BOOT_WRITE_PROTECT,  BOOT_WRITE_UNPROTECT,  BOOT_READOUT_PROTECT,
    BOOT_READOUT_UNPROTECT,
};
// The position in kExpectedCommands where either erase opcode is accepted.
constexpr std::size_t kEraseCommandIndex = 6;

} // namespace

BOOT_CARD_KIND IdentifyBootCard(uint16_t productId)
{
    // An unknown product ID still gets a page size of 2048, together with the unknown card type.
    switch (productId) {
    case 0x444:
        return {DEVICE_TYPE_RELAY, 1024};
    case 0x448:
        return {DEVICE_TYPE_SENSOR, 2048};
    default:
        return {DEVICE_TYPE_UNKNOWN, 2048};
    }
}

std::vector<uint8_t> BootCommandFrame(uint8_t command)
{
    // The command is followed by its complement: Get Version 0x01 goes out as 0x01 0xFE.
    return {command, static_cast<uint8_t>(command ^ 0xFF)};
}

std::vector<uint8_t> BootAddressFrame(uint32_t address)
{
    // The address goes most significant byte first, followed by the XOR of the four bytes:
    // 0x08000000 gives 08 00 00 00 08.
    std::vector<uint8_t> frame = {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
                                  static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
    frame.push_back(Xor(frame));
    return frame;
}

std::vector<uint8_t> BootReadCountFrame(std::size_t count)
{
    // A count of 256 is sent as 0xFF 0x00, and a count of 1 as 0x00 0xFF.
    const auto n = static_cast<uint8_t>(count - 1);
    return {n, static_cast<uint8_t>(n ^ 0xFF)};
}

std::vector<uint8_t> BootWriteDataFrame(std::span<const uint8_t> data)
{
    // Rounds the length up to whole words. Five bytes become 8, so the frame is 0x07, the five
    // bytes, three 0xFF, and the XOR of those nine bytes.
    const std::size_t padded = (data.size() + kBootWriteAlign - 1) / kBootWriteAlign * kBootWriteAlign;
    std::vector<uint8_t> frame;
    frame.reserve(padded + 2);
    frame.push_back(static_cast<uint8_t>(padded - 1));
    frame.insert(frame.end(), data.begin(), data.end());
    // The frame already holds the leading count byte, hence padded + 1.
    frame.resize(padded + 1, kBootErasedByte);
    frame.push_back(Xor(frame));
    return frame;
}

std::vector<uint8_t> BootEraseAllFrame(uint8_t eraseCommand)
{
    if (eraseCommand == BOOT_EXTENDED_ERASE)
        return {0xFF, 0xFF, 0x00};
    return {0xFF, 0x00};
}

std::vector<uint8_t> BootErasePagesFrame(std::span<const uint16_t> pages)
{
    std::vector<uint8_t> frame;
    frame.reserve(2 * pages.size() + 3);
    // The page count minus 1 goes out as a 16-bit value, most significant byte first. Pages {1, 2}
    // give 00 01 00 01 00 02 with the XOR 0x02.
    const auto n = static_cast<uint16_t>(pages.size() - 1);
    frame.push_back(static_cast<uint8_t>(n >> 8));
    frame.push_back(static_cast<uint8_t>(n));
    for (uint16_t page : pages) {
        frame.push_back(static_cast<uint8_t>(page >> 8));
        frame.push_back(static_cast<uint8_t>(page));
    }
    frame.push_back(Xor(frame));
    return frame;
}

bool ParseBootGetReply(std::span<const uint8_t> reply, BOOT_GET_INFO& info)
{
    // Fifteen bytes: ACK, the count 11, the version byte, eleven command codes and a closing ACK.
    if (reply.size() != kBootGetReplySize || reply[0] != BOOT_ACK || reply[1] != kExpectedCommands.size() ||
        reply[kBootGetReplySize - 1] != BOOT_ACK)
        return false;
    const std::span<const uint8_t> commands = reply.subspan(3, kExpectedCommands.size());
    for (std::size_t i = 0; i < kExpectedCommands.size(); ++i) {
        if (i == kEraseCommandIndex) {
            if (commands[i] != BOOT_ERASE && commands[i] != BOOT_EXTENDED_ERASE)
                return false;
        } else if (commands[i] != kExpectedCommands[i]) {
            return false;
        }
    }
    info.m_version = reply[2];
    info.m_eraseCommand = commands[kEraseCommandIndex];
    return true;
}

bool ParseBootGetVersionReply(std::span<const uint8_t> reply, BOOT_VERSION_INFO& info)
{
    if (reply.size() != kBootGetVersionReplySize || reply[0] != BOOT_ACK || reply[4] != BOOT_ACK)
        return false;
    info.m_version = reply[1];
    info.m_optionByte1 = reply[2];
    info.m_optionByte2 = reply[3];
    return true;
}

bool ParseBootGetIdReply(std::span<const uint8_t> reply, uint16_t& productId)
{
    // The reply is ACK, 1, the two ID bytes most significant first, and ACK.
    if (reply.size() != kBootGetIdReplySize || reply[0] != BOOT_ACK || reply[1] != 1 || reply[4] != BOOT_ACK)
        return false;
    productId = static_cast<uint16_t>(reply[2] << 8 | reply[3]);
    return true;
}

bool BootErasePages(const std::vector<FIRMWARE_ELEMENT>& elements, uint32_t pageSize, std::vector<uint16_t>& pages,
                    std::string& error)
{
    // A set holds each page once and in ascending order, however the elements overlap.
    std::set<uint32_t> covered;
    for (const FIRMWARE_ELEMENT& element : elements) {
        if (element.m_data.empty())
            continue;
        const uint64_t first = element.m_address;
        // Computed in 64 bits so that an element ending at the top of the address space does not
        // wrap.
        const uint64_t last = first + element.m_data.size() - 1;
        if (first < kBootFlashBase) {
            error = AddressText("The element at 0x%08X lies outside the card's flash.", element.m_address);
            return false;
        }
        // The boot loader writes whole words from a word address; filling in front of an element
        // could overwrite the end of the one before it.
        if (first % kBootWriteAlign != 0) {
            error = AddressText("The element at 0x%08X does not start on a word boundary.", element.m_address);
            return false;
        }
        // Pages count from the flash base: an element of 3000 bytes at 0x08000800 with 2048-byte
        // pages covers pages 1 and 2.
        const uint64_t lastPage = (last - kBootFlashBase) / pageSize;
        // Page numbers travel as 16 bits in the erase frame, so a last page above 0xFFFF is
        // refused; the first page is never higher than the last.
        if (lastPage > 0xFFFF) {
            error = AddressText("The element at 0x%08X lies outside the card's flash.", element.m_address);
            return false;
        }
        for (uint64_t page = (first - kBootFlashBase) / pageSize; page <= lastPage; ++page)
            covered.insert(static_cast<uint32_t>(page));
    }
    if (covered.empty()) {
        error = "The file holds no firmware bytes for this card.";
        return false;
    }
    if (covered.size() > kBootMaxErasePages) {
        error = "The firmware covers more flash pages than one erase can take.";
        return false;
    }
    pages.assign(covered.begin(), covered.end());
    return true;
}
