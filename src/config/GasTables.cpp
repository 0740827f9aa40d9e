/*
 * Holds the built-in gas, unit and gas range tables together with the custom ones and gives them
 * one index space: built-in entries come first, and custom entry j sits at the built-in count plus
 * j. GasIndex and UnitIndex match names ignoring case, while Resolve matches them exactly. Lists
 * are sorted by CompareNames, and channel defaults are derived from a gas range entry. Every
 * mutation keeps each custom table within kCustomTableSize, and DeleteCustom renumbers the gas and
 * unit indices held by the remaining ranges so they still name the same entries.
 */
#include "config/GasTables.h"

#include <algorithm>

#include "config/FixedText.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace {

int SortKey(char c)
{
    // Only ASCII letters are folded; the result is signed, so bytes from 0x80 up sort before every
    // ASCII character.
    if (c >= 'a' && c <= 'z')
        c = static_cast<char>(c - 'a' + 'A');
    return static_cast<int8_t>(c);
}

template <std::size_t N> std::array<char, N> NameField(std::string_view name)
{
    std::array<char, N> field;
    // SetFixedText zeroes the rest of the array, so a name that fills it has no terminator.
    SetFixedText(field.data(), N, name);
    return field;
}

template <std::size_t N> std::string FieldText(const std::array<char, N>& field) { return FixedText(field.data(), N); }

// An exact, case-sensitive match against the built-in names only; custom names are not searched.
int BuiltInGasIndex(std::string_view name)
{
    for (int i = 0; i < kBuiltInGasCount; ++i)
        if (BuiltInGasName(i) == name)
            return i;
    return kNoName;
}

int BuiltInUnitIndex(std::string_view name)
{
    for (int i = 0; i < kBuiltInUnitCount; ++i)
        if (BuiltInUnitName(i) == name)
            return i;
    return kNoName;
}

// The first index, built-in names before custom ones, whose name equals `name` ignoring case.
template <class NameAt> int FirstNamed(int count, std::string_view name, NameAt nameAt)
{
    for (int i = 0; i < count; ++i)
        if (CompareNames(nameAt(i), name) == 0)
            return i;
    return kNoName;
}

const char* const kGasTableFull = "No more than 16 custom gases can be kept.";
const char* const kUnitTableFull = "No more than 16 custom units can be kept.";
const char* const kGasRangeTableFull = "No more than 16 custom gas ranges can be kept.";

} // namespace

