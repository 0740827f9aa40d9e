/*
 * Walks a HID report descriptor item by item and sums, per report id, the bits declared by Input,
 * Output and Feature main items, using the Report Size and Report Count globals in force at each
 * one. Push and Pop save and restore those globals on a stack at most 16 deep. A truncated item, a
 * Report ID of 0 or above 255, too deep a push or a pop from an empty stack makes the parse fail.
 * HidReportSizes then turns the bit totals into byte lengths that include one id byte.
 */
#include "links/HidReportDescriptor.h"

#include <algorithm>
#include <vector>

namespace {

// Declared sizes are capped far above anything a link accepts, so the sums cannot overflow.
constexpr uint64_t kBitCap = 1u << 24;
constexpr std::size_t kMaxPushDepth = 16;

struct GlobalState {
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

enum : uint8_t { ITEM_MAIN = 0, ITEM_GLOBAL = 1 };
enum : uint8_t { MAIN_INPUT = 8, MAIN_OUTPUT = 9, MAIN_FEATURE = 11 };
enum : uint8_t { GLOBAL_REPORT_SIZE = 7, GLOBAL_REPORT_ID = 8, GLOBAL_REPORT_COUNT = 9, GLOBAL_PUSH = 10,
                 GLOBAL_POP = 11 };
constexpr uint8_t kLongItem = 0xFE;

// The length is whole bytes plus one for the report id. For example, 12 bits gives 2 + 1 = 3
// bytes, and a report with no bits has length 0.
uint32_t BytesWithId(uint32_t bits) { return bits == 0 ? 0 : (bits + 7) / 8 + 1; }

} // namespace

uint32_t HidReportSizes::Longest(const std::array<uint32_t, 256>& bits)
{
    uint32_t longest = 0;
    for (uint32_t b : bits)
        longest = std::max(longest, BytesWithId(b));
    return longest;
}

// Without any Report ID item, all bits are counted under id 0, whatever id is asked for.
uint32_t HidReportSizes::OutputLength(uint8_t id) const { return BytesWithId(outputBits[numbered ? id : 0]); }

bool ParseHidReportDescriptor(std::span<const uint8_t> d, HidReportSizes& sizes)
{
    sizes = HidReportSizes{};
    GlobalState state;
    std::vector<GlobalState> stack;
    std::size_t pos = 0;
    while (pos < d.size()) {
        const uint8_t prefix = d[pos];
        // A long item (prefix 0xFE) has a data size byte and a tag byte after the prefix, and it
        // is skipped whole.
        if (prefix == kLongItem) {
            if (d.size() - pos < 3)
                return false;
            const std::size_t dataSize = d[pos + 1];
            if (d.size() - pos - 3 < dataSize)
                return false;
            pos += 3 + dataSize;
            continue;
        }
        // The low two bits give 0, 1, 2 or 4 data bytes, with code 3 meaning 4, and the value is
        // little-endian. For example, prefix 0x95 has 1 data byte, type 1 (global) and tag 9
        // (Report Count).
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        // pos is below d.size() here, so subtracting 1 cannot wrap.
        if (d.size() - pos - 1 < size)
            return false;
        uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<uint32_t>(d[pos + 1 + i]) << (8 * i);
        pos += 1 + size;

        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        if (type == ITEM_GLOBAL) {
            switch (tag) {
            case GLOBAL_REPORT_SIZE: state.reportSize = value; break;
            case GLOBAL_REPORT_COUNT: state.reportCount = value; break;
            case GLOBAL_REPORT_ID:
                if (value == 0 || value > 255)
                    return false;
                state.reportId = static_cast<uint8_t>(value);
                // A single Report ID item anywhere makes the descriptor numbered, so OutputLength
                // then indexes by id.
                sizes.numbered = true;
                break;
            case GLOBAL_PUSH:
                if (stack.size() >= kMaxPushDepth)
                    return false;
                stack.push_back(state);
                break;
            case GLOBAL_POP:
                if (stack.empty())
                    return false;
                state = stack.back();
                stack.pop_back();
                break;
            default: break;
            }
        } else if (type == ITEM_MAIN && (tag == MAIN_INPUT || tag == MAIN_OUTPUT || tag == MAIN_FEATURE)) {
            auto& bits = tag == MAIN_INPUT ? sizes.inputBits : tag == MAIN_OUTPUT ? sizes.outputBits : sizes.featureBits;
            // Both the product and the running total are capped at kBitCap. Items before any
            // Report ID count under id 0. Example: size 8 and count 63 add 504 bits, which is 63
            // bytes plus the id byte, giving 64.
            const uint64_t add = std::min<uint64_t>(static_cast<uint64_t>(state.reportSize) * state.reportCount, kBitCap);
            bits[state.reportId] = static_cast<uint32_t>(std::min<uint64_t>(bits[state.reportId] + add, kBitCap));
        }
    }
    return true;
}
