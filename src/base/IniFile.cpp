/*
 * Keeps an INI document as its lines without line ends, so a write changes only the lines it
 * touches and everything else comes back out as it came in. Parse splits text into m_lines and
 * Text joins them with CRLF; Load and Save wrap these with whole-file reads and atomic writes.
 * Every lookup and Set goes through FindSection's header-to-next-header range, then FindKey within
 * it.
 */
#include "base/IniFile.h"

#include "base/AtomicFile.h"

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s)
{
    const auto first = s.find_first_not_of(kBlanks);
    // A line of blanks, or an empty one, gives an empty view rather than a range computed from
    // npos.
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(kBlanks);
    return s.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// A section header's name, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line)
{
    const std::string_view t = Trim(line);
    if (t.empty() || t.front() != '[')
        return std::nullopt;
    // Without a closing bracket the name runs to the end of the line, so "[Main" names Main; any
    // text after ']' is ignored.
    const auto close = t.find(']');
    return Trim(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

bool IsComment(std::string_view line)
{
    const std::string_view t = Trim(line);
    return !t.empty() && (t.front() == ';' || t.front() == '#');
}

// The key of a "key=value" line (a line without "=" is a key with an empty value, as the
// private-profile functions read it); nullopt for blank lines, comments and headers.
std::optional<std::string_view> KeyName(std::string_view line)
{
    if (Trim(line).empty() || IsComment(line) || SectionName(line))
        return std::nullopt;
    // For a line without '=', find gives npos, and the whole trimmed line is the key.
    return Trim(line.substr(0, line.find('=')));
}

std::string_view RawValue(std::string_view line)
{
    const auto eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(eq + 1));
}

} // namespace

uint64_t ParseIniInteger(std::string_view text)
{
    text = Trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    // Negation is two's complement: "-1" gives v = 1 and ~1 + 1 = 2^64 - 1. "12ab" stops at 'a'
    // and gives 12.
    return negative ? ~v + 1 : v;
}

void CIniFile::Parse(std::string_view text)
{
    m_lines.clear();
    while (!text.empty()) {
        // A last line without '\n' is still taken, and a trailing '\n' adds no empty line, so
        // "a\nb\n" gives two lines.
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_lines.emplace_back(line);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    }
}

std::string CIniFile::Text() const
{
    std::string out;
    for (const auto& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

std::optional<CError> CIniFile::Load(const std::string& path, bool* existed)
{
    CResult<std::string> read = ReadWholeFile(path, kMaxFileBytes);
    // True only when the read succeeded. It is written even when Load then returns an error.
    if (existed)
        *existed = read.Ok();
    // A file that IsMissingFile reports as absent parses as empty text. Any other failure returns
    // its error and leaves m_lines as they were.
    if (!read && !IsMissingFile(read.Error()))
        return std::move(read.Error());
    Parse(read ? *read : std::string());
    return std::nullopt;
}

std::optional<CError> CIniFile::Save(const std::string& path) const { return SaveFileAtomically(path, Text()); }

std::optional<CIniFile::Range> CIniFile::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const auto name = SectionName(m_lines[i]);
        // Takes the first matching header, so a later section of the same name is never seen by
        // lookups or by Set.
        if (!name || !EqualNoCase(*name, section))
            continue;
        std::size_t end = i + 1;
        // The range runs to the next header or the end of the file, so trailing blanks and
        // comments belong to the section.
        while (end < m_lines.size() && !SectionName(m_lines[end]))
            ++end;
        return Range{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> CIniFile::FindKey(const Range& range, std::string_view key) const
{
    for (std::size_t i = range.header + 1; i < range.end; ++i)
        if (const auto name = KeyName(m_lines[i]); name && EqualNoCase(*name, key))
            return i;
    return std::nullopt;
}

std::optional<std::string> CIniFile::Value(std::string_view section, std::string_view key) const
{
    const auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    const auto line = FindKey(*range, key);
    if (!line)
        return std::nullopt;
    std::string_view v = RawValue(m_lines[*line]);
    // Quotes go only as a matching pair: a lone '"' is kept because the size must be at least 2,
    // and '"ab' keeps its quote because the ends differ.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The cut comes after the quotes are removed, so up to 159 characters of the inner text
    // survive.
    return std::string(v.substr(0, kMaxValueChars));
}

std::string CIniFile::String(std::string_view section, std::string_view key, std::string_view fallback) const
{
    auto v = Value(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

uint64_t CIniFile::Integer(std::string_view section, std::string_view key, uint64_t fallback) const
{
    const auto v = Value(section, key);
    return v ? ParseIniInteger(*v) : fallback;
}

void CIniFile::Set(std::string_view section, std::string_view key, std::string_view value)
{
    std::string clean(value);
    for (char& c : clean)
        if (c == '\r' || c == '\n')
            c = ' ';

    const auto range = FindSection(section);
    if (!range) {
        if (!m_lines.empty() && !Trim(m_lines.back()).empty())
            m_lines.emplace_back();
        m_lines.push_back("[" + std::string(section) + "]");
        m_lines.push_back(std::string(key) + "=" + clean);
        return;
    }
    if (const auto line = FindKey(*range, key)) {
        // Keeps the key as the file spells it; only the value changes.
        m_lines[*line] = std::string(*KeyName(m_lines[*line])) + "=" + clean;
        return;
    }
    // After the section's last non-blank line, so the blank line that separates it from the
    // next section stays in place.
    std::size_t at = range->end;
    // Header at 0, "a=1" at 1, a blank at 2, next header at 3: end is 3, at steps back to 2, and
    // the key goes in before the blank. The loop never moves above the line after the header.
    while (at > range->header + 1 && Trim(m_lines[at - 1]).empty())
        --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), std::string(key) + "=" + clean);
}
