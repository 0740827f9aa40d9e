/*
 * Implements the boot loader model as a byte-driven state machine. Receive takes one byte at a
 * time and collects bytes in m_in until the sync byte, a command pair or a stage frame is
 * complete, then returns the reply. Commands that need frames go through Next into the Stage
 * state, where StageNeeds tells how many bytes the frame still lacks and RunStage dispatches to
 * the read, write or erase handler once it is whole. Failures answer NACK and return to waiting
 * for a command. Faults added with AddFault are consumed by Strike at each command or stage and by
 * ReadStage for corrupted reads, and Memory maps addresses onto the flash, RAM and option byte
 * buffers.
 */
#include "sim/bootloader/BootLoaderModel.h"

#include <algorithm>
#include <utility>

namespace {

constexpr uint8_t ACK = 0x79;
constexpr uint8_t NACK = 0x1F;
constexpr uint8_t SYNC = 0x7F;
constexpr uint8_t GET = 0x00, GET_VERSION = 0x01, GET_ID = 0x02, READ_MEMORY = 0x11, WRITE_MEMORY = 0x31;
constexpr uint8_t ERASE = 0x43, EXTENDED_ERASE = 0x44;
// The same RAM size is modelled whatever the product ID.
constexpr uint32_t kRamSize = 8 * 1024;

// XOR checksum over a frame: address bytes 08 00 00 00 give 0x08, so the frame's checksum byte
// must be 0x08.
uint8_t Xor(std::span<const uint8_t> bytes)
{
    uint8_t x = 0;
    for (uint8_t b : bytes)
        x ^= b;
    return x;
}

struct PartMemory {
    uint32_t flashSize;
    uint32_t pageSize;
};

// The parts behind the cards' product IDs.
PartMemory PartFor(uint16_t productId)
{
    switch (productId) {
    case 0x444: // the relay card's microcontroller: 32 KiB in 1 KiB pages
        return {32 * 1024, 1024};
    case 0x448: // the sensor card's: 128 KiB in 2 KiB pages
        return {128 * 1024, 2048};
    // Any other product ID gets 64 KiB in 2 KiB pages.
    default:
        return {64 * 1024, 2048};
    }
}

} // namespace

CBootLoaderModel::CBootLoaderModel(const BootLoaderModelOptions& options) : m_options(options)
{
    const PartMemory part = PartFor(options.productId);
    // Each option overrides the part's value on its own: pageSize 1024 with flashSize 0 and
    // product ID 0x448 gives 128 KiB in 1 KiB pages.
    m_pageSize = options.pageSize ? options.pageSize : part.pageSize;
    // Flash starts fully erased, so writes are accepted anywhere until something is programmed.
    m_flash.assign(options.flashSize ? options.flashSize : part.flashSize, 0xFF);
    m_ram.assign(kRamSize, 0);
    // Read protection off (0xAA and its complement), the rest of the user options erased.
    m_optionBytes.assign(kOptionBytesSize, 0xFF);
    m_optionBytes[0] = 0xAA;
    m_optionBytes[1] = 0x55;
}

void CBootLoaderModel::Reset()
{
    // Memory, faults and counters are kept; only the protocol state restarts, so the next command
    // needs a fresh sync byte.
    m_state = State::WaitSync;
    m_in.clear();
}

void CBootLoaderModel::LoadFlash(uint32_t address, std::span<const uint8_t> bytes)
{
    // A load outside a region or running past its end is silently dropped, and flash loads ignore
    // the erased-only rule.
    if (uint8_t* p = Memory(address, bytes.size()))
        std::copy(bytes.begin(), bytes.end(), p);
}

std::vector<uint32_t> CBootLoaderModel::TakeErasedPages()
{
    return std::exchange(m_erasedPages, {});
}

