#pragma once
// Windows-1252 <-> UTF-8. Texts are 8-bit Windows-1252 on the wire and in files; the UI and
// the terminal speak UTF-8, so the conversion happens only at those edges.
#include <string>
#include <string_view>

// Every byte maps to one code point; the five bytes Windows-1252 leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) map to the C1 controls of the same number, as Windows does, so any byte
// string survives the round trip.
std::string Cp1252ToUtf8(std::string_view bytes);

// Code points outside Windows-1252 and malformed UTF-8 become `replacement`.
std::string Utf8ToCp1252(std::string_view utf8, char replacement = '?');
