/*
 * Collects a record as fields, each holding a name, a JSON value, a shown value and a text for
 * people, then writes them as one JSON object or as aligned lines. Fields come from typed Add
 * calls or from a byte-packed record described by CliFieldSpec entries, decoded little-endian.
 * Explain can attach text after a field is added, so Print works out its column widths only when
 * it writes.
 */
#include "cli/CliRecord.h"

#include <algorithm>
#include <cstring>

#include "config/Cp1252.h"

// Byte i fills bits 8i to 8i+7, so {0x34, 0x12} with size 2 gives 0x1234. Bytes past the eighth
// are ignored.
uint64_t ReadUnsigned(const uint8_t* bytes, std::size_t size)
{
    uint64_t v = 0;
    for (std::size_t i = 0; i < size && i < 8; ++i)
        v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    return v;
}

int64_t ReadSigned(const uint8_t* bytes, std::size_t size)
{
    const uint64_t v = ReadUnsigned(bytes, size);
    if (size >= 8)
        return static_cast<int64_t>(v);
    // Sign extension by xor and subtract. For size 2 the sign bit is 0x8000, so 0xFFFE becomes
    // 0x7FFE - 0x8000, which is -2, while 0x0001 stays 1.
    const uint64_t sign = uint64_t{1} << (8 * size - 1);
    return static_cast<int64_t>((v ^ sign) - sign);
}

void CCliRecord::AddNumber(const std::string& name, int64_t value, const std::string& text)
{
    m_fields.push_back({name, std::to_string(value), std::to_string(value), text});
}

void CCliRecord::AddUnsigned(const std::string& name, uint64_t value, const std::string& text)
{
    m_fields.push_back({name, std::to_string(value), std::to_string(value), text});
}

void CCliRecord::AddText(const std::string& name, const std::string& utf8)
{
    // The JSON value goes through JsonString, while the shown value is the UTF-8 text in quotes.
    m_fields.push_back({name, JsonString(utf8), "\"" + utf8 + "\"", {}});
}

void CCliRecord::Explain(const std::string& name, const std::string& text)
{
    // Every field with this name gets the text. A name that has not been added yet changes
    // nothing.
    for (auto& f : m_fields)
        if (f.name == name)
            f.text = text;
}

void CCliRecord::AddFields(std::span<const CliFieldSpec> specs, const void* record, const std::string& prefix)
{
    const auto* base = static_cast<const uint8_t*>(record);
    for (const auto& field : specs) {
        const uint8_t* at = base + field.offset;
        const std::string name = prefix + field.name;
        if (field.type == CliFieldSpec::Type::Text) {
            // Up to the first NUL; a full field has none and is kept whole.
            const std::size_t n = strnlen(reinterpret_cast<const char*>(at), field.count);
            // Record text is CP-1252 on the board and is converted to UTF-8 before it is stored.
            AddText(name, Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(at), n)));
            continue;
        }
        std::string json, shown;
        // Array elements are read one stride apart. JSON joins them with commas and the shown form
        // with spaces, so elements 1, 2, 3 give [1,2,3] and "1 2 3".
        for (std::size_t i = 0; i < field.count; ++i) {
            const uint8_t* e = at + i * field.elementSize;
            std::string v;
            if (field.type == CliFieldSpec::Type::Real) {
                float f;
                std::memcpy(&f, e, sizeof f);
                char buf[32];
                // Nine significant digits are enough to round-trip any float.
                std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
                v = buf;
            } else if (field.type == CliFieldSpec::Type::Signed) {
                v = std::to_string(ReadSigned(e, field.elementSize));
            } else {
                v = std::to_string(ReadUnsigned(e, field.elementSize));
            }
            json += (i ? "," : "") + v;
            shown += (i ? " " : "") + v;
        }
        // A single element stays a bare JSON scalar, and only arrays get brackets.
        if (field.count > 1)
            json = "[" + json + "]";
        m_fields.push_back({name, json, shown, {}});
    }
}

std::string CCliRecord::JsonMembers() const
{
    std::string out;
    for (const auto& f : m_fields)
        out += (out.empty() ? "" : ",") + JsonString(f.name) + ":" + f.json;
    return out;
}

void CCliRecord::Print(std::FILE* out) const
{
    // The name width spans every field. The value width spans only fields with text, because only
    // those lines pad the value before the text.
    std::size_t nameWidth = 0, valueWidth = 0;
    for (const auto& f : m_fields) {
        nameWidth = std::max(nameWidth, f.name.size());
        if (!f.text.empty())
            valueWidth = std::max(valueWidth, f.shown.size());
    }
    for (const auto& f : m_fields) {
        if (f.text.empty())
            std::fprintf(out, "%-*s  %s\n", static_cast<int>(nameWidth), f.name.c_str(), f.shown.c_str());
        else
            std::fprintf(out, "%-*s  %-*s  %s\n", static_cast<int>(nameWidth), f.name.c_str(),
                         static_cast<int>(valueWidth), f.shown.c_str(), f.text.c_str());
    }
}

void CCliRecord::Write(bool json) const
{
    if (json)
        std::printf("{%s}\n", JsonMembers().c_str());
    else
        Print(stdout);
}
