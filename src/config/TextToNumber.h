#pragma once
// What the configuration dialogs read out of their edit boxes, in the C locale whatever the
// user's locale says. Each reader keeps the rule of the field it serves.
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/Error.h"

// A whole decimal integer with an optional sign, blanks around it allowed, nothing else; the
// check of an integer edit: "Enter an integer." or "Enter an integer between MIN and MAX.".
CResult<int64_t> IntegerFieldValue(std::string_view text, int64_t min, int64_t max);

// What "%d" takes from the start of a text: blanks, an optional sign and at least one digit;
// whatever follows is not looked at. nullopt when there is no digit, or the number does not
// fit 32 bits.
std::optional<int64_t> LeadingInteger(std::string_view text);

// A count typed as digits, read up to the first point ("30.5" is 30, ".5" is 0); an empty
// text, any other character before the point, or more than nine digits is nullopt.
std::optional<int64_t> DigitsBeforePoint(std::string_view text);
