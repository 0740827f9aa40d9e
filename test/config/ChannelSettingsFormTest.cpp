/*
 * Exercises the channel settings form from both ends: a form is made either from a gas range's
 * defaults or from the merged records of the selected channels. BuildChannelSettings checks its
 * texts and choices and reports one problem at a time with the dialog's message.
 * ChannelSettingsToWrite then lays the built values over each channel's own record. The field set
 * passed to the build names what the technician touched: only those fields change in the written
 * record, while the shown values are still checked. Smaller tests cover head compatibility over a
 * selection and the demo gas ranges and locations.
 */
#include "config/ChannelSettingsForm.h"

#include <gtest/gtest.h>

#include "config/ConfigRecordCheck.h"
#include "config/FixedText.h"
#include "protocol/RecordText.h"

namespace {

namespace F = ChannelSettingsField;

constexpr int kMethane100Lel = 47; // RWGB, Methane, % LEL, format 1, 100
constexpr int kOxygen25Vol = 35;   // Oxygen head, Oxygen, % VOL, format 2, 25.0

// Starts from the gas table's defaults for the range and adds a location and channel state 2,
// which the defaults form shows as Online, so the record looks like a configured channel.
CHANNEL_SETTINGS Defaults(const CGasTables& t, int gasRange, const char* location = "Boiler Room")
{
    CHANNEL_SETTINGS s = t.ChannelDefaults(gasRange);
    SetFixedText(s.s_location, location);
    s.s_channelState = 2;
    return s;
}

// Turns a list of field indices into the bit set that BuildChannelSettings takes as the fields the
// technician changed; an empty list gives an empty set.
ChannelSettingsFields Set(std::initializer_list<std::size_t> fields)
{
    ChannelSettingsFields set;
    for (std::size_t f : fields)
        set.set(f);
    return set;
}

// Format 2 shows values held in thousandths with one decimal, as the write test below confirms:
// the setpoint 19500 is shown as "19.5" and the dead band 500 as "0.5".
TEST(ChannelSettingsForm, OxygenDefaultsAsTheDialogShowsThem)
{
    CGasTables t;
    const ChannelSettingsForm form = ChannelSettingsDefaultsForm(t, kOxygen25Vol, "Pump Room");
    EXPECT_EQ(form[F::GasRange].choice, kOxygen25Vol);
    EXPECT_EQ(form[F::State].choice, 2) << "Online";
    EXPECT_EQ(form[F::Alarm(0, F::Setpoint)].text, "19.5");
    EXPECT_EQ(form[F::Alarm(1, F::Setpoint)].text, "17.0");
    EXPECT_EQ(form[F::Alarm(2, F::Setpoint)].text, "23.5");
    EXPECT_EQ(form[F::DeadBand].text, "0.5");
    EXPECT_EQ(form[F::Alarm(0, F::Trigger)].choice, 1) << "Decreasing";
    EXPECT_EQ(form[F::Alarm(1, F::Trigger)].choice, 1);
    EXPECT_EQ(form[F::Alarm(2, F::Trigger)].choice, 0);
    EXPECT_EQ(form[F::ZeroCorrection].choice, 0) << "Off";
    EXPECT_EQ(form[F::ZeroFollower].choice, 0);
    EXPECT_EQ(form[F::NoiseFilter].choice, 4) << "\"5 seconds\"";
    EXPECT_EQ(form[F::Location].text, "Pump Room");
    EXPECT_EQ(form[F::ModbusAddress].text, "0");
    // The texts, not where the compiler put them.
    const std::vector<const char*> choices = ChannelSettingsChoices(F::Alarm(2, F::Strobe));
    EXPECT_EQ(std::vector<std::string>(choices.begin(), choices.end()),
              (std::vector<std::string>{"No Strobe", "Non-Resettable", "Resettable"}));
}

// Each case edits one field of a fresh methane form, marks only that field and expects either no
// problem or this message on this field. For the on delay, 59 and 900 pass while 61 and 1800 are
// refused; the off delay also passes 1800 and 3600 but refuses 960 and 1860.
TEST(ChannelSettingsForm, DelaysAndSetpointsAreCheckedWithTheDialogsTexts)
{
    CGasTables t;
    const struct {
        std::size_t field;
        const char* text;
        const char* message; // nullptr: accepted
    } cases[] = {
        {F::Alarm(0, F::OnDelay), "59", nullptr},
        {F::Alarm(0, F::OnDelay), "900", nullptr},
        {F::Alarm(0, F::OnDelay), "30.5", nullptr},
        {F::Alarm(0, F::OnDelay), "1800", "Enter a valid Alarm 1 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {F::Alarm(0, F::OnDelay), "61", "Enter a valid Alarm 1 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {F::Alarm(1, F::OffDelay), "59", nullptr},
        {F::Alarm(1, F::OffDelay), "900", nullptr},
        {F::Alarm(1, F::OffDelay), "1800", nullptr},
        {F::Alarm(1, F::OffDelay), "3600", nullptr},
        {F::Alarm(1, F::OffDelay), "1860",
         "Enter a valid Alarm 2 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."},
        {F::Alarm(1, F::OffDelay), "960",
         "Enter a valid Alarm 2 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."},
        {F::Alarm(2, F::OffDelay), "",
         "Enter a valid Alarm 3 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds)."},
        {F::Alarm(2, F::OnDelay), "5s", "Enter a valid Alarm 3 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds)."},
        {F::Alarm(2, F::Setpoint), "12.5", nullptr},
        {F::Alarm(2, F::Setpoint), "0.0005", "Enter a valid Alarm 3 setpoint"},
        {F::Alarm(2, F::Setpoint), "", "Enter a valid Alarm 3 setpoint"},
        {F::DeadBand, "1,5", "Enter a valid Dead Band"},
        {F::ModbusAddress, "256", "Enter an integer between 0 and 255."},
        {F::ModbusAddress, "x", "Enter an integer."},
    };
    for (const auto& c : cases) {
        // A new form each round keeps an earlier case's bad text from failing a later case.
        ChannelSettingsForm form = ChannelSettingsDefaultsForm(t, kMethane100Lel, "");
        form[c.field].text = c.text;
        const ChannelSettingsBuild b = BuildChannelSettings(t, form, Set({c.field}));
        if (!c.message) {
            // gtest evaluates the streamed message only when the expectation fails, which is
            // exactly when problem is set, so the dereference never meets an empty result.
            EXPECT_FALSE(b.problem) << c.text << ": " << b.problem->message;
            continue;
        }
        // ASSERT ends the test at the first missing problem, because the next two lines
        // dereference it.
        ASSERT_TRUE(b.problem) << c.text;
        EXPECT_EQ(b.problem->message, c.message) << c.text;
        EXPECT_EQ(b.problem->field, c.field) << c.text;
    }
    // The record check olvane-cli runs on a file gives the same texts.
    CHANNEL_SETTINGS s = Defaults(t, kMethane100Lel);
    // 1860 seconds is 31 minutes, which is not among the off delays the message lists, so the
    // record check must refuse it with the same text the form gives.
    s.s_alarm[1].s_offDelay = 1860;
    const auto problem = CheckConfigRecord(ConfigFileKind::ChannelSettings,
                                           std::span(reinterpret_cast<const uint8_t*>(&s), sizeof s));
    ASSERT_TRUE(problem);
    EXPECT_EQ(problem->message,
              "Enter a valid Alarm 2 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds).");
}

TEST(ChannelSettingsForm, ChecksRunInTheDialogsOrder)
{
    CGasTables t;
    // All fields are marked and four of them are spoiled at once, in an order that differs from
    // the order the dialog reports them.
    ChannelSettingsForm form = ChannelSettingsDefaultsForm(t, kMethane100Lel, "");
    form[F::DeadBand].text = "x";
    form[F::Alarm(1, F::OnDelay)].text = "61";
    form[F::Alarm(0, F::Setpoint)].text = "";
    form[F::ModbusAddress].text = "999";
    ChannelSettingsFields set;
    set.set();
    const std::size_t order[] = {F::ModbusAddress, F::Alarm(0, F::Setpoint), F::Alarm(1, F::OnDelay), F::DeadBand};
    for (std::size_t field : order) {
        const ChannelSettingsBuild b = BuildChannelSettings(t, form, set);
        ASSERT_TRUE(b.problem);
        ASSERT_EQ(b.problem->field, field);
        // Putting the reported field back from a fresh defaults form lets the next build reach the
        // following bad field; without it the same field would be reported again and again.
        form[field] = ChannelSettingsDefaultsForm(t, kMethane100Lel, "")[field];
    }
    EXPECT_FALSE(BuildChannelSettings(t, form, set).problem);
}

// Two channels that differ in their alarm types: only the setpoint typed is written, each
// channel keeps its own type (and every other field it had).
TEST(ChannelSettingsForm, MultiSelectionWritesOnlyWhatWasSet)
{
    CGasTables t;
    ChannelSettingsEntry a{Defaults(t, kMethane100Lel, "North"), kMethane100Lel};
    ChannelSettingsEntry b{Defaults(t, kMethane100Lel, "South"), kMethane100Lel};
    a.settings.s_alarm[0].s_type = 0;
    b.settings.s_alarm[0].s_type = 1;
    b.settings.s_alarm[1].s_setpoint = 25000;
    b.settings.s_modbusAddress = 255;
    const ChannelSettingsEntry both[] = {a, b};

    // Alarm(0) type, Alarm(1) setpoint, location and Modbus address differ between the two
    // channels, so the form shows them as kNoChoice or empty text, while the shared Alarm(0)
    // setpoint of 10000 shows as "10".
    const MergedChannelSettings m = MergeChannelSettings(t, both);
    EXPECT_EQ(m.gasRange, kMethane100Lel);
    ChannelSettingsForm form = ChannelSettingsFormOf(m.record, m.gasRange, m.differing);
    EXPECT_EQ(form[F::Alarm(0, F::Type)].choice, kNoChoice) << "no common type";
    EXPECT_EQ(form[F::Alarm(1, F::Setpoint)].text, "") << "no common setpoint";
    EXPECT_EQ(form[F::Location].text, "");
    EXPECT_EQ(form[F::ModbusAddress].text, "") << "a Modbus address of 255 is a value, not the mark";
    EXPECT_EQ(form[F::Alarm(0, F::Setpoint)].text, "10");

    form[F::Alarm(0, F::Setpoint)].text = "12";
    const ChannelSettingsBuild build = BuildChannelSettings(t, form, Set({F::Alarm(0, F::Setpoint)}));
    ASSERT_FALSE(build.problem) << build.problem->message;
    for (const ChannelSettingsEntry& e : both) {
        const CHANNEL_SETTINGS w = ChannelSettingsToWrite(e.settings, build);
        // The unary plus turns byte-sized fields into int so gtest prints numbers rather than
        // characters; the typed "12" reaches each record as 12000, and every unmarked field keeps
        // that channel's own value.
        EXPECT_EQ(+w.s_alarm[0].s_setpoint, 12000);
        EXPECT_EQ(+w.s_alarm[0].s_type, e.settings.s_alarm[0].s_type);
        EXPECT_EQ(+w.s_alarm[1].s_setpoint, e.settings.s_alarm[1].s_setpoint);
        EXPECT_EQ(+w.s_modbusAddress, +e.settings.s_modbusAddress);
        EXPECT_EQ(FixedText(w.s_location), FixedText(e.settings.s_location));
        EXPECT_EQ(FixedText(w.s_sensorGasName), "Methane");
    }

    // A field emptied by the technician is checked, not kept.
    form[F::Alarm(1, F::Setpoint)].text = "";
    // Marking the emptied field is what gets it checked; an unmarked empty field for a differing
    // value was left as each channel had it in the build above.
    const ChannelSettingsBuild emptied =
        BuildChannelSettings(t, form, Set({F::Alarm(0, F::Setpoint), F::Alarm(1, F::Setpoint)}));
    ASSERT_TRUE(emptied.problem);
    EXPECT_EQ(emptied.problem->message, "Enter a valid Alarm 2 setpoint");
}

TEST(ChannelSettingsForm, DifferentGasRangesShowNoneAndKeepEachOnesGas)
{
    CGasTables t;
    const ChannelSettingsEntry both[] = {{Defaults(t, kMethane100Lel), kMethane100Lel},
                                         {Defaults(t, kOxygen25Vol), kOxygen25Vol}};
    const MergedChannelSettings m = MergeChannelSettings(t, both);
    // Different gas ranges merge to kNoGasRange. The dead band then has no unit and shows empty.
    // Building with only State marked leaves each channel's head, range, format, gas name and dead
    // band as they were.
    EXPECT_EQ(m.gasRange, kNoGasRange);
    const ChannelSettingsForm form = ChannelSettingsFormOf(m.record, m.gasRange, m.differing);
    EXPECT_EQ(form[F::GasRange].choice, kNoChoice);
    EXPECT_EQ(form[F::DeadBand].text, "") << "no unit to show it in";
    const ChannelSettingsBuild build = BuildChannelSettings(t, form, Set({F::State}));
    ASSERT_FALSE(build.problem);
    for (const ChannelSettingsEntry& e : both) {
        const CHANNEL_SETTINGS w = ChannelSettingsToWrite(e.settings, build);
        EXPECT_EQ(FixedText(w.s_sensorGasName), FixedText(e.settings.s_sensorGasName));
        EXPECT_EQ(+w.s_sensorRange, +e.settings.s_sensorRange);
        EXPECT_EQ(+w.s_sensorHead, +e.settings.s_sensorHead);
        EXPECT_EQ(+w.s_sensorFormat, +e.settings.s_sensorFormat);
        EXPECT_EQ(+w.s_sensorDeadBand, +e.settings.s_sensorDeadBand);
    }
}

// A value the display rounds is written back as the board holds it when nobody touched it.
TEST(ChannelSettingsForm, UntouchedValuesAreNotRewrittenFromTheirDisplay)
{
    CGasTables t;
    CHANNEL_SETTINGS s = Defaults(t, kMethane100Lel);
    s.s_alarm[0].s_setpoint = 10400; // 10.4 % LEL, shown as "10" in format 1
    s.s_reserved97 = 7;
    const ChannelSettingsEntry one[] = {{s, kMethane100Lel}};
    const MergedChannelSettings m = MergeChannelSettings(t, one);
    const ChannelSettingsForm form = ChannelSettingsFormOf(m.record, m.gasRange, m.differing);
    EXPECT_EQ(form[F::Alarm(0, F::Setpoint)].text, "10");
    // Only Alarm(2) type is marked, so the rounded text "10" is not parsed back into 10000, and
    // the board's 10400 is kept.
    const ChannelSettingsBuild build = BuildChannelSettings(t, form, Set({F::Alarm(2, F::Type)}));
    ASSERT_FALSE(build.problem);
    const CHANNEL_SETTINGS w = ChannelSettingsToWrite(s, build);
    EXPECT_EQ(+w.s_alarm[0].s_setpoint, 10400);
    EXPECT_EQ(+w.s_reserved97, 0) << "reserved bytes go out as zero";

    // A shown value the dialog would refuse is refused although nobody touched it.
    s.s_alarm[0].s_offDelay = 1860;
    const ChannelSettingsEntry bad[] = {{s, kMethane100Lel}};
    const MergedChannelSettings mb = MergeChannelSettings(t, bad);
    const ChannelSettingsBuild refused =
        BuildChannelSettings(t, ChannelSettingsFormOf(mb.record, mb.gasRange, mb.differing), {});
    ASSERT_TRUE(refused.problem);
    EXPECT_EQ(refused.problem->field, F::Alarm(0, F::OffDelay));
}

TEST(ChannelSettingsForm, NothingSelectedOrAnUnsetChannelShowsTheDefaultsOfRange47)
{
    CGasTables t;
    // An empty selection gives the defaults of range 47, with methane as the gas name, and no
    // common gas range.
    const MergedChannelSettings none = MergeChannelSettings(t, {});
    EXPECT_EQ(none.gasRange, kNoGasRange);
    EXPECT_TRUE(none.defaults);
    EXPECT_EQ(FixedText(none.record.s_sensorGasName), "Methane");

    CHANNEL_SETTINGS unset;
    std::memset(&unset, 0xFF, sizeof unset);
    // An unset channel has every byte 0xFF and gas range kNoGasRange; its presence makes the whole
    // merge fall back to the defaults, so the setpoint is methane's 10000 and not the oxygen
    // channel's 19500.
    const ChannelSettingsEntry two[] = {{Defaults(t, kOxygen25Vol), kOxygen25Vol}, {unset, kNoGasRange}};
    const MergedChannelSettings m = MergeChannelSettings(t, two);
    EXPECT_TRUE(m.defaults);
    EXPECT_EQ(+m.record.s_alarm[0].s_setpoint, 10000);
}

TEST(ChannelSettingsForm, ChosenGasRangeWritesItsNamesAndNoneWritesNoGas)
{
    CGasTables t;
    ChannelSettingsForm form = ChannelSettingsDefaultsForm(t, kOxygen25Vol, "Pump Room");
    ChannelSettingsFields all;
    all.set();
    // With every field marked, the build writes the oxygen range's names, head, range, format and
    // scaled setpoints over a methane record.
    ChannelSettingsBuild b = BuildChannelSettings(t, form, all);
    ASSERT_FALSE(b.problem);
    CHANNEL_SETTINGS w = ChannelSettingsToWrite(Defaults(t, kMethane100Lel), b);
    EXPECT_EQ(FixedText(w.s_sensorGasName), "Oxygen");
    EXPECT_EQ(FixedText(w.s_sensorUnitName), "% VOL");
    EXPECT_EQ(+w.s_sensorRange, 25000);
    EXPECT_EQ(+w.s_sensorHead, 1);
    EXPECT_EQ(+w.s_sensorFormat, 2);
    EXPECT_EQ(+w.s_alarm[0].s_setpoint, 19500);
    EXPECT_EQ(+w.s_alarm[1].s_setpoint, 17000);
    EXPECT_EQ(+w.s_alarm[2].s_setpoint, 23500);
    EXPECT_EQ(+w.s_sensorDeadBand, 500);

    // A refused head leaves no gas range on screen, and that is what goes out.
    form[F::GasRange].choice = kNoChoice;
    // kNoChoice for the gas range writes an empty gas name, head 255 and range -1 instead of
    // keeping the methane values underneath.
    b = BuildChannelSettings(t, form, all);
    ASSERT_FALSE(b.problem);
    w = ChannelSettingsToWrite(Defaults(t, kMethane100Lel), b);
    EXPECT_EQ(FixedText(w.s_sensorGasName), "");
    EXPECT_EQ(+w.s_sensorHead, 255);
    EXPECT_EQ(+w.s_sensorRange, -1);
}

TEST(ChannelSettingsForm, HeadCompatibilityCoversEverySelectedChannel)
{
    // Each bool stands for one selected channel. A head passes only when it suits every entry, so
    // the mixed list refuses both 0 and 4 while the single-kind lists each accept one of them.
    const std::vector<bool> slotThenModbus = {true, false};
    const std::vector<bool> modbusOnly = {false, false};
    const std::vector<bool> slotOnly = {true, true, true};
    EXPECT_EQ(CheckHeadCompatible(2, slotOnly), std::nullopt);
    EXPECT_EQ(CheckHeadCompatible(5, slotOnly), "Select head type that is compatible with card slot.");
    EXPECT_EQ(CheckHeadCompatible(5, modbusOnly), std::nullopt);
    EXPECT_EQ(CheckHeadCompatible(0, modbusOnly), "Select head type that is compatible with MODBUS.");
    // The first channel fits a direct head, the second does not.
    EXPECT_EQ(CheckHeadCompatible(0, slotThenModbus), "Select head type that is compatible with MODBUS.");
    EXPECT_EQ(CheckHeadCompatible(4, slotThenModbus), "Select head type that is compatible with card slot.");
}

TEST(ChannelSettingsForm, DemoGasRangesAndLocations)
{
    // Locations alternate between the two rooms by the parity of the index and are numbered index
    // / 2 + 1, so indices 30 and 31 are both room 16.
    EXPECT_EQ(DemoGasRange(0), 26);
    EXPECT_EQ(DemoGasRange(3), 47);
    EXPECT_EQ(DemoGasRange(16), 37);
    EXPECT_EQ(DemoGasRange(31), 47);
    EXPECT_EQ(DemoLocation(0), "Boiler Room 1");
    EXPECT_EQ(DemoLocation(1), "Pump Room 1");
    EXPECT_EQ(DemoLocation(30), "Boiler Room 16");
    EXPECT_EQ(DemoLocation(31), "Pump Room 16");
}

} // namespace
