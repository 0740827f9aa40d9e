/*
 * Tests the conversion between Windows-1252 bytes and UTF-8. All 256 bytes must come back
 * unchanged after a round trip, and each defined byte must decode as Python's codec does. Text
 * with no byte of its own, or malformed UTF-8, becomes a single replacement character, '?' unless
 * another is passed.
 */
#include "config/Cp1252.h"

#include "test/config/ConfigTestSupport.h"

namespace {

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, AgreesWithPythonsCodec)
{
    // Python leaves the five undefined bytes out; every other byte must decode alike.
    std::string defined;
    // Byte 0 is left out because RunPython appends the script's output as C strings, which stop at
    // a zero byte.
    for (int b = 1; b < 256; ++b)
        if (b != 0x81 && b != 0x8D && b != 0x8F && b != 0x90 && b != 0x9D)
            defined += static_cast<char>(b);
    CTestFolder folder;
    WriteBytes(folder / "in", defined);
    bool ok = false;
    const std::string peer = RunPython("import sys\n"
                                       "data = open(sys.argv[1], 'rb').read().decode('cp1252')\n"
                                       "sys.stdout.buffer.write(data.encode('utf-8'))\n",
                                       folder / "in", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(Cp1252ToUtf8(defined), peer);
}

TEST(Cp1252, UnmappableAndMalformedTextBecomesTheReplacement)
{
    EXPECT_EQ(Utf8ToCp1252("\xE2\x82\xAC" "5 caf\xC3\xA9"), "\x80" "5 caf\xE9");
    EXPECT_EQ(Utf8ToCp1252("snow \xE2\x98\x83"), "snow ?");       // U+2603 has no byte
    EXPECT_EQ(Utf8ToCp1252("a\xC3"), "a?");                      // cut short
    EXPECT_EQ(Utf8ToCp1252("\xC0\xAF"), "?");                    // overlong
    EXPECT_EQ(Utf8ToCp1252("\xED\xA0\x80", '_'), "_");           // a surrogate
    EXPECT_EQ(Utf8ToCp1252("\xF0\x9F\x98\x80!"), "?!");          // outside the BMP
}

} // namespace
