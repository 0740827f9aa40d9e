/*
 * Tests the rules behind the custom gas dialogs. These are the name checks for new gases and
 * units, the parsing of range text into thousandths and the format preselected from it, and
 * CheckAddGasRange's fixed order of checks. That function asks through a callback before creating
 * a missing name. Each test builds its own CGasTables, so additions never leak between tests.
 */
#include "config/CustomGasRules.h"

#include "test/config/ConfigTestSupport.h"

namespace {

TEST(CustomGasRules, AddCustomGasAndUnit)
{
    CGasTables t;
    // Names match regardless of case, so "methane" finds the built-in gas and, once added, "XENON"
    // finds "Xenon".
    EXPECT_EQ(CheckNewCustomGas(t, ""), "Please enter a gas name.");
    EXPECT_EQ(CheckNewCustomGas(t, "methane"), "Gas Name already exists.");
    EXPECT_FALSE(CheckNewCustomGas(t, "Xenon"));
    // AddCustomGas returns a problem only when it fails, so ASSERT_FALSE means the name was added.
    ASSERT_FALSE(t.AddCustomGas("Xenon"));
    EXPECT_EQ(CheckNewCustomGas(t, "XENON"), "Gas Name already exists.");

    EXPECT_EQ(CheckNewCustomUnit(t, ""), "Please enter a unit name.");
    EXPECT_EQ(CheckNewCustomUnit(t, "Ppm"), "Unit Name already exists.");
    EXPECT_FALSE(CheckNewCustomUnit(t, "mg/m3"));

    // Together with Xenon this fills all kCustomTableSize places, so the next name is refused for
    // lack of room, not for its spelling.
    for (int i = 1; i < kCustomTableSize; ++i)
        ASSERT_FALSE(t.AddCustomGas("G" + std::to_string(i)));
    EXPECT_EQ(CheckNewCustomGas(t, "Neon"), "No more than 16 custom gases can be kept.");
}

TEST(CustomGasRules, RangeTextPreselectsTheFormat)
{
    const struct {
        const char* text;
        std::optional<int32_t> range;
        int format;    // any head but VOC
        int vocFormat; // VOC head
    } rows[] = {
        {"12", 12000, 2, 2},
        {"0.5", 500, 4, 4},
        {"5", 5000, 3, 3},
        {"100", 100000, 1, 1},
        {"5000", 5000000, 0, 1},
        {"1.2345", std::nullopt, -1, -1},
        {"abc", std::nullopt, -1, -1},
    };
    for (const auto& row : rows) {
        const auto range = ParseGasRangeText(row.text);
        EXPECT_EQ(range, row.range) << row.text;
        if (range) {
            EXPECT_EQ(PreselectedFormat(*range, kHead420), row.format) << row.text;
            EXPECT_EQ(PreselectedFormat(*range, kHeadVoc), row.vocFormat) << row.text;
        }
    }
    // Only the first 29 characters count.
    EXPECT_EQ(ParseGasRangeText(std::string(28, '0') + "1x"), 1000);
}

TEST(CustomGasRules, AddGasRangeChecksInOrder)
{
    CGasTables t;
    std::vector<std::string> asked;
    bool answer = false;
    // The callback records every question and answers with whatever answer holds at the time.
    auto ask = [&](const std::string& q) {
        asked.push_back(q);
        return answer;
    };
    GasRangeChoice c;
    // The checks run in the order head, gas, unit, range, format, and each call stops at the first
    // missing choice.
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please select an input.");
    c.head = kHead420;
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please select a sensor gas.");

    // An unknown gas: No stops without a message and adds nothing.
    c.gasText = "Krypton";
    auto r = CheckAddGasRange(t, c, ask);
    EXPECT_FALSE(r.entry);
    EXPECT_EQ(r.message, "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Gas name Krypton doesn't exist. Create Krypton as a custom gas name?");
    EXPECT_EQ(t.Custom().gases.size(), 0u);

    // Yes creates it at once; it stays although a later check fails.
    answer = true;
    // The gas is created as soon as Yes is given, at position 40 here. It stays in the table even
    // though this call then fails on the unit.
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please select a sensor unit.");
    EXPECT_EQ(t.GasIndex("Krypton"), 40);
    c.unitText = "mg/m3";
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please enter a sensor range.");
    EXPECT_EQ(asked.back(), "Unit name mg/m3 doesn't exist. Create mg/m3 as a custom unit name?");
    EXPECT_EQ(t.UnitIndex("mg/m3"), 3);
    // "1.2345" parses to no range, so it gets the same message as an empty range.
    c.range = ParseGasRangeText("1.2345");
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please enter a sensor range.");
    c.range = ParseGasRangeText("50");
    EXPECT_EQ(CheckAddGasRange(t, c, ask).message, "Please select a sensor format.");
    c.format = PreselectedFormat(*c.range, c.head);
    // Both names now exist, so a complete choice must go through without any question.
    asked.clear();
    r = CheckAddGasRange(t, c, ask);
    ASSERT_TRUE(r.entry);
    EXPECT_TRUE(asked.empty()) << "known names are not asked about again";
    // The entry takes gas 40 and unit 3 from the names created above. The range 50000 comes from
    // "50", and format 2 was preselected for that range.
    EXPECT_EQ(*r.entry, (GAS_RANGE{3, 40, 3, 2, 50000}));
}

TEST(CustomGasRules, AddGasRangeRefusesADuplicate)
{
    CGasTables t;
    auto never = [](const std::string&) { return false; };
    GasRangeChoice c{kHead420, "Ammonia", "ppm", 75000, 2};
    // An entry matching a built-in in head, gas, unit, range and format is refused. Changing only
    // the format to 3 makes it new.
    EXPECT_EQ(CheckAddGasRange(t, c, never).message, "Gas dectector is already defined.");
    c.format = 3;
    const auto r = CheckAddGasRange(t, c, never);
    ASSERT_TRUE(r.entry);
    ASSERT_FALSE(t.AddCustomGasRange(*r.entry));
    EXPECT_EQ(t.GasRangeText(114), "4-20: Ammonia 75.00ppm");

    // A full range table is refused before any question or new name.
    for (int i = 1; i < kCustomTableSize; ++i)
        ASSERT_FALSE(t.AddCustomGasRange(GAS_RANGE{0, 1, 1, 1, i}));
    bool asked = false;
    GasRangeChoice d{kHead420, "Neon", "ppm", 1000, 1};
    // The full table is reported first, so Neon is neither asked about nor created.
    EXPECT_EQ(CheckAddGasRange(t, d, [&](const std::string&) { return asked = true; }).message,
              "No more than 16 custom gas ranges can be kept.");
    EXPECT_FALSE(asked);
    EXPECT_EQ(t.Custom().gases.size(), 0u);
}

TEST(CustomGasRules, AddGasRangeFindsFullLengthNames)
{
    // A gas of 20 characters and a unit of 6 are found, not created again.
    CGasTables t;
    const std::string gas = "Trichloroethylene 20", unit = "mg/m3x";
    ASSERT_EQ(gas.size(), 20u);
    ASSERT_FALSE(t.AddCustomGas(gas));
    ASSERT_FALSE(t.AddCustomUnit(unit));
    bool asked = false;
    const auto r = CheckAddGasRange(t, {0, gas, unit, 5000, 1}, [&](const std::string&) { return asked = true; });
    EXPECT_FALSE(asked);
    ASSERT_TRUE(r.entry);
    // The unit found is 3, the same place the first custom unit took in the earlier test.
    EXPECT_EQ(*r.entry, (GAS_RANGE{0, 40, 3, 1, 5000}));
    EXPECT_EQ(t.Custom().gases.size(), 1u);
    EXPECT_EQ(t.Custom().units.size(), 1u);

    // A new 20-character gas is created whole.
    const std::string other = "Trichloroethylene 21";
    // Answering Yes creates the new 20-character name without cutting it short, as GasName shows.
    const auto s = CheckAddGasRange(t, {0, other, unit, 5000, 1}, [](const std::string&) { return true; });
    ASSERT_TRUE(s.entry);
    EXPECT_EQ(t.GasName(s.entry->m_gasIndex), other);
}

// Each list is ordered by its text while keeping each entry's table position. Argon was added
// second, so it is listed first with index 1, and the PreAmp range precedes the T3A one although
// it was added later.
TEST(CustomGasRules, TheCustomDialogListsHoldTablePositions)
{
    CGasTables t;
    ASSERT_FALSE(t.AddCustomGas("Zinc"));
    ASSERT_FALSE(t.AddCustomGas("Argon"));
    ASSERT_FALSE(t.AddCustomUnit("mg"));
    ASSERT_FALSE(t.AddCustomGasRange(GAS_RANGE{5, 40, 3, 1, 5000}));
    ASSERT_FALSE(t.AddCustomGasRange(GAS_RANGE{0, 41, 1, 1, 5000}));
    const CustomGasLists lists = CustomGasListsOf(t);
    ASSERT_EQ(lists.gases.size(), 2u);
    EXPECT_EQ(lists.gases[0].text, "Argon");
    EXPECT_EQ(lists.gases[0].index, 1);
    ASSERT_EQ(lists.units.size(), 1u);
    EXPECT_EQ(lists.units[0].index, 0);
    ASSERT_EQ(lists.gasRanges.size(), 2u);
    EXPECT_EQ(lists.gasRanges[0].text, "PreAmp: Argon 5ppm");
    EXPECT_EQ(lists.gasRanges[0].index, 1);
    EXPECT_EQ(lists.gasRanges[1].text, "T3A: Zinc 5mg");
}

} // namespace
