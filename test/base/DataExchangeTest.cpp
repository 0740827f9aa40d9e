// Reading and showing the numbers of a dialog's edit boxes: the leading number of a text as the
// C library reads it (glibc's strtoll and strtod in the C locale are the peer), never the
// user's locale, and the standard texts of a refused entry.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <unistd.h>

#include "base/DataExchange.h"

namespace {

// A decimal comma in the program's LC_NUMERIC for one test, as a German user's desktop gives the
// program: the machine's de_DE locale, or one made with glibc's localedef that holds nothing
// but the comma.
class CommaLocale {
public:
    CommaLocale() : m_old(std::setlocale(LC_NUMERIC, nullptr))
    {
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
            return;
        char folder[] = "/tmp/olvane-locale-XXXXXX";
        if (!::mkdtemp(folder))
            return;
        m_folder = folder;
        const std::string source = m_folder + "/comma.def";
        std::ofstream(source) << "LC_NUMERIC\ndecimal_point \"<U002C>\"\nthousands_sep \"<U002E>\"\ngrouping 3;3\n"
                                 "END LC_NUMERIC\n";
        const std::string command =
            "localedef -c -i " + source + " -f UTF-8 " + m_folder + "/xx_COMMA.UTF-8 >/dev/null 2>&1";
        std::system(command.c_str());
        ::setenv("LOCPATH", m_folder.c_str(), 1);
        std::setlocale(LC_NUMERIC, "xx_COMMA.UTF-8");
    }
    ~CommaLocale()
    {
        std::setlocale(LC_NUMERIC, m_old.c_str());
        if (!m_folder.empty()) {
            ::unsetenv("LOCPATH");
            std::filesystem::remove_all(m_folder);
        }
    }
    // The comma is in effect.
    bool Ok() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "%.1f", 1.5);
        return std::string(text) == "1,5";
    }

private:
    std::string m_old;
    std::string m_folder;
};

// What glibc reads from the start of `text`: nullopt when it reads nothing.
std::optional<long long> GlibcInteger(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? std::nullopt : std::optional<long long>(v);
}

std::optional<double> GlibcNumber(const std::string& text)
{
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    return end == text.c_str() ? std::nullopt : std::optional<double>(v);
}

TEST(DataExchange, ALeadingIntegerIsReadAsTheCLibraryReadsIt)
{
    const char* texts[] = {"12",     "  12",   "\t-7 s",  "+5",      "12abc",  "0012",  "-0",
                           "3.9",    "1e3",    "abc",     "",        " ",      "-",     "+-1",
                           "- 1",    "2147483648", "-2147483649", "9223372036854775807",
                           "99999999999999999999", "-99999999999999999999", "\n\v\f\r 42"};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        EXPECT_EQ(DdxScanInteger(text), GlibcInteger(text));
    }
}

TEST(DataExchange, AnUnsignedFieldTakesNoMinusSign)
{
    EXPECT_EQ(DdxScanUnsigned(" 4294967295 V"), 4294967295LL);
    EXPECT_EQ(DdxScanUnsigned("+7"), 7);
    // scanf's %u would take -1 as 4294967295; that is no positive integer.
    EXPECT_EQ(DdxScanUnsigned("-1"), std::nullopt);
    EXPECT_EQ(DdxScanUnsigned("x"), std::nullopt);
}

