#pragma once
// Filling char[n] record fields; protocol/RecordText.h reads them back (FixedText).
#include <cstddef>
#include <cstring>
#include <string_view>

// The first `size` bytes of `text`, the rest of the field zero: a text that fills the field
// has no terminator.
inline void SetFixedText(char* field, std::size_t size, std::string_view text)
{
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

template <std::size_t N> void SetFixedText(char (&field)[N], std::string_view text) { SetFixedText(field, N, text); }
