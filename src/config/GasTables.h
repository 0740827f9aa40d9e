#pragma once
// Gas names, units and gas ranges: the built-in vocabulary, the custom tables the user and
// the boards add to, and every lookup the channel dialogs make. One CGasTables lives for the
// whole run and is shared by every dialog (user-interface thread only).
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/BuiltInGases.h"
#include "protocol/Records.h"

// Names compare byte by byte with a-z taken as A-Z and every other byte as a signed 8-bit
// number (bytes from 128 sort first); a text that begins a longer one sorts first.
int CompareNames(std::string_view a, std::string_view b);

// One item of a sorted list for a combo or list box.
struct NameListItem {
    std::string text;
    int index;   // gas, unit or gas range index
    bool custom; // a custom entry
};
void SortNameList(std::vector<NameListItem>& items);

// A channel's gas as the calibration lists show it: "RWGB: Methane 100 % LEL".
std::string ChannelGasText(const CHANNEL_SETTINGS& settings);

// The custom tables as the names file holds them; the names are the fields as held.
struct CustomNames {
    std::vector<GAS_RANGE> ranges;
    std::vector<std::array<char, kCustomGasNameSize>> gases;
    std::vector<std::array<char, kCustomUnitNameSize>> units;
};

// The outcome of resolving a channel's gas range.
struct ResolvedGasRange {
    int index = kNoGasRange;
    std::string error; // set when a full custom table kept an entry out
};

class CGasTables {
public:
    static constexpr std::size_t kGasRangeTextSize = 43; // the text is at most 42 characters

    const CustomNames& Custom() const { return m_custom; }
    // Takes the tables of a names file whole; refused (false, nothing changed) when any
    // table holds more than kCustomTableSize entries.
    bool ReplaceCustom(CustomNames custom);

    int GasRangeCount() const { return kBuiltInGasRangeCount + static_cast<int>(m_custom.ranges.size()); }
    // The entry of a gas range index; the none entry for -1 and any index beyond the tables.
    GAS_RANGE Entry(int gasRangeIndex) const;
    // Empty for 255 and for an index no table holds (a custom entry deleted meanwhile).
    std::string GasName(int gasIndex) const;
    std::string UnitName(int unitIndex) const;

    // "4-20: Ammonia 75.0ppm": head, gas, range in the entry's format and unit, cut to 42.
    std::string GasRangeText(int gasRangeIndex) const;

    // The first built-in, then custom, name equal to `name` ignoring case; 255 when none.
    int GasIndex(std::string_view name) const;
    int UnitIndex(std::string_view name) const;
    // The first entry, built-in before custom, equal in all five values; -1 when none.
    int FindGasRange(const GAS_RANGE& entry) const;

    // The gas range of a channel's head, names, range and format (exact, case-sensitive
    // names); gases, units and gas ranges it does not know are added to the custom tables.
    // A record with no gas name or no unit name has no gas range and adds nothing.
    ResolvedGasRange Resolve(int head, std::string_view gasName, std::string_view unitName, int32_t range,
                             int format);
    ResolvedGasRange ResolveChannel(const CHANNEL_SETTINGS& settings);

    // Sorted lists for the combos: every gas range; the gases usable with a head; every unit.
    std::vector<NameListItem> GasRangeList() const;
    std::vector<NameListItem> GasListForHead(int head) const;
    std::vector<NameListItem> UnitList() const;

    // The default CHANNEL_SETTINGS of a gas range; state 0, no location, Modbus address 0.
    CHANNEL_SETTINGS ChannelDefaults(int gasRangeIndex) const;

    // Appending refuses a full table with a message; names are cut to their fields.
    std::optional<std::string> AddCustomGas(std::string_view name);
    std::optional<std::string> AddCustomUnit(std::string_view name);
    std::optional<std::string> AddCustomGasRange(const GAS_RANGE& entry);
    // Removes the custom entries at these positions (0 based) from all three tables at once;
    // every entry behind a removed one moves down a place, and the remaining gas ranges follow
    // their gas and unit there. Refused, with nothing removed, while a gas range that stays
    // uses a gas or unit to be removed: the message names that range.
    std::optional<std::string> DeleteCustom(std::vector<int> gasRanges, std::vector<int> gases, std::vector<int> units);

private:
    CustomNames m_custom;
};
