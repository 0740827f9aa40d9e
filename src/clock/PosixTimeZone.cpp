/*
 * Reads a POSIX TZ rule string into a POSIX_TIME_ZONE, and finds that string in the footer of a
 * version 2 or later TZif file. CTzReader is a cursor over the text whose methods consume what
 * they accept. Only Take and Peek leave the position alone on a mismatch, so a failed read means
 * the whole parse fails. TzifFooter uses the counts in each header to skip the version 1 block and
 * the 64-bit block, then takes the line after them.
 */
#include "clock/PosixTimeZone.h"

#include <cctype>

namespace {

class CTzReader {
public:
    explicit CTzReader(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    bool Peek(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    bool Take(char c)
    {
        if (!Peek(c))
            return false;
        ++m_pos;
        return true;
    }

    // "<+0530>" or at least three letters.
    bool Name()
    {
        // A bracketed name may hold letters, digits, '+' and '-' and needs at least three of them
        // plus the closing '>'; a bare name is letters only, at least three.
        if (Take('<')) {
            const std::size_t start = m_pos;
            while (m_pos < m_text.size() && (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) ||
                                             m_text[m_pos] == '+' || m_text[m_pos] == '-'))
                ++m_pos;
            return m_pos - start >= 3 && Take('>');
        }
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && std::isalpha(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
        return m_pos - start >= 3;
    }

    // At most three digits are read, so "1234" yields 123 and leaves the 4; no digit at all, or a
    // value above maxValue, fails.
    std::optional<int> Number(int maxValue)
    {
        const std::size_t start = m_pos;
        int value = 0;
        while (m_pos < m_text.size() && m_pos - start < 3 &&
               std::isdigit(static_cast<unsigned char>(m_text[m_pos])))
            value = value * 10 + (m_text[m_pos++] - '0');
        if (m_pos == start || value > maxValue)
            return std::nullopt;
        return value;
    }

    // [+-]hh[:mm[:ss]] in seconds.
    std::optional<int32_t> Time(int maxHours)
    {
        // The comma expression takes an optional '+' and yields 1; a leading '-' yields -1.
        const int sign = Take('-') ? -1 : (Take('+'), 1);
        auto hours = Number(maxHours);
        if (!hours)
            return std::nullopt;
        // "-5:30" gives 5*3600 + 30*60 = 19800, returned as -19800.
        int32_t seconds = *hours * 3600;
        if (Take(':')) {
            auto minutes = Number(59);
            if (!minutes)
                return std::nullopt;
            seconds += *minutes * 60;
            if (Take(':')) {
                auto secs = Number(59);
                if (!secs)
                    return std::nullopt;
                seconds += *secs;
            }
        }
        return sign * seconds;
    }

    // Mm.w.d[/time]
    std::optional<POSIX_TRANSITION> Transition()
    {
        if (!Take('M'))
            return std::nullopt;
        auto month = Number(12);
        if (!month || *month < 1 || !Take('.'))
            return std::nullopt;
        auto week = Number(5);
        if (!week || *week < 1 || !Take('.'))
            return std::nullopt;
        auto day = Number(6);
        if (!day)
            return std::nullopt;
        // Without "/time" a transition happens at 2*3600 seconds, 02:00.
        POSIX_TRANSITION t{static_cast<uint8_t>(*month), static_cast<uint8_t>(*week),
                           static_cast<uint8_t>(*day), 2 * 3600};
        if (Take('/')) {
            // The transition time may reach 167 hours, wider than the 24 allowed for zone offsets.
            auto time = Time(167);
            if (!time)
                return std::nullopt;
            t.m_time = *time;
        }
        return t;
    }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

uint32_t BigEndian32(const uint8_t* p)
{
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

// Fixed size of a TZif header, including the six 32-bit counts read from offsets 20 to 40.
constexpr std::size_t kHeaderSize = 44;

// Size of the data block after a header at `p`, with `timeSize`-byte transition times and leap
// second records; nullopt when the header is not a TZif header.
std::optional<uint64_t> DataBlockSize(const uint8_t* p, unsigned timeSize)
{
    if (p[0] != 'T' || p[1] != 'Z' || p[2] != 'i' || p[3] != 'f')
        return std::nullopt;
    const uint64_t isutcnt = BigEndian32(p + 20), isstdcnt = BigEndian32(p + 24);
    const uint64_t leapcnt = BigEndian32(p + 28), timecnt = BigEndian32(p + 32);
    const uint64_t typecnt = BigEndian32(p + 36), charcnt = BigEndian32(p + 40);
    // Each transition has a time and a one-byte type index. Each type takes 6 bytes and there are
    // charcnt name bytes. A leap record is a time plus 4 bytes, and each indicator is one byte.
    return timecnt * timeSize + timecnt + typecnt * 6 + charcnt + leapcnt * (timeSize + 4) + isstdcnt +
           isutcnt;
}

} // namespace

std::optional<POSIX_TIME_ZONE> ParsePosixTimeZone(std::string_view text)
{
    CTzReader r(text);
    POSIX_TIME_ZONE zone{};
    if (!r.Name())
        return std::nullopt;
    auto standard = r.Time(24);
    if (!standard)
        return std::nullopt;
    // POSIX offsets count positive west of UTC, so the sign is flipped: "EST5" stores -18000.
    zone.m_standardOffset = -*standard;
    if (r.AtEnd())
        return zone;
    if (!r.Name())
        return std::nullopt;
    zone.m_hasDaylight = true;
    // Without an explicit daylight offset, daylight time is one hour ahead of standard.
    zone.m_daylightOffset = zone.m_standardOffset + 3600;
    // The daylight offset is omitted only when the daylight name is followed directly by the comma
    // of the rules.
    if (!r.Peek(',')) {
        auto daylight = r.Time(24);
        if (!daylight)
            return std::nullopt;
        zone.m_daylightOffset = -*daylight;
    }
    // A daylight name needs both Mm.w.d rules; any other rule form, or text after the end rule,
    // fails.
    if (!r.Take(','))
        return std::nullopt;
    auto start = r.Transition();
    if (!start || !r.Take(','))
        return std::nullopt;
    auto end = r.Transition();
    if (!end || !r.AtEnd())
        return std::nullopt;
    zone.m_start = *start;
    zone.m_end = *end;
    return zone;
}

std::optional<std::string> TzifFooter(const uint8_t* data, std::size_t size)
{
    // The version byte must be '2' or later; a version 1 file has no footer.
    if (size < kHeaderSize || data[4] < '2')
        return std::nullopt;
    auto v1 = DataBlockSize(data, 4);
    // The first block must fit and still leave room for the second header; the checks subtract
    // from `size` so nothing added can overflow.
    if (!v1 || *v1 > size - kHeaderSize || size - kHeaderSize - *v1 < kHeaderSize)
        return std::nullopt;
    const std::size_t second = kHeaderSize + static_cast<std::size_t>(*v1);
    auto v2 = DataBlockSize(data + second, 8);
    const std::size_t rest = size - second - kHeaderSize;
    // Using >= keeps at least one byte after the second block for the newline that opens the
    // footer.
    if (!v2 || *v2 >= rest)
        return std::nullopt;
    std::size_t pos = second + kHeaderSize + static_cast<std::size_t>(*v2);
    if (data[pos++] != '\n')
        return std::nullopt;
    std::string footer;
    // The footer runs to the next newline. A NUL inside it, or no closing newline, fails; "\n\n"
    // gives an empty footer.
    while (pos < size && data[pos] != '\n') {
        if (data[pos] == '\0')
            return std::nullopt;
        footer.push_back(static_cast<char>(data[pos++]));
    }
    if (pos >= size)
        return std::nullopt;
    return footer;
}
