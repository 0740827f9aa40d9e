/*
 * Tests CGasTables, which combines built-in gas ranges with custom gases, units and ranges, each
 * custom table holding at most 16 entries. Built-in ranges take indices 0 to 113 and custom ranges
 * follow from 114; custom gases start at gas index 40 and custom units at unit index 3.
 * ChannelDefaults turns a range index into a full channel record, and GasRangeText and the sorted
 * lists render entries. Resolve and ResolveChannel map a head, names, range and format back to an
 * index, adding any missing custom entries, and DeleteCustom removes custom entries and renumbers
 * the rest. Each test builds its own table, so custom entries never carry over between tests.
 */
#include "config/GasTables.h"

#include "config/FixedText.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"
#include "test/config/ConfigTestSupport.h"

namespace {

// Builds a GAS_RANGE in field order head, gas, unit, format, range, so entries can be compared
// with what Entry() returns.
GAS_RANGE Custom(uint8_t head, uint8_t gas, uint8_t unit, uint8_t format, int32_t range)
{
    return {head, gas, unit, format, range};
}

TEST(GasTables, DefaultsOfRange47UseTheFallbackFormula)
{
    // Range 47 is the built-in RWGB methane range of 100000 in format 1. Its alarms come from the
    // fallback formula: 10, 20 and 50 percent of the range, and 2 percent for the dead band.
    const CHANNEL_SETTINGS s = CGasTables().ChannelDefaults(47);
    EXPECT_EQ(FixedText(s.s_sensorGasName), "Methane");
    EXPECT_EQ(FixedText(s.s_sensorUnitName), "% LEL");
    EXPECT_EQ(int32_t{s.s_sensorRange}, 100000);
    EXPECT_EQ(s.s_sensorHead, 2);
    EXPECT_EQ(s.s_sensorFormat, 1);
    EXPECT_EQ(s.s_alarm[0].s_setpoint, 10000);
    EXPECT_EQ(s.s_alarm[1].s_setpoint, 20000);
    EXPECT_EQ(s.s_alarm[2].s_setpoint, 50000);
    EXPECT_EQ(s.s_sensorDeadBand, 2000);
    // All three alarms get the same delays, trigger, type and strobe from the defaults.
    for (const ALARM_SETTINGS& a : s.s_alarm) {
        EXPECT_EQ(a.s_onDelay, 1);
        EXPECT_EQ(a.s_offDelay, 0);
        EXPECT_EQ(a.s_trigger, 0);
        EXPECT_EQ(a.s_type, 1);
        EXPECT_EQ(a.s_strobe, 1);
    }
    EXPECT_EQ(s.s_sensorNoiseFilter, 4);
    EXPECT_EQ(s.s_sensorZeroCorrection, 1);
    EXPECT_EQ(s.s_sensorZeroFollower, 1);
    EXPECT_EQ(s.s_channelStrobe, 1);
    EXPECT_EQ(s.s_channelState, 0);
    EXPECT_EQ(s.s_modbusAddress, 0);
    EXPECT_EQ(FixedText(s.s_location), "");
}

TEST(GasTables, DefaultsOfOxygenRange35ComeFromItsRow)
{
    // Oxygen range 35 takes its setpoints from its own row, not from the percentages. The second
    // alarm sits below the first, and only the first two have trigger 1.
    const CHANNEL_SETTINGS s = CGasTables().ChannelDefaults(35);
    EXPECT_EQ(s.s_alarm[0].s_setpoint, 19500);
    EXPECT_EQ(s.s_alarm[1].s_setpoint, 17000);
    EXPECT_EQ(s.s_alarm[2].s_setpoint, 23500);
    EXPECT_EQ(s.s_alarm[0].s_trigger, 1);
    EXPECT_EQ(s.s_alarm[1].s_trigger, 1);
    EXPECT_EQ(s.s_alarm[2].s_trigger, 0);
    EXPECT_EQ(s.s_sensorDeadBand, 500);
    EXPECT_EQ(s.s_sensorZeroCorrection, 0);
    EXPECT_EQ(s.s_sensorZeroFollower, 0);
    // As the channel dialog shows it, in format 2.
    EXPECT_EQ(RenderScaled(s.s_alarm[0].s_setpoint, s.s_sensorFormat), "19.5");
    // Format 2 reads raw values as thousandths shown to one decimal: 19500 is 19.5 and 500 is 0.5.
    EXPECT_EQ(RenderScaled(s.s_alarm[1].s_setpoint, s.s_sensorFormat), "17.0");
    EXPECT_EQ(RenderScaled(s.s_sensorDeadBand, s.s_sensorFormat), "0.5");
}

TEST(GasTables, DefaultsFollowTheGasAndHeadRules)
{
    CGasTables t;
    // A custom range of a custom gas: the formula, rounded half up and truncated.
    ASSERT_FALSE(t.AddCustomGas("Freon"));
    ASSERT_FALSE(t.AddCustomGasRange(Custom(0, 40, 1, 3, 12345)));
    CHANNEL_SETTINGS s = t.ChannelDefaults(114);
    EXPECT_EQ(FixedText(s.s_sensorGasName), "Freon");
    EXPECT_EQ(s.s_alarm[0].s_setpoint, 1235); // (123450 + 50) / 100
    // The other alarms and the dead band round the same way. 20 percent of 12345 is 2469. 50
    // percent is 6172.5, which rounds up to 6173. 2 percent is 246.9, which rounds to 247.
    EXPECT_EQ(s.s_alarm[1].s_setpoint, 2469);
    EXPECT_EQ(s.s_alarm[2].s_setpoint, 6173);
    EXPECT_EQ(s.s_sensorDeadBand, 247);
    // A custom PreAmp range still gets zero correction.
    EXPECT_EQ(s.s_sensorZeroCorrection, 1);

    // Carbon dioxide: no dead band, no zero correction or follower.
    s = t.ChannelDefaults(37);
    EXPECT_EQ(s.s_sensorDeadBand, 0);
    EXPECT_EQ(s.s_sensorZeroCorrection, 0);
    EXPECT_EQ(s.s_sensorZeroFollower, 0);
    EXPECT_EQ(s.s_alarm[0].s_setpoint, 500);

    // 4-20 mA and Modbus heads never correct or follow zero.
    for (int index : {15, 71, 90, 109}) {
        // Indices 15, 71, 90 and 109 are built-in ranges on those heads.
        s = t.ChannelDefaults(index);
        EXPECT_EQ(s.s_sensorZeroCorrection, 0) << index;
        EXPECT_EQ(s.s_sensorZeroFollower, 0) << index;
    }

    // Nothing chosen, or an index beyond the tables: the none entry.
    for (int index : {kNoGasRange, 115, 1000}) {
        // kNoGasRange, the first index past the built-ins when there are no custom ranges, and a
        // far larger index all give the none entry: head and format 255, range -1, no gas and zero
        // alarms.
        s = t.ChannelDefaults(index);
        EXPECT_EQ(s.s_sensorHead, 255);
        EXPECT_EQ(s.s_sensorFormat, 255);
        EXPECT_EQ(int32_t{s.s_sensorRange}, -1);
        EXPECT_EQ(FixedText(s.s_sensorGasName), "");
        EXPECT_EQ(s.s_alarm[2].s_setpoint, 0);
    }

    // A huge custom range does not wrap the dead band negative.
    ASSERT_FALSE(t.AddCustomGasRange(Custom(0, 40, 1, 0, 2000000000)));
    // The new range lands at 115. The expected 40000000 is exactly 2 percent of 2000000000.
    EXPECT_EQ(t.ChannelDefaults(115).s_sensorDeadBand, 40000000);
}

TEST(GasTables, GasRangeTexts)
{
    CGasTables t;
    // A range text is the head name, a colon, the gas name and the rendered range followed by its
    // unit.
    EXPECT_EQ(t.GasRangeText(0), "4-20: Ammonia 75.0ppm");
    EXPECT_EQ(t.GasRangeText(47), "RWGB: Methane 100% LEL");
    // With no range chosen, the head and gas are empty and N/A takes the place of the range.
    EXPECT_EQ(t.GasRangeText(kNoGasRange), ":  N/A");

    // The Add functions return no error on success and the refusal text otherwise, so ASSERT_FALSE
    // checks that they were accepted.
    ASSERT_FALSE(t.AddCustomGas("Trichloroethylene 20"));
    ASSERT_FALSE(t.AddCustomUnit("mg/m3x"));
    // The longest text the rendering allows fills the 43-byte text exactly.
    ASSERT_FALSE(t.AddCustomGasRange(Custom(0, 40, 3, 1, -2000000000)));
    // The text has 42 characters, which is 43 bytes with its terminator. The range of -2000000000
    // shows as -999999, so the rendered number is limited in width.
    EXPECT_EQ(t.GasRangeText(114), "PreAmp: Trichloroethylene 20 -999999mg/m3x");

    CHANNEL_SETTINGS s = t.ChannelDefaults(47);
    // ChannelGasText puts a space between the number and the unit, which GasRangeText does not.
    EXPECT_EQ(ChannelGasText(s), "RWGB: Methane 100 % LEL");
}

TEST(GasTables, LookupsIgnoreCaseResolveDoesNot)
{
    CGasTables t;
    // GasIndex and UnitIndex compare names without regard to case. An unknown name gives kNoName.
    EXPECT_EQ(t.GasIndex("methane"), 23);
    EXPECT_EQ(t.GasIndex("Mystery"), kNoName);
    EXPECT_EQ(t.UnitIndex("PPM"), 1);
    // FindGasRange matches a whole entry. Head 2 methane in format 2 matches no built-in range.
    EXPECT_EQ(t.FindGasRange(BuiltInGasRanges()[47]), 47);
    EXPECT_EQ(t.FindGasRange(Custom(2, 23, 0, 2, 100000)), kNoGasRange);

    // "methane" is not "Methane" for a channel's record: a new custom gas.
    const auto r = t.Resolve(2, "methane", "% LEL", 100000, 1);
    EXPECT_EQ(r.index, 114);
    EXPECT_EQ(t.GasName(40), "methane");
    EXPECT_EQ(t.Resolve(2, "Methane", "% LEL", 100000, 1).index, 47);
}

TEST(GasTables, ResolveAddsUnknownEntriesOnce)
{
    CGasTables t;
    // No built-in 4-20 range uses Acetone: a custom gas and a custom range.
    auto r = t.Resolve(3, "Acetone", "% LEL", 100000, 1);
    EXPECT_EQ(r.index, 114);
    EXPECT_TRUE(r.error.empty());
    EXPECT_EQ(t.GasName(40), "Acetone");
    EXPECT_EQ(t.Entry(114), Custom(3, 40, 0, 1, 100000));
    EXPECT_EQ(t.Resolve(3, "Acetone", "% LEL", 100000, 1).index, 114);
    EXPECT_EQ(t.Custom().gases.size(), 1u);
    EXPECT_EQ(t.Custom().ranges.size(), 1u);

    // A new unit, and a record read from a board.
    CHANNEL_SETTINGS s = t.ChannelDefaults(26);
    SetFixedText(s.s_sensorUnitName, "mg/m3");
    r = t.ResolveChannel(s);
    EXPECT_EQ(r.index, 115);
    EXPECT_EQ(t.UnitName(3), "mg/m3");
    EXPECT_EQ(t.Entry(115), Custom(0, 4, 3, 1, 300000));

    // A record with no gas (never configured, or nothing chosen) has no gas range.
    EXPECT_EQ(t.ResolveChannel(CHANNEL_SETTINGS{}).index, kNoGasRange);
    EXPECT_EQ(t.ResolveChannel(t.ChannelDefaults(kNoGasRange)).index, kNoGasRange);
    EXPECT_EQ(t.GasRangeCount(), 116);
}

TEST(GasTables, NoCustomTableEverHoldsMoreThan16)
{
    CGasTables t;
    // Sixteen distinct names and ranges fill the gas and range tables, at range indices 114 to
    // 129.
    for (int i = 0; i < kCustomTableSize; ++i)
        ASSERT_EQ(t.Resolve(0, "Gas" + std::to_string(i), "ppm", 1000 + i, 3).index, 114 + i);
    const CustomNames before = t.Custom();

    // A 17th gas is refused: the index is kNoGasRange and the error text names the gas limit.
    auto r = t.Resolve(0, "Gas16", "ppm", 5000, 3);
    EXPECT_EQ(r.index, kNoGasRange);
    EXPECT_EQ(r.error, "No more than 16 custom gases can be kept.");
    // Gas0 already exists, but the unit u17 and its range are new. The range table's limit is
    // reported, and the unit is not added either, so a refused Resolve leaves all three tables
    // unchanged.
    r = t.Resolve(0, "Gas0", "u17", 5000, 3);
    EXPECT_EQ(r.error, "No more than 16 custom gas ranges can be kept.");
    EXPECT_EQ(t.Custom().units.size(), 0u) << "nothing is added when the range cannot be";
    EXPECT_EQ(t.Resolve(0, "Gas3", "ppm", 1003, 3).index, 117) << "known entries still resolve";

    // Direct adds meet the same limits. The unit table is separate, so it still takes 16 units.
    EXPECT_EQ(t.AddCustomGas("More"), "No more than 16 custom gases can be kept.");
    EXPECT_EQ(t.AddCustomGasRange(Custom(0, 1, 1, 1, 1)), "No more than 16 custom gas ranges can be kept.");
    for (int i = 0; i < kCustomTableSize; ++i)
        ASSERT_FALSE(t.AddCustomUnit("u" + std::to_string(i)));
    EXPECT_EQ(t.AddCustomUnit("u16"), "No more than 16 custom units can be kept.");
    EXPECT_EQ(t.Custom().gases.size(), before.gases.size());
    EXPECT_EQ(t.Custom().ranges.size(), before.ranges.size());

    // ReplaceCustom is refused with 17 gases, and the current 16 stay.
    CustomNames tooMany;
    tooMany.gases.resize(17);
    EXPECT_FALSE(t.ReplaceCustom(tooMany));
    EXPECT_EQ(t.Custom().gases.size(), 16u);
}

TEST(GasTables, NamesSortAsTheComboBoxesDo)
{
    // CompareNames ignores case and sorts a prefix first. It treats bytes from 128 as negative and
    // compares letters as upper case, so '_' (95) sorts after 'Z' (90).
    EXPECT_LT(CompareNames("apple", "BANANA"), 0);
    EXPECT_EQ(CompareNames("Methane", "METHANE"), 0);
    EXPECT_LT(CompareNames("Meth", "Methane"), 0);
    EXPECT_LT(CompareNames("\xC9thane", "Acetone"), 0); // bytes from 128 are negative
    EXPECT_GT(CompareNames("a_b", "aZb"), 0);            // '_' above 'Z'
    EXPECT_LT(CompareNames("4-20", "M2A"), 0);

    CGasTables t;
    ASSERT_FALSE(t.AddCustomUnit("mg/m3"));
    // UnitList merges built-in and custom units in name order. Each item keeps its unit index and
    // a flag saying whether it is custom.
    const auto units = t.UnitList();
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units[0].text, "% LEL");
    EXPECT_EQ(units[1].text, "% VOL");
    EXPECT_EQ(units[2].text, "mg/m3");
    EXPECT_TRUE(units[2].custom);
    EXPECT_EQ(units[2].index, 3);
    EXPECT_EQ(units[3].text, "ppm");