std::vector<uint8_t> CBootLoaderModel::Receive(uint8_t byte)
{
    switch (m_state) {
    case State::WaitSync:
        // The boot loader measures the baud rate on 0x7F and ignores anything before it.
        if (byte != SYNC)
            return {};
        m_state = State::Command;
        m_in.clear();
        return {ACK};
    case State::Command:
        m_in.push_back(byte);
        // A command is its byte followed by its complement, e.g. 0x11 then 0xEE; the first byte
        // alone waits for the second.
        if (m_in.size() < 2)
            return {};
        m_command = m_in[0];
        if (m_in[1] != static_cast<uint8_t>(m_command ^ 0xFF))
            return Abort();
        break;
    case State::Stage:
        m_in.push_back(byte);
        if (StageNeeds() > 0)
            return {};
        return RunStage();
    }

    // A whole command: its two bytes are in m_in.
    if (const auto fault = Strike(m_command, 0)) {
        if (*fault == BootLoaderFault::Kind::Nack)
            return Abort();
        m_in.clear();
        return {};
    }
    m_in.clear();
    switch (m_command) {
    case GET:
        return GetReply();
    case GET_VERSION:
        return {ACK, m_options.version, 0x00, 0x00, ACK};
    case GET_ID:
        // Two bytes follow the count byte 0x01, product ID high byte first: 0x444 sends 04 44.
        return {ACK, 0x01, static_cast<uint8_t>(m_options.productId >> 8), static_cast<uint8_t>(m_options.productId),
                ACK};
    case READ_MEMORY:
    case WRITE_MEMORY:
        // Read and Write continue with the address frame as stage 1.
        return Next({ACK}, 1);
    case ERASE:
    case EXTENDED_ERASE:
        // Only the erase command the model was built with is accepted; the other one is refused
        // like an unknown command.
        if (m_command != m_options.eraseCommand)
            return Abort();
        // Erase has no address frame and goes straight to stage 2.
        return Next({ACK}, 2);
    default:
        // Go, the protection commands: not modelled.
        return Abort();
    }
}

std::vector<uint8_t> CBootLoaderModel::GetReply() const
{
    const uint8_t commands[] = {0x00, 0x01, 0x02, 0x11, 0x21, 0x31, m_options.eraseCommand, 0x63, 0x73, 0x82, 0x92};
    // The count byte is the number of bytes that follow minus one: the version plus eleven codes
    // make twelve, sent as 11.
    std::vector<uint8_t> reply = {ACK, static_cast<uint8_t>(sizeof commands), m_options.version};
    reply.insert(reply.end(), std::begin(commands), std::end(commands));
    reply.push_back(ACK);
    return reply;
}

std::vector<uint8_t> CBootLoaderModel::Abort()
{
    m_state = State::Command;
    m_in.clear();
    return {NACK};
}

std::vector<uint8_t> CBootLoaderModel::Next(std::vector<uint8_t> reply, int nextStage)
{
    m_state = State::Stage;
    m_stage = nextStage;
    // Clearing m_in lets StageNeeds count from the frame's first byte.
    m_in.clear();
    return reply;
}

std::size_t CBootLoaderModel::StageNeeds() const
{
    std::size_t total = 0;
    if (m_stage == 1) {
        // Four big-endian address bytes plus their XOR.
        total = 5; // address and checksum
    } else if (m_command == READ_MEMORY) {
        total = 2; // count and its complement
    } else if (m_command == WRITE_MEMORY) {
        // Count byte N, then N + 1 data bytes, then the checksum: N = 3 needs 6 bytes in all.
        total = m_in.empty() ? 1 : 1 + (m_in[0] + 1u) + 1;
    } else if (m_command == ERASE) {
        // 0xFF asks for a mass erase and takes one more byte; otherwise N, N + 1 one-byte page
        // numbers and a checksum.
        total = m_in.empty() ? 1 : m_in[0] == 0xFF ? 2 : 1 + (m_in[0] + 1u) + 1;
    } else { // EXTENDED_ERASE
        // Until both bytes of the big-endian count are in, only those are needed.
        if (m_in.size() < 2)
            return 2 - m_in.size();
        const unsigned n = m_in[0] << 8 | m_in[1];
        // Counts 0xFFF0 and above are special erases with just a checksum after them; otherwise
        // two bytes per page plus the checksum: n = 1 needs 2 + 4 + 1 = 7.
        total = n >= 0xFFF0 ? 3 : 2 + 2 * (n + 1) + 1;
    }
    return total > m_in.size() ? total - m_in.size() : 0;
}