TEST(DataExchange, ALeadingDecimalNumberIsReadAsTheCLibraryReadsIt)
{
    const char* texts[] = {"3.3",  "3.3337", " -0.25", "+1.5V", ".5",    "5.",   "1e3",   "1E-2x", "2e",
                           "2e+",  "1.2.3",  "12,5",   "-",     ".",     "",     "abc",   "00.10", "1e309",
                           "-1e309", "32.767"};
    for (const char* text : texts) {
        SCOPED_TRACE(std::string("'") + text + "'");
        EXPECT_EQ(DdxScanNumber(text), GlibcNumber(text));
    }
    // glibc reads these as numbers too; an edit box of ours does not.
    for (const char* text : {"0x10", "inf", "-infinity", "nan", "NAN(1)"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(DdxScanNumber(text), GlibcNumber(text));
    }
    EXPECT_EQ(DdxScanNumber("0x10"), 0.0) << "the 0 before the x";
    EXPECT_EQ(DdxScanNumber("inf"), std::nullopt);
}

TEST(DataExchange, TheUsersLocaleChangesNothing)
{
    CommaLocale comma;
    if (!comma.Ok())
        GTEST_SKIP() << "neither a de_DE locale nor localedef on this machine";
    EXPECT_EQ(std::strtod("3.5", nullptr), 3.0) << "the C library itself now stops at the point";
    EXPECT_EQ(DdxScanNumber("3.3"), 3.3);
    EXPECT_EQ(DdxScanNumber("3,3"), 3.0);
    EXPECT_EQ(DdxFormatNumber(3.3), "3.3");
    EXPECT_EQ(DdxNumberRangeText(1, 32.767), "Enter a number between 1 and 32.767.");
}

TEST(DataExchange, NumbersAreShownWithSixSignificantDigits)
{
    const struct {
        double value;
        const char* text;
    } rows[] = {{3.3, "3.3"},       {3.333, "3.333"},      {32.767, "32.767"}, {1.0 / 3, "0.333333"},
                {1e6, "1e+06"},     {123456.7, "123457"},  {-12.5, "-12.5"},   {0, "0"},
                {0.0625f, "0.0625"}, {0.0469f, "0.0469"}};
    for (const auto& row : rows) {
        char printed[32];
        std::snprintf(printed, sizeof printed, "%.*g", 6, row.value);
        EXPECT_EQ(DdxFormatNumber(row.value), printed);
        EXPECT_EQ(DdxFormatNumber(row.value), row.text);
    }
}

TEST(DataExchange, UnsignedAndNumberEditsReadOrRefuseWithTheirText)
{
    const std::pair<const char*, std::optional<uint32_t>> unsignedRows[] = {
        {"1000", 1000u}, {" 7 blocks", 7u}, {"4294967295", 4294967295u},
        // beyond 32 bits, negative or no number: refused, never wrapped
        {"4294967296", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt}, {"x5", std::nullopt}};
    for (auto [text, value] : unsignedRows) {
        const CResult<uint32_t> read = DdxUnsigned(text);
        if (value) {
            ASSERT_TRUE(read) << text;
            EXPECT_EQ(*read, *value) << text;
        } else {
            ASSERT_FALSE(read) << text;
            EXPECT_EQ(read.Error().Message(), kDdxEnterPositiveInteger) << text;
        }
    }
    EXPECT_EQ(*DdxNumber("1.5"), 1.5);
    EXPECT_EQ(*DdxNumber(" 100 days"), 100.0);
    EXPECT_EQ(DdxNumber("days").Error().Message(), kDdxEnterNumber);
}

TEST(DataExchange, RefusalsUseTheClassLibrarysTexts)
{
    EXPECT_STREQ(kDdxEnterInteger, "Enter an integer.");
    EXPECT_STREQ(kDdxEnterPositiveInteger, "Enter a positive integer.");
    EXPECT_STREQ(kDdxEnterNumber, "Enter a number.");
    EXPECT_EQ(DdxIntegerRangeText(1, 12), "Enter an integer between 1 and 12.");
    EXPECT_EQ(DdxIntegerRangeText(-2147483648LL, 2147483647), "Enter an integer between -2147483648 and 2147483647.");
    EXPECT_EQ(DdxNumberRangeText(1, 4), "Enter a number between 1 and 4.");
    EXPECT_EQ(DdxNumberRangeText(-32.768, 32.767), "Enter a number between -32.768 and 32.767.");
}

} // namespace
