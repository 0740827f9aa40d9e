#pragma once
// The data exchange of a dialog's edit boxes: how their texts are read as numbers, how numbers
// are shown in them, and the standard texts of a refused entry. Always the C locale,
// whatever the user's locale says.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

// The value of `text` when it is a whole integer (blanks around it allowed) within [min, max];
// otherwise the error "Enter an integer." or "Enter a number between MIN and MAX.".
CResult<int> DdxInteger(std::string_view text, int min, int max);

// The number an edit box's text starts with, read as the C library reads it ("%d", "%u",
// "%lf"): blanks first are skipped, the number is taken and whatever follows it is ignored
// ("12 s" is 12). nullopt when the text does not start with a number.
//
// An integer: an optional sign and decimal digits. One beyond the 64-bit range reads as the
// nearest 64-bit value, so a range check still refuses it instead of seeing wrapped bits.
std::optional<int64_t> DdxScanInteger(std::string_view text);
// An integer of an unsigned field: as DdxScanInteger, but a minus sign is no positive integer.
std::optional<int64_t> DdxScanUnsigned(std::string_view text);
// A decimal number: optional sign, digits with an optional point, an optional exponent.
// Hexadecimal forms, "inf" and "nan" are not numbers here; a number too large for a double
// reads as an infinity of its sign.
std::optional<double> DdxScanNumber(std::string_view text);

// An unsigned 32-bit edit box, read as DdxScanUnsigned reads it; "Enter a positive integer."
// when the text does not start with one or it does not fit in 32 bits.
CResult<uint32_t> DdxUnsigned(std::string_view text);
// A decimal number edit box, read as DdxScanNumber reads it; "Enter a number." when the text
// does not start with one.
CResult<double> DdxNumber(std::string_view text);

// "%.*g" with 6 significant digits: 3.3, 32.767, 1e+06.
std::string DdxFormatNumber(double value);

inline constexpr const char* kDdxEnterInteger = "Enter an integer.";
inline constexpr const char* kDdxEnterPositiveInteger = "Enter a positive integer.";
inline constexpr const char* kDdxEnterNumber = "Enter a number.";
// "Enter an integer between 1 and 12."
std::string DdxIntegerRangeText(int64_t min, int64_t max);
// "Enter a number between 1 and 32.767.", the limits as DdxFormatNumber shows them.
std::string DdxNumberRangeText(double min, double max);
