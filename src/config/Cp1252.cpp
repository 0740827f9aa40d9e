/*
 * Converts between Windows-1252 bytes and UTF-8 one character at a time. Decoding maps bytes
 * 0x80..0x9F through the 32-entry table and every other byte to its own code point; encoding
 * inverts that same table, so both directions agree.
 */
#include "config/Cp1252.h"

#include <array>
#include <cstdint>

#include "base/Utf8.h"

namespace {

// 0x80..0x9F; every other byte is the code point of the same number.
constexpr std::array<char16_t, 32> kHigh{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for a code point, or -1 when Windows-1252 has none.
int ByteOf(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<int>(cp);
    // A linear search of the 32 entries, where entry i stands for byte 0x80 + i.
    for (std::size_t i = 0; i < kHigh.size(); ++i)
        if (kHigh[i] == cp)
            return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<uint8_t>(c);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : b);
    }
    return out;
}

std::string Utf8ToCp1252(std::string_view utf8, char replacement)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        // Nothing else in the loop moves i, so each pass relies on DecodeUtf8 to step past what it
        // read; a failed decode and an unmapped code point both give one replacement byte.
        const int b = DecodeUtf8(utf8, i, cp) ? ByteOf(cp) : -1;
        out += b < 0 ? replacement : static_cast<char>(b);
    }
    return out;
}