int CompareNames(std::string_view a, std::string_view b)
{
    // The common prefix is compared byte by byte after folding; on a tie the shorter text sorts
    // first, so "co" equals "CO" and "CO" sorts before "co2".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = SortKey(a[i]), y = SortKey(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void SortNameList(std::vector<NameListItem>& items)
{
    // Stable, so two equal texts (only a hand-made names file can hold them) keep index order.
    std::stable_sort(items.begin(), items.end(),
                     [](const NameListItem& a, const NameListItem& b) { return CompareNames(a.text, b.text) < 0; });
}

std::string ChannelGasText(const CHANNEL_SETTINGS& settings)
{
    return std::string(HeadTypeShortName(settings.s_sensorHead)) + ": " + FixedText(settings.s_sensorGasName) + " " +
           RenderScaled(settings.s_sensorRange, settings.s_sensorFormat) + " " + FixedText(settings.s_sensorUnitName);
}

bool CGasTables::ReplaceCustom(CustomNames custom)
{
    // The whole set is refused when any table is over the limit, and the current tables stay as
    // they were; Parse already bounds the counts the same way.
    if (custom.ranges.size() > kCustomTableSize || custom.gases.size() > kCustomTableSize ||
        custom.units.size() > kCustomTableSize)
        return false;
    m_custom = std::move(custom);
    return true;
}

GAS_RANGE CGasTables::Entry(int gasRangeIndex) const
{
    // Built-in indices are tried first, then custom ones; anything outside both gives
    // kNoGasRangeEntry.
    if (gasRangeIndex >= 0 && gasRangeIndex < kBuiltInGasRangeCount)
        return BuiltInGasRanges()[static_cast<std::size_t>(gasRangeIndex)];
    const int j = gasRangeIndex - kBuiltInGasRangeCount;
    if (j >= 0 && j < static_cast<int>(m_custom.ranges.size()))
        return m_custom.ranges[static_cast<std::size_t>(j)];
    return kNoGasRangeEntry;
}

std::string CGasTables::GasName(int gasIndex) const
{
    if (gasIndex < kBuiltInGasCount)
        return std::string(BuiltInGasName(gasIndex));
    const int j = gasIndex - kBuiltInGasCount;
    // An index past the custom table gives an empty name, which GasListForHead uses to skip gases
    // that no longer exist.
    return j < static_cast<int>(m_custom.gases.size()) ? FieldText(m_custom.gases[static_cast<std::size_t>(j)])
                                                       : std::string{};
}

std::string CGasTables::UnitName(int unitIndex) const
{
    if (unitIndex < kBuiltInUnitCount)
        return std::string(BuiltInUnitName(unitIndex));
    const int j = unitIndex - kBuiltInUnitCount;
    return j < static_cast<int>(m_custom.units.size()) ? FieldText(m_custom.units[static_cast<std::size_t>(j)])
                                                       : std::string{};
}

std::string CGasTables::GasRangeText(int gasRangeIndex) const
{
    const GAS_RANGE e = Entry(gasRangeIndex);
    // Unlike ChannelGasText, this puts no space between the range and the unit.
    std::string text = std::string(HeadTypeShortName(e.m_head)) + ": " + GasName(e.m_gasIndex) + " " +
                       RenderScaled(e.m_range, e.m_format) + UnitName(e.m_unitIndex);
    // A 20-character custom gas with a long range and unit does not fit the combo's text.
    if (text.size() > kGasRangeTextSize - 1)
        text.resize(kGasRangeTextSize - 1);
    return text;
}

int CGasTables::GasIndex(std::string_view name) const
{
    // Searches built-in then custom names, so a custom name equal to a built-in one, ignoring
    // case, yields the built-in index.
    return FirstNamed(kBuiltInGasCount + static_cast<int>(m_custom.gases.size()), name,
                      [this](int i) { return GasName(i); });
}

int CGasTables::UnitIndex(std::string_view name) const
{
    return FirstNamed(kBuiltInUnitCount + static_cast<int>(m_custom.units.size()), name,
                      [this](int i) { return UnitName(i); });
}

int CGasTables::FindGasRange(const GAS_RANGE& entry) const
{
    for (int i = 0; i < GasRangeCount(); ++i)
        if (Entry(i) == entry)
            return i;
    return kNoGasRange;
}

ResolvedGasRange CGasTables::Resolve(int head, std::string_view gasName, std::string_view unitName, int32_t range,
                                     int format)
{
    // Both names are cut to their field lengths, so a name read from a channel matches the text
    // that would be stored.
    gasName = gasName.substr(0, std::min<std::size_t>(gasName.size(), kCustomGasNameSize));
    unitName = unitName.substr(0, std::min<std::size_t>(unitName.size(), kCustomUnitNameSize));
    if (gasName.empty() || unitName.empty())
        return {};

    int gas = kNoName;
    // The gas is matched exactly and only among the gases this head lists, so a built-in gas never
    // used with this head is not found and becomes a new custom gas.
    for (const NameListItem& item : GasListForHead(head))
        if (item.text == gasName) {
            gas = item.index;
            break;
        }
    int unit = kNoName;
    // Units are matched exactly across all units, stopping at the first match.
    for (int i = 0; i < kBuiltInUnitCount + static_cast<int>(m_custom.units.size()) && unit == kNoName; ++i)
        if (UnitName(i) == unitName)
            unit = i;

    // Everything that has to be added must fit before anything is added.
    const bool newGas = gas == kNoName, newUnit = unit == kNoName;
    if (newGas && m_custom.gases.size() >= kCustomTableSize)
        return {kNoGasRange, kGasTableFull};
    if (newUnit && m_custom.units.size() >= kCustomTableSize)
        return {kNoGasRange, kUnitTableFull};
    // A new name gets the index it will have once appended: with 3 custom gases, a new gas is
    // kBuiltInGasCount + 3.
    GAS_RANGE entry{static_cast<uint8_t>(head),
                    static_cast<uint8_t>(newGas ? kBuiltInGasCount + m_custom.gases.size() : gas),
                    static_cast<uint8_t>(newUnit ? kBuiltInUnitCount + m_custom.units.size() : unit),
                    static_cast<uint8_t>(format), range};
    // A range that uses a name not yet added cannot exist already, so the search is skipped.
    const int found = newGas || newUnit ? kNoGasRange : FindGasRange(entry);
    if (found != kNoGasRange)
        return {found, {}};
    // Checked before any push, so a full range table leaves no new gas or unit behind.
    if (m_custom.ranges.size() >= kCustomTableSize)
        return {kNoGasRange, kGasRangeTableFull};

    if (newGas)
        m_custom.gases.push_back(NameField<kCustomGasNameSize>(gasName));
    if (newUnit)
        m_custom.units.push_back(NameField<kCustomUnitNameSize>(unitName));
    m_custom.ranges.push_back(entry);
    // The new entry is the last custom range and so the last index overall.
    return {GasRangeCount() - 1, {}};
}

ResolvedGasRange CGasTables::ResolveChannel(const CHANNEL_SETTINGS& settings)
{
    return Resolve(settings.s_sensorHead, FixedText(settings.s_sensorGasName), FixedText(settings.s_sensorUnitName),
                   settings.s_sensorRange, settings.s_sensorFormat);
}

std::vector<NameListItem> CGasTables::GasRangeList() const
{
    std::vector<NameListItem> items;
    for (int i = 0; i < GasRangeCount(); ++i)
        items.push_back({GasRangeText(i), i, i >= kBuiltInGasRangeCount});
    SortNameList(items);
    return items;
}

std::vector<NameListItem> CGasTables::GasListForHead(int head) const
{
    std::vector<int> gases;
    // Keeps each gas once, in first-seen order; the list is sorted at the end anyway.
    auto add = [&](int gas) {
        if (std::find(gases.begin(), gases.end(), gas) == gases.end())
            gases.push_back(gas);
    };
    for (const GAS_RANGE& e : BuiltInGasRanges())
        if (e.m_head == head)
            add(e.m_gasIndex);
    for (const GAS_RANGE& e : m_custom.ranges)
        if (e.m_head == head)
            add(e.m_gasIndex);
    // Every custom gas is offered for every head, whether or not any range uses it with that head.
    for (std::size_t j = 0; j < m_custom.gases.size(); ++j)
        add(kBuiltInGasCount + static_cast<int>(j));

    std::vector<NameListItem> items;
    for (int gas : gases)
        // A custom gas range may still name a gas deleted since; it has no name to list.
        if (std::string name = GasName(gas); !name.empty())
            items.push_back({std::move(name), gas, gas >= kBuiltInGasCount});
    SortNameList(items);
    return items;
}

std::vector<NameListItem> CGasTables::UnitList() const
{
    std::vector<NameListItem> items;
    for (int i = 0; i < kBuiltInUnitCount + static_cast<int>(m_custom.units.size()); ++i)
        items.push_back({UnitName(i), i, i >= kBuiltInUnitCount});
    SortNameList(items);
    return items;
}

CHANNEL_SETTINGS CGasTables::ChannelDefaults(int gasRangeIndex) const
{
    const GAS_RANGE e = Entry(gasRangeIndex);
    // Value-initialised, so every field not set below is zero.
    CHANNEL_SETTINGS s{};
    const std::string gasName = GasName(e.m_gasIndex), unitName = UnitName(e.m_unitIndex);
    SetFixedText(s.s_sensorGasName, gasName);
    SetFixedText(s.s_sensorUnitName, unitName);
    s.s_sensorRange = e.m_range;
    s.s_sensorHead = e.m_head;
    s.s_sensorFormat = e.m_format;

    // The alarm rows and the gas rules go by the names, so a custom gas that carries a
    // built-in name gets that gas's defaults.
    const int gas = BuiltInGasIndex(gasName), unit = BuiltInUnitIndex(unitName);
    // For example, a range of 1000 gives a dead band of (2000 + 50) / 100 = 20.
    const int64_t r = e.m_range;
    const auto row = FindAlarmDefaults(gas, unit, e.m_range);
    for (int a = 0; a < 3; ++a) {
        static constexpr int64_t kPercent[3] = {10, 20, 50};
        ALARM_SETTINGS& alarm = s.s_alarm[a];
        // Without a matching alarm row the setpoints are 10, 20 and 50 percent of the range,
        // rounded half up: a range of 25 gives 3, 5 and 13.
        alarm.s_setpoint = row ? row->m_setpoints[a] : static_cast<int32_t>((kPercent[a] * r + 50) / 100);
        alarm.s_onDelay = 1;
        alarm.s_offDelay = 0;
        alarm.s_trigger = 0;
        alarm.s_type = 1;
        alarm.s_strobe = 1;
    }
    // In 64 bits: a 32-bit product would wrap for ranges above about a million units.
    s.s_sensorDeadBand = static_cast<int32_t>((2 * r + 50) / 100);
    s.s_sensorNoiseFilter = 4;
    s.s_sensorZeroCorrection = 1;
    s.s_sensorZeroFollower = 1;
    s.s_channelStrobe = 1;
    // Oxygen and carbon dioxide replace the derived dead band and turn zero correction and the
    // zero follower off; oxygen also sets the trigger of the first two alarms to 1.
    if (gas == kGasOxygen) {
        s.s_sensorDeadBand = 500;
        s.s_sensorZeroCorrection = 0;
        s.s_sensorZeroFollower = 0;
        s.s_alarm[0].s_trigger = 1;
        s.s_alarm[1].s_trigger = 1;
    } else if (gas == kGasCarbonDioxide) {
        s.s_sensorDeadBand = 0;
        s.s_sensorZeroCorrection = 0;
        s.s_sensorZeroFollower = 0;
    }
    // Heads from kHead420 up to kHeadCount turn zero correction and the zero follower off whatever
    // the gas; this comes after the gas rules, so it also covers oxygen and carbon dioxide.
    if (e.m_head >= kHead420 && e.m_head < kHeadCount) {
        s.s_sensorZeroCorrection = 0;
        s.s_sensorZeroFollower = 0;
    }
    return s;
}

std::optional<std::string> CGasTables::AddCustomGas(std::string_view name)
{
    // Only the capacity is checked here; the empty and duplicate checks happen beforehand, in
    // CheckNewCustomGas or in CheckAddGasRange's lookup.
    if (m_custom.gases.size() >= kCustomTableSize)
        return kGasTableFull;
    m_custom.gases.push_back(NameField<kCustomGasNameSize>(name));
    return std::nullopt;
}

std::optional<std::string> CGasTables::AddCustomUnit(std::string_view name)
{
    if (m_custom.units.size() >= kCustomTableSize)
        return kUnitTableFull;
    m_custom.units.push_back(NameField<kCustomUnitNameSize>(name));
    return std::nullopt;
}

std::optional<std::string> CGasTables::AddCustomGasRange(const GAS_RANGE& entry)
{
    if (m_custom.ranges.size() >= kCustomTableSize)
        return kGasRangeTableFull;
    m_custom.ranges.push_back(entry);
    return std::nullopt;
}

std::optional<std::string> CGasTables::DeleteCustom(std::vector<int> gasRanges, std::vector<int> gases,
                                                    std::vector<int> units)
{
    // Out-of-range positions are dropped and the rest sorted and deduplicated, which the binary
    // search and lower_bound below rely on.
    auto normalise = [](std::vector<int>& positions, std::size_t size) {
        std::erase_if(positions, [size](int p) { return p < 0 || p >= static_cast<int>(size); });
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    };
    normalise(gasRanges, m_custom.ranges.size());
    normalise(gases, m_custom.gases.size());
    normalise(units, m_custom.units.size());
    auto removed = [](const std::vector<int>& positions, int p) {
        return std::binary_search(positions.begin(), positions.end(), p);
    };
    // How far an index behind removed entries moves down.
    auto shifted = [](const std::vector<int>& positions, int p) {
        // With positions {1, 4} removed, position 5 moves to 3 and position 2 to 1.
        return p - static_cast<int>(std::lower_bound(positions.begin(), positions.end(), p) - positions.begin());
    };

    // The whole request is checked before anything changes: any kept range that still uses a gas
    // or unit being deleted refuses the request with a message, and the tables stay as they were.
    for (int j = 0; j < static_cast<int>(m_custom.ranges.size()); ++j) {
        if (removed(gasRanges, j))
            continue;
        const GAS_RANGE& e = m_custom.ranges[static_cast<std::size_t>(j)];
        const std::string range = GasRangeText(kBuiltInGasRangeCount + j);
        if (e.m_gasIndex >= kBuiltInGasCount && removed(gases, e.m_gasIndex - kBuiltInGasCount))
            return "The custom gas " + GasName(e.m_gasIndex) + " is used by the custom gas range " + range +
                   "; delete that range with it.";
        if (e.m_unitIndex >= kBuiltInUnitCount && e.m_unitIndex != kNoName &&
            removed(units, e.m_unitIndex - kBuiltInUnitCount))
            return "The custom unit " + UnitName(e.m_unitIndex) + " is used by the custom gas range " + range +
                   "; delete that range with it.";
    }

    // The result is built in a fresh set and moved in at the end, so the renumbering always reads
    // the old tables.
    CustomNames kept;
    for (int j = 0; j < static_cast<int>(m_custom.ranges.size()); ++j) {
        if (removed(gasRanges, j))
            continue;
        GAS_RANGE e = m_custom.ranges[static_cast<std::size_t>(j)];
        // Only custom indices move; built-in indices and kNoName stay as they are.
        if (e.m_gasIndex >= kBuiltInGasCount && e.m_gasIndex != kNoName)
            e.m_gasIndex = static_cast<uint8_t>(kBuiltInGasCount + shifted(gases, e.m_gasIndex - kBuiltInGasCount));
        if (e.m_unitIndex >= kBuiltInUnitCount && e.m_unitIndex != kNoName)
            e.m_unitIndex = static_cast<uint8_t>(kBuiltInUnitCount + shifted(units, e.m_unitIndex - kBuiltInUnitCount));
        kept.ranges.push_back(e);
    }
    for (int j = 0; j < static_cast<int>(m_custom.gases.size()); ++j)
        if (!removed(gases, j))
            kept.gases.push_back(m_custom.gases[static_cast<std::size_t>(j)]);
    for (int j = 0; j < static_cast<int>(m_custom.units.size()); ++j)
        if (!removed(units, j))
            kept.units.push_back(m_custom.units[static_cast<std::size_t>(j)]);
    // Entries not listed for deletion keep their relative order, which is what the shifted indices
    // assume.
    m_custom = std::move(kept);
    return std::nullopt;
}
