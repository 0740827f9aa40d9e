/*
 * Converts channel values, held as s32 thousandths of the unit, to and from display text, and
 * converts volts and filter lengths between their shown and stored forms. RenderScaled looks up
 * the format's limits through ScaledFormatAt, clamps to them and prints by the format's number of
 * decimals. ParseScaled reads any of the five formats by one rule, with up to three decimals,
 * independent of the format. The volt and filter-length helpers stand alone.
 */
#include "protocol/ScaledValue.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {
// Indexed by format number 0..4 and kept in step with kPatterns in RenderScaled; limits are
// thousandths, so the highest "xx.x" value 99999900 shows as 99999.9.
constexpr std::array<ScaledFormat, kScaledFormatCount> kFormats{{
    {"xxx0", -999990000, 999990000},
    {"xxx", -999999000, 999999000},
    {"xx.x", -9999900, 99999900},
    {"x.xx", -999990, 9999990},
    {"0.xxx", -99999, 999999},
}};
} // namespace

const ScaledFormat* ScaledFormatAt(int format)
{
    return format >= 0 && format < kScaledFormatCount ? &kFormats[format] : nullptr;
}

std::string RenderScaled(int32_t value, int format)
{
    const ScaledFormat* f = ScaledFormatAt(format);
    // INT32_MIN is the no-value marker, checked before the clamp would turn it into the format's
    // lowest value.
    if (!f || value == INT32_MIN)
        return "N/A";
    // Out-of-range values show as the format's limit, e.g. 2000000 in "0.xxx" becomes 999999 and
    // shows "999.999".
    const int32_t v = std::clamp(value, f->lowest, f->highest);
    char text[32];
    // Format 0 shows tens of units: 1234567 gives q = 123 and r = 4567, which does not round up,
    // so the text is "1230".
    if (format == 0) {
        // Rounds half up on the remainder's signed value, so negative values round toward
        // zero (-16000 gives -10): the board shows them the same way.
        int32_t q = v / 10000;
        const int32_t r = v - q * 10000;
        if (r >= 5000)
            ++q;
        std::snprintf(text, sizeof text, "%d", q * 10);
    } else {
        // Entry 0 is never used, as format 0 takes the integer branch above; formats 1..4 print
        // 0..3 decimals.
        static constexpr const char* kPatterns[] = {nullptr, "%0.0f", "%0.1f", "%0.2f", "%0.3f"};
        const float shown = static_cast<float>(v) / 1000.0f;
        std::snprintf(text, sizeof text, kPatterns[format], static_cast<double>(shown));
    }
    std::string s(text);
    // Drops the sign of a value that prints as zero: -4 in "xxx" prints "-0" and is shown as "0".
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("0.", 1) == std::string::npos)
        s.erase(0, 1);
    return s;
}

std::optional<int32_t> ParseScaled(std::string_view text)
{
    // Empty text is refused.
    if (text.empty())
        return std::nullopt;
    bool negative = false, point = false;
    int decimals = 0;
    int64_t n = 0;
    for (char c : text) {
        if (c == '-') {
            // A second '-' or a second '.' refuses the text.
            if (negative)
                return std::nullopt;
            negative = true;
        } else if (c == '.') {
            if (point)
                return std::nullopt;
            point = true;
        } else if (c >= '0' && c <= '9') {
            // At most three decimals, as the field holds thousandths.
            if (point && ++decimals > 3)
                return std::nullopt;
            n = n * 10 + (c - '0');
            if (n > INT64_C(1) << 40) // far beyond any s32 after scaling; stops 64-bit overflow
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    // Scales by the decimals typed: "12.5" gives n = 125 and one decimal, so 125 * 100 = 12500.
    static constexpr int64_t kScale[] = {1000, 100, 10, 1};
    int64_t v = n * kScale[decimals];
    if (negative)
        v = -v;
    // The sign is applied before the range check, so -2147483.648 parses to INT32_MIN while
    // 2147483.648 is refused.
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<int32_t>(v);
}

float MillivoltsToVolts(int32_t millivolts) { return static_cast<float>(millivolts) / 1000.0f; }

int32_t VoltsToMillivolts(float volts)
{
    // 2147483520 is the largest float below 2^31; clamping keeps the conversion to int32_t within
    // range.
    const float mv = std::clamp(volts * 1000.0f, -2147483648.0f, 2147483520.0f);
    return static_cast<int32_t>(mv); // truncates toward zero
}

// A stored 0 stands for 256, the one length a byte cannot hold.
int FilterLengthShown(uint8_t recordValue) { return recordValue == 0 ? 256 : recordValue; }
uint8_t FilterLengthStored(int shown) { return shown == 256 ? 0 : static_cast<uint8_t>(shown); }