std::optional<BootLoaderFault::Kind> CBootLoaderModel::Strike(uint8_t command, int stage)
{
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // Corrupted reads are applied in ReadStage, not here; the first matching fault is used.
        if (it->kind == BootLoaderFault::Kind::CorruptRead || it->command != command || it->stage != stage)
            continue;
        if (it->skip > 0) {
            --it->skip;
            continue;
        }
        const auto kind = it->kind;
        // It returns right after erasing, so the invalidated iterator is never used again.
        if (--it->count <= 0)
            m_faults.erase(it);
        return kind;
    }
    return std::nullopt;
}

std::vector<uint8_t> CBootLoaderModel::RunStage()
{
    if (const auto fault = Strike(m_command, m_stage)) {
        if (*fault == BootLoaderFault::Kind::Nack)
            return Abort();
        // A Silence fault ends the command with no answer, leaving the PC to time out.
        m_state = State::Command;
        m_in.clear();
        return {};
    }
    if (m_stage == 1) {
        if (Xor(std::span(m_in).first(4)) != m_in[4])
            return Abort();
        m_address = static_cast<uint32_t>(m_in[0]) << 24 | static_cast<uint32_t>(m_in[1]) << 16 |
                    static_cast<uint32_t>(m_in[2]) << 8 | m_in[3];
        // Only the first byte is checked here; whether the whole length fits is checked in the
        // data stage.
        if (!Memory(m_address, 1))
            return Abort();
        // Flash and RAM are written in whole words from a word address.
        if (m_command == WRITE_MEMORY && m_address % 4 != 0)
            return Abort();
        return Next({ACK}, 2);
    }
    std::vector<uint8_t> reply;
    switch (m_command) {
    case READ_MEMORY:
        reply = ReadStage();
        break;
    case WRITE_MEMORY:
        reply = WriteStage();
        break;
    default:
        reply = EraseStage();
        break;
    }
    // After any data stage, whether it answered ACK or NACK, the model waits for the next command.
    m_state = State::Command;
    m_in.clear();
    return reply;
}

std::vector<uint8_t> CBootLoaderModel::ReadStage()
{
    if (m_in[1] != static_cast<uint8_t>(m_in[0] ^ 0xFF))
        return {NACK};
    // N + 1 bytes are read, so N = 0xFF reads 256; the range must lie wholly within one region.
    const std::size_t count = m_in[0] + 1u;
    const uint8_t* p = Memory(m_address, count);
    if (!p)
        return {NACK};
    std::vector<uint8_t> reply = {ACK};
    reply.insert(reply.end(), p, p + count);
    for (auto it = m_faults.begin(); it != m_faults.end();) {
        // Only faults whose address falls inside this read's window strike; skip counts only the
        // reads that cover that address.
        if (it->kind != BootLoaderFault::Kind::CorruptRead || it->address < m_address ||
            it->address - m_address >= count) {
            ++it;
            continue;
        }
        if (it->skip > 0) {
            --it->skip;
            ++it;
            continue;
        }
        reply[1 + (it->address - m_address)] ^= 0xFF;
        // erase returns the following element, so the walk continues past a spent fault.
        it = --it->count <= 0 ? m_faults.erase(it) : it + 1;
    }
    return reply;
}

