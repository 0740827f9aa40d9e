// The CLI's JSON strings: always valid, always ASCII, whatever bytes a board, a file or a device
// name brings.
#include <gtest/gtest.h>

#include "base/JsonString.h"

namespace {

// One row holds the test's name suffix, the raw input bytes and the exact JSON literal, quotes
// included.
struct JsonCase {
    const char* name;
    std::string input;
    const char* expected;
};

// The parameterised fixture runs WritesTheQuotedEscapedText once for each JsonCase row.
class JsonStringCases : public testing::TestWithParam<JsonCase> {};

TEST_P(JsonStringCases, WritesTheQuotedEscapedText)
{
    EXPECT_EQ(JsonString(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JsonStringCases,
    testing::Values(JsonCase{"plain", "Sensor 3A", R"("Sensor 3A")"},
                    JsonCase{"quote_and_backslash", "a\"b\\c", R"("a\"b\\c")"},
                    JsonCase{"named_controls", "1\n2\r3\t", R"("1\n2\r3\t")"},
                    JsonCase{"other_controls_and_delete", std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
                    JsonCase{"embedded_nul", std::string("a\0b", 3), R"("a\u0000b")"},
                    JsonCase{"two_byte_utf8", "-1.2 \xc2\xb0""C", R"("-1.2 \u00b0C")"},
                    JsonCase{"three_byte_utf8", "\xe2\x82\xac", R"("\u20ac")"},
                    JsonCase{"astral_plane_as_surrogate_pair", "\xf0\x9f\x94\xa5", R"("\ud83d\udd25")"},
                    JsonCase{"stray_continuation_byte", "a\x80z", R"("a\ufffdz")"},
                    JsonCase{"truncated_sequence_at_end", "a\xe2\x82", R"("a\ufffd\ufffd")"},
                    JsonCase{"latin1_byte_is_not_utf8", "caf\xe9", R"("caf\ufffd")"},
                    JsonCase{"encoded_surrogate_refused", "\xed\xa0\x80", R"("\ufffd")"}),
    [](const testing::TestParamInfo<JsonCase>& row) { return std::string(row.param.name); });

} // namespace
