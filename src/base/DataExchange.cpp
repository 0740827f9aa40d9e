#include "base/DataExchange.h"

#include <charconv>
#include <string>

CResult<int> DdxInteger(std::string_view text, int min, int max)
{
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
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return CError("Enter an integer.");
    if (value < min || value > max)
        return CError("Enter a number between " + std::to_string(min) + " and " + std::to_string(max) + ".");
    return value;
}