std::vector<uint8_t> CBootLoaderModel::WriteStage()
{
    const std::size_t count = m_in[0] + 1u;
    // The checksum covers the count byte and the data, and the length must be a whole number of
    // words: N = 3 gives 4 bytes, accepted, while N = 1 gives 2, refused.
    if (Xor(std::span(m_in).first(m_in.size() - 1)) != m_in.back() || count % 4 != 0)
        return {NACK};
    bool isFlash = false;
    uint8_t* p = Memory(m_address, count, &isFlash);
    if (!p)
        return {NACK};
    const std::span<const uint8_t> data = std::span(m_in).subspan(1, count);
    if (isFlash) {
        // Flash takes half-words, and only where it is erased; writing the erased value is a
        // no-op. The whole block is refused before any of it is programmed.
        for (std::size_t i = 0; i < count; i += 2)
            if ((data[i] != 0xFF || data[i + 1] != 0xFF) && (p[i] != 0xFF || p[i + 1] != 0xFF))
                return {NACK};
        for (std::size_t i = 0; i < count; i += 2)
            if (data[i] != 0xFF || data[i + 1] != 0xFF) {
                p[i] = data[i];
                p[i + 1] = data[i + 1];
            }
    } else {
        // RAM and option bytes take any data, erased or not.
        std::copy(data.begin(), data.end(), p);
    }
    return {ACK};
}

std::vector<uint8_t> CBootLoaderModel::EraseStage()
{
    // Pages are counted from the flash size: 32 KiB in 1 KiB pages gives pages 0 to 31.
    const uint32_t pageCount = static_cast<uint32_t>(m_flash.size()) / m_pageSize;
    std::vector<uint32_t> pages;
    bool mass = false;
    if (m_command == ERASE) {
        if (m_in[0] == 0xFF) {
            // The mass erase is the fixed pair 0xFF 0x00 with no separate checksum.
            if (m_in[1] != 0x00)
                return {NACK};
            mass = true;
        } else {
            if (Xor(std::span(m_in).first(m_in.size() - 1)) != m_in.back())
                return {NACK};
            for (std::size_t i = 1; i + 1 < m_in.size(); ++i)
                pages.push_back(m_in[i]);
        }
    } else {
        const unsigned n = m_in[0] << 8 | m_in[1];
        if (Xor(std::span(m_in).first(m_in.size() - 1)) != m_in.back())
            return {NACK};
        if (n >= 0xFFF0) {
            // Only the mass erase: the cards' parts have a single bank.
            if (n != 0xFFFF)
                return {NACK};
            mass = true;
        } else {
            for (std::size_t i = 2; i + 1 < m_in.size(); i += 2)
                pages.push_back(static_cast<uint32_t>(m_in[i] << 8 | m_in[i + 1]));
        }
    }
    // One page out of range refuses the whole request before anything is erased.
    if (std::any_of(pages.begin(), pages.end(), [&](uint32_t page) { return page >= pageCount; }))
        return {NACK};
    if (mass) {
        ++m_massErases;
        // The page list is empty for a mass erase, so every page is erased exactly once.
        for (uint32_t page = 0; page < pageCount; ++page)
            pages.push_back(page);
    }
    for (uint32_t page : pages)
        ErasePage(page);
    return {ACK};
}

void CBootLoaderModel::ErasePage(uint32_t page)
{
    std::fill_n(m_flash.begin() + static_cast<std::ptrdiff_t>(page) * m_pageSize, m_pageSize, 0xFF);
    // Each erased page is recorded for TakeErasedPages, so a page listed twice is erased and
    // recorded twice.
    m_erasedPages.push_back(page);
}

uint8_t* CBootLoaderModel::Memory(uint32_t address, std::size_t length, bool* isFlash)
{
    struct Region {
        uint32_t base;
        std::vector<uint8_t>* bytes;
        bool flash;
    };
    const Region regions[] = {
        {kFlashBase, &m_flash, true}, {kRamBase, &m_ram, false}, {kOptionBytesBase, &m_optionBytes, false}};
    for (const Region& r : regions) {
        // The offset is taken only after address >= base, so the subtraction never wraps.
        if (address < r.base || address - r.base >= r.bytes->size())
            continue;
        // A range that starts in a region but runs past its end is refused: with 32 KiB of flash,
        // kFlashBase + 0x7FFC with length 8 has only 4 bytes left and gives nullptr.
        if (length > r.bytes->size() - (address - r.base))
            return nullptr;
        if (isFlash)
            *isFlash = r.flash;
        return r.bytes->data() + (address - r.base);
    }
    return nullptr;
}
