#pragma once
// UTF-8 one code point at a time, for the edges where the system's texts change encoding
// (Windows-1252 records and files, JSON output).
#include <cstddef>
#include <string>
#include <string_view>

// Decodes the sequence at s[i] and moves i past it. Returns false for a malformed, overlong or
// surrogate sequence; a malformed lead or continuation consumes one byte only, so the next byte
// is read afresh.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& cp);

void AppendUtf8(std::string& out, char32_t cp);
