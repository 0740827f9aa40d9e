#pragma once
// char[n] record fields: zero-padded 8-bit texts with no terminator when full.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

// At most N bytes, up to the first zero byte.
template <std::size_t N> std::string FixedText(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// The first N bytes of `text`, the rest of the field zero.
template <std::size_t N> void SetFixedText(char (&field)[N], std::string_view text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N);
}
