/*
 * Three readers of edit-box text that work with plain character tests and std::from_chars, so the
 * user's locale never changes how a number is read. IntegerFieldValue refuses with a message for
 * the user, while LeadingInteger and DigitsBeforePoint refuse with nullopt. None of them returns a
 * partly read value.
 */
#include "config/TextToNumber.h"

#include <charconv>
#include <limits>
#include <string>

namespace {
bool Blank(char c) { return c == ' ' || c == '\t'; }
} // namespace

CResult<int64_t> IntegerFieldValue(std::string_view text, int64_t min, int64_t max)
{
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus sign but not a plus sign; a typed "+5" is still an integer.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int64_t value = 0;
    // A '+' that was left in place, as in "+-5", makes from_chars fail, so a doubled sign is
    // refused. A value beyond int64_t gives result_out_of_range and is also refused.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return CError("Enter an integer.");
    if (value < min || value > max)
        return CError("Enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".");
    return value;
}

std::optional<int64_t> LeadingInteger(std::string_view text)
{
    std::size_t at = 0;
    while (at < text.size() && (Blank(text[at]) || text[at] == '\n' || text[at] == '\r'))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    int64_t value = 0;
    std::size_t digits = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits) {
        value = value * 10 + (text[at] - '0');
        // The bound is INT32_MAX + 1 so that "-2147483648" can still be read, since its magnitude
        // 2147483648 passes here. The positive case, "2147483648", is refused only after the sign
        // is applied. Stopping early also keeps value from overflowing on a long run of digits.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return std::nullopt;
    }
    if (digits == 0)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return value;
}

std::optional<int64_t> DigitsBeforePoint(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int64_t value = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.')
            break;
        // Capping the count at nine digits keeps value below 10^9, so it cannot overflow.
        // "1234567890" is nullopt, while "123456789.9" is 123456789 because the point ends the
        // loop. A sign or a blank before the point is refused.
        if (c < '0' || c > '9' || ++digits > 9)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}
