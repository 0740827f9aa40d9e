/*
 * Holds the custom gas dialogs' checks on top of CGasTables. The name checks cut the typed text to
 * its field length and then test, in order, for an empty text, an existing name and a full table.
 * The add-range check walks the dialog's controls in order and creates a missing gas or unit name
 * on the user's Yes before the entry is built. The list builder filters the combined sorted lists
 * down to custom items renumbered from zero.
 */
#include "config/CustomGasRules.h"

#include <algorithm>

#include "protocol/ScaledValue.h"

namespace {

// The question's %s are both the whole typed text.
std::string Question(const char* pattern, const std::string& text)
{
    std::string q = pattern;
    // Each pass replaces the first "%s" still left, so both placeholders receive the whole typed
    // text.
    for (std::size_t at; (at = q.find("%s")) != std::string::npos;)
        q.replace(at, 2, text);
    return q;
}

std::vector<NameListItem> CustomOnly(std::vector<NameListItem> items, int firstCustom)
{
    // Built-in items are dropped; the indices left are positions in the combined index space, so
    // subtracting the first custom index turns firstCustom + 2 into position 2 of the custom
    // table.
    std::erase_if(items, [](const NameListItem& item) { return !item.custom; });
    for (NameListItem& item : items)
        item.index -= firstCustom;
    return items;
}

struct NewNameRule {
    std::size_t size; // the field's length; longer texts are cut to it
    const char* empty;
    const char* exists;
    const char* full;
};

template <class Lookup>
std::optional<std::string> CheckNewName(std::string_view name, const NewNameRule& rule, std::size_t count, Lookup lookup)
{
    // The cut comes first, so a text longer than the field is judged by the part that would
    // actually be stored.
    name = name.substr(0, std::min(name.size(), rule.size));
    if (name.empty())
        return rule.empty;
    if (lookup(name) != kNoName)
        return rule.exists;
    // Capacity is tested last, so with a full table an empty or existing name is still the message
    // shown.
    if (count >= kCustomTableSize)
        return rule.full;
    return std::nullopt;
}

} // namespace

std::optional<std::string> CheckNewCustomGas(const CGasTables& tables, std::string_view name)
{
    return CheckNewName(name, {kCustomGasNameSize, "Please enter a gas name.", "Gas Name already exists.",
                               "No more than 16 custom gases can be kept."},
                        tables.Custom().gases.size(), [&](std::string_view n) { return tables.GasIndex(n); });
}

std::optional<std::string> CheckNewCustomUnit(const CGasTables& tables, std::string_view name)
{
    return CheckNewName(name, {kCustomUnitNameSize, "Please enter a unit name.", "Unit Name already exists.",
                               "No more than 16 custom units can be kept."},
                        tables.Custom().units.size(), [&](std::string_view n) { return tables.UnitIndex(n); });
}

// Only the first 29 characters reach ParseScaled; its nullopt is what "Add" later reports as no
// range entered.
std::optional<int32_t> ParseGasRangeText(std::string_view text) { return ParseScaled(text.substr(0, 29)); }

// The larger the range, the fewer decimals: 500 gives 4, 5000 gives 3, 50000 gives 2, 250000 gives
// 1; from 1000000 up it is 0, except for the head kHeadVoc, which keeps 1.
int PreselectedFormat(int32_t range, int head)
{
    if (range < 1000)
        return 4;
    if (range < 10000)
        return 3;
    if (range < 100000)
        return 2;
    if (range < 1000000)
        return 1;
    return head == kHeadVoc ? 1 : 0;
}

GasRangeCheck CheckAddGasRange(CGasTables& tables, const GasRangeChoice& choice,
                               const std::function<bool(const std::string& question)>& askYesNo)
{
    // Checked first so that no gas or unit is created for a range that cannot be kept.
    if (tables.Custom().ranges.size() >= kCustomTableSize)
        return {std::nullopt, "No more than 16 custom gas ranges can be kept."};
    // The remaining checks follow the dialog's controls from top to bottom, so the first empty
    // control is the one named.
    if (choice.head < 0 || choice.head >= kHeadCount)
        return {std::nullopt, "Please select an input."};
    if (choice.gasText.empty())
        return {std::nullopt, "Please select a sensor gas."};
    // Looked up, and created, by the whole text a name field can hold.
    const std::string gasName = choice.gasText.substr(0, kCustomGasNameSize);
    int gas = tables.GasIndex(gasName);
    if (gas == kNoName) {
        // On No the result has no entry and no message, which the dialog takes as staying open in
        // silence.
        if (!askYesNo(Question("Gas name %s doesn't exist. Create %s as a custom gas name?", choice.gasText)))
            return {};
        // The gas table can be full even though the range table had room; its message is returned
        // as is.
        if (auto full = tables.AddCustomGas(gasName))
            return {std::nullopt, *full};
        // Looked up again to learn the new gas's index, its position after the built-in gases.
        gas = tables.GasIndex(gasName);
    }
    if (choice.unitText.empty())
        return {std::nullopt, "Please select a sensor unit."};
    const std::string unitName = choice.unitText.substr(0, kCustomUnitNameSize);
    int unit = tables.UnitIndex(unitName);
    if (unit == kNoName) {
        if (!askYesNo(Question("Unit name %s doesn't exist. Create %s as a custom unit name?", choice.unitText)))
            return {};
        if (auto full = tables.AddCustomUnit(unitName))
            return {std::nullopt, *full};
        unit = tables.UnitIndex(unitName);
    }
    // Range and format come after any name creation, so a Yes above leaves the new name in place
    // even when these fail.
    if (!choice.range)
        return {std::nullopt, "Please enter a sensor range."};
    if (choice.format < 0 || choice.format >= kScaledFormatCount)
        return {std::nullopt, "Please select a sensor format."};
    // Indices and format are narrowed to the bytes GAS_RANGE holds.
    const GAS_RANGE entry{static_cast<uint8_t>(choice.head), static_cast<uint8_t>(gas), static_cast<uint8_t>(unit),
                          static_cast<uint8_t>(choice.format), *choice.range};
    // An identical entry, built-in or custom, is refused rather than added twice.
    if (tables.FindGasRange(entry) != kNoGasRange)
        return {std::nullopt, "Gas dectector is already defined."};
    return {entry, {}};
}

CustomGasLists CustomGasListsOf(const CGasTables& tables)
{
    CustomGasLists lists;
    lists.gasRanges = CustomOnly(tables.GasRangeList(), kBuiltInGasRangeCount);
    lists.units = CustomOnly(tables.UnitList(), kBuiltInUnitCount);
    // Gases are taken straight from the custom table, so j is already the custom position; only
    // their names come from GasName.
    for (std::size_t j = 0; j < tables.Custom().gases.size(); ++j)
        lists.gases.push_back({tables.GasName(kBuiltInGasCount + static_cast<int>(j)), static_cast<int>(j), true});
    SortNameList(lists.gases);
    return lists;
}
