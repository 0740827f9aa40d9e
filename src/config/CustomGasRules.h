#pragma once
// The rules of the custom gas dialogs ("Custom Gas Ranges", "Add Custom Gas Range", "Add
// Custom Gas", "Add Custom Unit"), so each dialog only moves texts between its controls and
// these functions. Texts are 8-bit (Windows-1252); messages are the dialogs' own texts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/GasTables.h"

// "Add Custom Gas" OK: nullopt when `name` may be added, else the message to show.
std::optional<std::string> CheckNewCustomGas(const CGasTables& tables, std::string_view name);
// "Add Custom Unit" OK.
std::optional<std::string> CheckNewCustomUnit(const CGasTables& tables, std::string_view name);

// "Range:" of "Add Custom Gas Range": the first 29 characters as a scaled value.
std::optional<int32_t> ParseGasRangeText(std::string_view text);
// The format offered for a typed range (the user may pick another).
int PreselectedFormat(int32_t range, int head);

// What "Add Custom Gas Range" holds when "Add" is pressed; -1 and nullopt for nothing chosen.
struct GasRangeChoice {
    int head = -1;
    std::string gasText;
    std::string unitText;
    std::optional<int32_t> range;
    int format = -1;
};

struct GasRangeCheck {
    std::optional<GAS_RANGE> entry; // set when the dialog may close and hand the entry back
    std::string message;            // else the message to show; empty when the user said No
};

// Runs the checks of "Add" in order and stops at the first failure. An unknown gas or unit
// name is offered for creation through `askYesNo` (Yes and No buttons) and, on Yes, added to
// the custom tables at once; it stays there when a later check fails.
GasRangeCheck CheckAddGasRange(CGasTables& tables, const GasRangeChoice& choice,
                               const std::function<bool(const std::string& question)>& askYesNo);

// The three lists of "Custom Gas Ranges", sorted; each item's index is the entry's position
// in its custom table, the numbers CGasTables::DeleteCustom takes.
struct CustomGasLists {
    std::vector<NameListItem> gasRanges, gases, units;
};
CustomGasLists CustomGasListsOf(const CGasTables& tables);
