/*
 * Turns one DfuSe interface string into a named list of sectors. ParseMemoryMap splits off the
 * name before the first "/" and then takes address/groups pairs: ParseAddress reads each start
 * address, and ParseGroup appends the sectors of each comma-separated group. The running address
 * is carried from one group to the next, so the groups of one pair lie back to back. TakeDecimal
 * reads the counts and sizes, and every number is held to 32 bits.
 */
#include "firmware/MemoryMap.h"

#include <cctype>

namespace {

bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Decimal digits at the front of `text`, consumed; false when there are none or they overflow.
bool TakeDecimal(std::string_view& text, uint64_t& value)
{
    // Each digit is checked against UINT32_MAX at once, so the 64-bit value never exceeds ten
    // times that plus nine and cannot wrap; leading zeros as in "04" are accepted.
    std::size_t n = 0;
    value = 0;
    while (n < text.size() && IsDigit(text[n])) {
        value = value * 10 + static_cast<uint64_t>(text[n] - '0');
        if (value > UINT32_MAX)
            return false;
        ++n;
    }
    text.remove_prefix(n);
    return n > 0;
}

// "0x" and hexadecimal digits, a 32-bit address; an alias after "-" is not used by anything.
bool ParseAddress(std::string_view text, uint32_t& address)
{
    // At least one character must follow "0x"; the loop below still refuses when that character is
    // not a hex digit.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return false;
    text.remove_prefix(2);
    uint64_t value = 0;
    std::size_t n = 0;
    for (; n < text.size() && std::isxdigit(static_cast<unsigned char>(text[n])); ++n) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
        value = value * 16 + static_cast<uint64_t>(IsDigit(c) ? c - '0' : c - 'a' + 10);
        if (value > UINT32_MAX)
            return false;
    }
    if (n == 0)
        return false;
    text.remove_prefix(n);
    // Anything after the digits must begin with "-", and the rest of it is ignored.
    if (!text.empty() && text[0] != '-')
        return false;
    address = static_cast<uint32_t>(value);
    return true;
}

// One group, count "*" size unit type, appended to `map` from `address` on.
bool ParseGroup(std::string_view group, uint64_t& address, DFU_MAP& map)
{
    uint64_t count = 0, size = 0;
    if (!TakeDecimal(group, count) || group.empty() || group[0] != '*')
        return false;
    group.remove_prefix(1);
    if (!TakeDecimal(group, size) || group.empty())
        return false;
    // The unit scales the size: "016K" gives 16 * 1024 = 16384 bytes, while a space or "B" leaves
    // it in bytes.
    switch (group[0]) {
    case ' ':
    case 'B':
        break;
    case 'K':
        size *= 1024;
        break;
    case 'M':
        size *= 1048576;
        break;
    default:
        return false;
    }
    group.remove_prefix(1);
    uint8_t type = 0;
    if (!group.empty()) {
        // Letters a to g become types 1 to 7, so 'g' sets all three bits of the sector type; any
        // other single character is consumed and leaves type 0.
        if (group[0] >= 'a' && group[0] <= 'g')
            type = static_cast<uint8_t>(group[0] - 'a' + 1);
        group.remove_prefix(1);
    }
    while (!group.empty() && IsSpace(group.front()))
        group.remove_prefix(1);
    // The sectors must fit the 32-bit address space and the list a sane length.
    if (!group.empty() || size == 0 || size > UINT32_MAX || count > kMaxMapSectors - map.m_sectors.size() ||
        address + count * size > uint64_t{UINT32_MAX} + 1)
        return false;
    // Worked example: "04*016Kg" from 0x08000000 appends four 16384-byte sectors at 0x08000000,
    // 0x08004000, 0x08008000 and 0x0800C000, and leaves `address` at 0x08010000 for the next
    // group. The checks above keep count * size below 2^48, so the sum cannot wrap.
    for (uint64_t i = 0; i < count; ++i) {
        DFU_MAP_SECTOR sector;
        sector.m_startAddress = static_cast<uint32_t>(address);
        sector.m_index = static_cast<uint32_t>(map.m_sectors.size());
        sector.m_sectorSize = static_cast<uint32_t>(size);
        sector.m_sectorType = type;
        map.m_sectors.push_back(sector);
        address += size;
    }
    return true;
}

} // namespace

bool ParseMemoryMap(std::string_view text, DFU_MAP& map)
{
    if (text.empty() || text[0] != '@')
        return false;
    text.remove_prefix(1);
    std::size_t slash = text.find('/');
    std::string_view name = text.substr(0, slash);
    // Spaces between the name and the "/" are trimmed. A string with no "/" is just a name with no
    // sectors, and true is returned for it.
    while (!name.empty() && IsSpace(name.back()))
        name.remove_suffix(1);
    map.m_name = std::string(name);
    text = slash == std::string_view::npos ? std::string_view{} : text.substr(slash + 1);

    // Each round needs a "/" after its address. The groups run to the next "/" or to the end, so
    // several address/groups pairs can follow one name.
    while (!text.empty() && (slash = text.find('/')) != std::string_view::npos) {
        uint32_t start = 0;
        if (!ParseAddress(text.substr(0, slash), start))
            return false;
        text.remove_prefix(slash + 1);
        const std::size_t end = text.find('/');
        std::string_view groups = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        // The address is kept in 64 bits, so a memory that ends exactly at 2^32 can be checked
        // without wrapping.
        uint64_t address = start;
        while (true) {
            const std::size_t comma = groups.find(',');
            if (!ParseGroup(groups.substr(0, comma), address, map))
                return false;
            if (comma == std::string_view::npos)
                break;
            groups.remove_prefix(comma + 1);
        }
    }
    return true;
}
