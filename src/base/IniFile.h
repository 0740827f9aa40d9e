#pragma once
// The INI engine behind the settings file and every configuration file. It behaves as the
// Windows private-profile functions the files were first written with, so files travel
// between the two: a key is updated in place, a new key goes to the end of its section, a
// missing section is added at the end of the file, foreign keys and comments stay, names are
// matched without regard to case, and a missing or non-numeric value reads as 0. Lines end
// in CRLF on write and in CRLF or LF on read. Texts are kept as the file's 8-bit bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Error.h"

class CIniFile {
public:
    // The longest text a read returns; longer values are cut.
    static constexpr std::size_t kMaxValueChars = 159;
    // Larger files are refused rather than read into memory.
    static constexpr std::size_t kMaxFileBytes = 16u << 20;

    CIniFile() = default;
    explicit CIniFile(std::string_view text) { Parse(text); }

    void Parse(std::string_view text);
    // The whole file, every line ended by CRLF.
    std::string Text() const;

    // Reads `path`. A missing file is an empty document, as the private-profile functions
    // treat it; `existed` tells the two apart. An unreadable file is the error "Could not read
    // <path>." with the system's reason.
    std::optional<CError> Load(const std::string& path, bool* existed = nullptr);
    // Writes atomically; on failure ("Could not save data in <path>.") the old file is left as
    // it was.
    std::optional<CError> Save(const std::string& path) const;

    // The value of the first matching key in the first matching section: blanks around it
    // removed, a pair of enclosing quotes removed, cut to kMaxValueChars. nullopt when absent.
    std::optional<std::string> Value(std::string_view section, std::string_view key) const;
    std::string String(std::string_view section, std::string_view key, std::string_view fallback = {}) const;
    // The value as a decimal integer, its 64 bits kept (see ParseIniInteger); `fallback` when
    // the key is missing.
    uint64_t Integer(std::string_view section, std::string_view key, uint64_t fallback = 0) const;
    bool HasKey(std::string_view section, std::string_view key) const { return Value(section, key).has_value(); }

    // Updates the key in place, or appends it to its section, or adds the section at the end.
    // Line breaks inside the value are written as blanks, so a value can never add lines.
    void Set(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Range {
        std::size_t header; // line of the section header
        std::size_t end;    // one past its last line
    };
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;

    std::vector<std::string> m_lines;
};

// Leading sign and decimal digits, stopping at the first other character; no digits gives 0.
// The result wraps modulo 2^64, so storing its low bits into a field keeps the field's low
// bits of the written number (300 into a u8 gives 44, -1 gives 255).
uint64_t ParseIniInteger(std::string_view text);
