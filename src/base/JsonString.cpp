#include "base/JsonString.h"

#include <cstdint>
#include <cstdio>

#include "base/Utf8.h"

namespace {

void AppendEscape(std::string& out, uint16_t unit)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", unit);
    out += buf;
}

} // namespace

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp = 0;
        if (!DecodeUtf8(utf8, i, cp))
            cp = 0xFFFD;
        switch (cp) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (cp >= 0x20 && cp < 0x7F) {
                out += static_cast<char>(cp);
            } else if (cp < 0x10000) {
                AppendEscape(out, static_cast<uint16_t>(cp));
            } else {
                // Outside the basic plane JSON takes a surrogate pair.
                const char32_t v = cp - 0x10000;
                AppendEscape(out, static_cast<uint16_t>(0xD800 + (v >> 10)));
                AppendEscape(out, static_cast<uint16_t>(0xDC00 + (v & 0x3FF)));
            }
        }
    }
    return out + "\"";
}