    // With no custom ranges, the list holds the 114 built-ins, each no greater than the next by
    // CompareNames. The 4-20 texts come first because digits sort before letters.
    const auto ranges = t.GasRangeList();
    ASSERT_EQ(ranges.size(), 114u);
    for (std::size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(CompareNames(ranges[i - 1].text, ranges[i].text), 0);
    EXPECT_EQ(ranges.front().text, "4-20: Ammonia 75.0ppm");
}

TEST(GasTables, GasListOfAHead)
{
    CGasTables t;
    // Both custom gases are listed even though no range uses them. Carbon Monoxide appears through
    // the custom range on head 1, and Oxygen through the built-ins.
    ASSERT_FALSE(t.AddCustomGas("Xenon"));
    ASSERT_FALSE(t.AddCustomGas("Argon"));
    ASSERT_FALSE(t.AddCustomGasRange(Custom(1, 4, 1, 1, 300000))); // Oxygen head, Carbon Monoxide

    const auto list = t.GasListForHead(1);
    std::vector<std::string> names;
    for (const auto& item : list)
        names.push_back(item.text);
    EXPECT_EQ(names, (std::vector<std::string>{"Argon", "Carbon Monoxide", "Oxygen", "Xenon"}));
    // Items keep their gas indices: Argon, added second, is 41.
    EXPECT_FALSE(list[1].custom);
    EXPECT_EQ(list[1].index, 4);
    EXPECT_TRUE(list[0].custom);
    EXPECT_EQ(list[0].index, 41);
}

TEST(GasTables, DeleteRemovesInOneGoAndMovesTheRestDown)
{
    CGasTables t;
    for (const char* g : {"A", "B", "C"})
        ASSERT_FALSE(t.AddCustomGas(g));
    for (const char* u : {"u", "v"})
        ASSERT_FALSE(t.AddCustomUnit(u));
    // Ranges of gas C (42) in unit v (4), and one of a built-in gas.
    for (int i = 0; i < 4; ++i)
        ASSERT_FALSE(t.AddCustomGasRange(Custom(0, i == 3 ? 1 : 42, 4, 1, 1000 * (i + 1))));

    // The arguments are positions in the custom range, gas and unit tables. Ranges 0 and 2, gas B
    // and unit u are removed. The duplicate 2 and the 9, which is beyond the four ranges, do not
    // make the call fail.
    EXPECT_FALSE(t.DeleteCustom({0, 2, 2, 9}, {1}, {0}));
    // C moves from 42 down to 41, and v from 4 down to 3. The remaining ranges keep their order.
    EXPECT_EQ(t.GasName(40), "A");
    EXPECT_EQ(t.GasName(41), "C");
    EXPECT_EQ(t.GasName(42), "") << "a gone entry has no name";
    ASSERT_EQ(t.Custom().ranges.size(), 2u);
    EXPECT_EQ(t.Entry(114).m_range, 2000);
    EXPECT_EQ(t.Entry(115).m_range, 4000);
    // The ranges follow their gas and unit to their new places.
    EXPECT_EQ(t.Entry(114).m_gasIndex, 41);
    EXPECT_EQ(t.Entry(114).m_unitIndex, 3);
    EXPECT_EQ(t.Entry(115).m_gasIndex, 1) << "a built-in gas stays";
    // Format 1 shows 2000 as 2 and 4000 as 4.
    EXPECT_EQ(t.GasRangeText(114), "PreAmp: C 2v");
    EXPECT_EQ(t.GasRangeText(115), "PreAmp: Ammonia 4v");
}

TEST(GasTables, DeleteRefusesAGasOrUnitARemainingRangeUses)
{
    CGasTables t;
    ASSERT_FALSE(t.AddCustomGas("Xenon"));
    ASSERT_FALSE(t.AddCustomUnit("mg/m3"));
    // The Xenon range uses custom gas 40, and the methane range uses custom unit 3.
    ASSERT_FALSE(t.AddCustomGasRange(Custom(0, 40, 1, 1, 5000)));
    ASSERT_FALSE(t.AddCustomGasRange(Custom(0, 23, 3, 1, 7000)));
    const CustomNames before = t.Custom();
    auto same = [&] {
        return t.Custom().ranges.size() == before.ranges.size() && t.Custom().gases == before.gases &&
               t.Custom().units == before.units;
    };

    // A gas still used by a range that stays is refused with that range's text, and nothing at all
    // is removed.
    EXPECT_EQ(t.DeleteCustom({}, {0}, {}),
              "The custom gas Xenon is used by the custom gas range PreAmp: Xenon 5ppm; delete that range with it.");
    EXPECT_TRUE(same()) << "nothing is removed";
    EXPECT_EQ(t.DeleteCustom({0}, {}, {0}),
              "The custom unit mg/m3 is used by the custom gas range PreAmp: Methane 7mg/m3; delete that range with it.");
    EXPECT_TRUE(same());

    // With the ranges that use them, they go.
    EXPECT_FALSE(t.DeleteCustom({0, 1}, {0}, {0}));
    EXPECT_TRUE(t.Custom().ranges.empty());
    EXPECT_TRUE(t.Custom().gases.empty());
    EXPECT_TRUE(t.Custom().units.empty());
}

} // namespace
