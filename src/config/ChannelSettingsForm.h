#pragma once
// The channel settings dialog's logic without its window: what it shows for the selected
// channels, the checks of "Apply" and "Save...." in their order with their texts, and the
// record each selected channel gets.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/FormFields.h"
#include "config/GasTables.h"

// The dialog's controls, in the order the record is checked.
namespace ChannelSettingsField {
enum : std::size_t {
    State,
    GasRange,
    DeadBand,
    NoiseFilter,
    ZeroCorrection,
    ZeroFollower,
    ChannelStrobe,
    Location,
    ModbusAddress,
    AlarmFirst, // alarm a's part p is AlarmFirst + a * kAlarmParts + p
};
enum AlarmPart : std::size_t { Setpoint, OnDelay, OffDelay, Trigger, Type, Strobe };
inline constexpr std::size_t kAlarmParts = 6;
inline constexpr std::size_t Count = AlarmFirst + 3 * kAlarmParts;
constexpr std::size_t Alarm(int alarm, AlarmPart part) { return AlarmFirst + static_cast<std::size_t>(alarm) * kAlarmParts + part; }
} // namespace ChannelSettingsField

using ChannelSettingsForm = FormValues<ChannelSettingsField::Count>;
using ChannelSettingsFields = FormFieldSet<ChannelSettingsField::Count>;

// A control's name, as the dialog's object names and olvane-cli's --set take it: "state",
// "deadBand", "alarm1Setpoint" .. "alarm3Strobe".
std::string ChannelSettingsFieldName(std::size_t field);
// The control of a name; nullopt when none has it.
std::optional<std::size_t> ChannelSettingsFieldByName(std::string_view name);

// The items of a combo control, in their order; empty for an edit.
std::vector<const char*> ChannelSettingsChoices(std::size_t field);

// One channel as the dialog holds it: its record and its gas range index.
struct ChannelSettingsEntry {
    CHANNEL_SETTINGS settings{};
    int gasRange = kNoGasRange;
};

// What the dialog shows for a selection: the merged record, its gas range, and the controls in
// which the selected channels differ.
struct MergedChannelSettings {
    CHANNEL_SETTINGS record{};
    int gasRange = kNoGasRange;
    ChannelSettingsFields differing;
    bool defaults = false; // the defaults of an unset channel, which Apply writes as shown
};
// No channel, or a channel whose state byte is 255, shows the defaults of gas range 47 with no
// gas range chosen; a differing field holds the "no common value" mark (-1, 255, empty).
MergedChannelSettings MergeChannelSettings(const CGasTables& tables, std::span<const ChannelSettingsEntry> selected);

// The controls for a record: scaled values in the record's format, delays with "%d", codes as
// combo items; -1, 255, a code outside its list and every differing field show nothing.
ChannelSettingsForm ChannelSettingsFormOf(const CHANNEL_SETTINGS& record, int gasRange,
                                          const ChannelSettingsFields& differing = {});

// The defaults a gas range choice and "Defaults" show: the gas range's channel defaults with the
// location typed and channel state Online.
ChannelSettingsForm ChannelSettingsDefaultsForm(const CGasTables& tables, int gasRange, const std::string& location);

struct ChannelSettingsProblem {
    std::size_t field;
    std::string message;
};
struct ChannelSettingsBuild {
    CHANNEL_SETTINGS record{};
    ChannelSettingsFields written; // the set fields, which every selected channel gets from `record`
    std::optional<ChannelSettingsProblem> problem;
};
// Checks the set controls and those that show a value, in the dialog's order, and stops at the
// first failure.
ChannelSettingsBuild BuildChannelSettings(const CGasTables& tables, const ChannelSettingsForm& form,
                                          const ChannelSettingsFields& set);
// The record a channel gets: the built fields, and its own values in the others (reserved bytes
// zero, as the board expects them).
CHANNEL_SETTINGS ChannelSettingsToWrite(const CHANNEL_SETTINGS& own, const ChannelSettingsBuild& build);

// The gas range choice's compatibility with every selected channel: a direct head (below 4)
// needs a card slot, a Modbus head a Modbus channel. The message for the first channel that
// does not fit; nullopt when all do.
std::optional<std::string> CheckHeadCompatible(int head, const std::vector<bool>& selectedOnCardSlot);

// "Create Demo": the gas range and location of channel i.
int DemoGasRange(int channel);
std::string DemoLocation(int channel);
