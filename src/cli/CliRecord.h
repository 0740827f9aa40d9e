#pragma once
// One record as named fields for olvane-cli's board commands: JSON object members for
// scripts, aligned "name  value  text" lines for people.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/JsonString.h"

// Where a field sits in a byte-packed record and how to read it.
struct CliFieldSpec {
    enum class Type { Unsigned, Signed, Real, Text };
    const char* name;
    std::size_t offset;
    std::size_t elementSize;
    std::size_t count; // > 1 for arrays
    Type type;
};

template <class M> constexpr CliFieldSpec CliSpec(const char* name, std::size_t offset)
{
    using E = std::remove_all_extents_t<M>;
    const auto type = std::is_same_v<E, char>     ? CliFieldSpec::Type::Text
                      : std::is_floating_point_v<E> ? CliFieldSpec::Type::Real
                      : std::is_signed_v<E>         ? CliFieldSpec::Type::Signed
                                                    : CliFieldSpec::Type::Unsigned;
    return CliFieldSpec{name, offset, sizeof(E), sizeof(M) / sizeof(E), type};
}
#define CLI_FIELD(Record, field) CliSpec<decltype(Record::field)>(#field, offsetof(Record, field))

class CCliRecord {
public:
    // `text` is what people see next to the value ("Running", "3.300 V").
    void AddNumber(const std::string& name, int64_t value, const std::string& text = {});
    void AddUnsigned(const std::string& name, uint64_t value, const std::string& text = {});
    void AddText(const std::string& name, const std::string& utf8);
    // Every field of `specs` read from `record`, each name after `prefix`.
    void AddFields(std::span<const CliFieldSpec> specs, const void* record, const std::string& prefix = {});
    // Adds the people's text to a field already added.
    void Explain(const std::string& name, const std::string& text);

    std::string JsonMembers() const; // "\"a\":1,\"b\":\"x\"", without braces
    void Print(std::FILE* out) const;
    // One JSON object on a line, or the lines for people, on stdout.
    void Write(bool json) const;

private:
    struct Field {
        std::string name;
        std::string json;
        std::string shown;
        std::string text;
    };
    std::vector<Field> m_fields;
};

// Reads a little-endian value of `size` bytes (1, 2, 4 or 8), sign-extended when asked.
uint64_t ReadUnsigned(const uint8_t* bytes, std::size_t size);
int64_t ReadSigned(const uint8_t* bytes, std::size_t size);
