/*
 * Parses and formats the numbers of dialog edit boxes independently of the user's locale.
 * DdxInteger demands that the whole text be an integer. The Scan functions take the leading number
 * and ignore what follows, as scanf would, and DdxUnsigned and DdxNumber wrap them with the
 * standard refusal texts.
 */
#include "base/DataExchange.h"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <string>

namespace {

// What scanf skips before a number.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

std::string_view SkipBlanks(std::string_view text)
{
    while (!text.empty() && Blank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Digits are accumulated as a negative number. If the next digit would take the value below the
// 64-bit minimum, the result saturates instead. For "9223372036854775808" the value reaches
// exactly the minimum without saturating, and because the text had no minus sign it reads as the
// maximum. "-9223372036854775808" reads as the minimum.
std::optional<int64_t> ScanInteger(std::string_view text, bool minusAllowed)
{
    text = SkipBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        if (negative && !minusAllowed)
            return std::nullopt;
        text.remove_prefix(1);
    }
    if (text.empty() || !Digit(text.front()))
        return std::nullopt;
    // Accumulated negatively: the 64-bit minimum has no positive counterpart.
    constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
    int64_t value = 0;
    bool saturated = false;
    for (; !text.empty() && Digit(text.front()); text.remove_prefix(1)) {
        const int digit = text.front() - '0';
        // This is true exactly when value * 10 - digit would fall below kMin; later digits keep
        // being consumed but leave the value unchanged.
        if (value < (kMin + digit) / 10)
            saturated = true;
        else
            value = value * 10 - digit;
    }
    if (saturated)
        return negative ? kMin : std::numeric_limits<int64_t>::max();
    if (negative)
        return value;
    return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

// The C locale, whatever setlocale() the program has made: a user's decimal comma must not
// change what a text means.
locale_t CLocale()
{
    // Created once, on the first call.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

CResult<int> DdxInteger(std::string_view text, int min, int max)
{
    // Only spaces and tabs are trimmed here, unlike the Scan functions.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    // from_chars takes a minus sign but not a plus sign; a typed "+5" is still an integer.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be consumed, so "12 s" is refused here although DdxScanInteger reads it
    // as 12. An overflowing int also ends up here, as "Enter an integer.".
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return CError("Enter an integer.");
    if (value < min || value > max)
        return CError("Enter a number between " + std::to_string(min) + " and " + std::to_string(max) + ".");
    return value;
}

std::optional<int64_t> DdxScanInteger(std::string_view text) { return ScanInteger(text, true); }

std::optional<int64_t> DdxScanUnsigned(std::string_view text) { return ScanInteger(text, false); }

std::optional<double> DdxScanNumber(std::string_view text)
{
    text = SkipBlanks(text);
    // The decimal number at the start, found here so strtod never sees its other forms.
    std::size_t n = 0;
    if (n < text.size() && (text[n] == '+' || text[n] == '-'))
        ++n;
    std::size_t digits = 0;
    for (; n < text.size() && Digit(text[n]); ++n)
        ++digits;
    // Digits on both sides of the point count together, so ".5" is a number but "." and "-" are
    // not.
    if (n < text.size() && text[n] == '.')
        for (++n; n < text.size() && Digit(text[n]); ++n)
            ++digits;
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only with digits after it: "2e" is 2 followed by a letter.
    if (n < text.size() && (text[n] == 'e' || text[n] == 'E')) {
        std::size_t e = n + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        if (e < text.size() && Digit(text[e])) {
            while (e < text.size() && Digit(text[e]))
                ++e;
            n = e;
        }
    }
    // Only the prefix found above is passed to strtod, so forms such as "0x10" stop at the letter
    // and read as 0, and "inf" never gets here.
    const std::string number(text.substr(0, n));
    return strtod_l(number.c_str(), nullptr, CLocale());
}

CResult<uint32_t> DdxUnsigned(std::string_view text)
{
    const std::optional<int64_t> value = DdxScanUnsigned(text);
    // A value that saturated at the 64-bit maximum is refused here too.
    if (!value || *value > int64_t{UINT32_MAX})
        return CError(kDdxEnterPositiveInteger);
    return static_cast<uint32_t>(*value);
}

CResult<double> DdxNumber(std::string_view text)
{
    const std::optional<double> value = DdxScanNumber(text);
    if (!value)
        return CError(kDdxEnterNumber);
    return *value;
}

std::string DdxFormatNumber(double value)
{
    char text[32];
    // General format with precision 6 matches "%.6g" and ignores the locale; 32 bytes is more than
    // the longest such text.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, result.ptr);
}

std::string DdxIntegerRangeText(int64_t min, int64_t max)
{
    return "Enter an integer between " + std::to_string(min) + " and " + std::to_string(max) + ".";
}

std::string DdxNumberRangeText(double min, double max)
{
    return "Enter a number between " + DdxFormatNumber(min) + " and " + DdxFormatNumber(max) + ".";
}
