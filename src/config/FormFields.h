#pragma once
// What a multi-channel dialog shows in one control, and which controls have been set.
//
// A control shows a value or nothing: an empty edit, a combo with no selection, a check box or
// date picker that stands for several channels that differ. A control is set when the
// technician has changed it, or the dialog filled it on the technician's word (a gas range
// chosen, "Defaults", a file loaded). Only set controls are written, to every selected channel;
// every other field keeps each channel's own value, so a value is never rewritten from its
// rounded display and a "no common value" mark never reaches a board. Every control that shows
// a value is checked all the same, so a board's value the dialog would refuse is not passed over.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

inline constexpr int kNoChoice = -1;

struct FormValue {
    std::string text;           // an edit's text (8-bit, Windows-1252 for names and locations)
    int choice = kNoChoice;     // a combo's item or a check box's state (0 or 1)
    std::optional<int64_t> time; // a date picker's wall time, ms since 1970 in the board's zone

    bool Blank() const { return text.empty() && choice < 0 && !time; }
    bool operator==(const FormValue&) const = default;
};

template <std::size_t N> using FormFieldSet = std::bitset<N>;
template <std::size_t N> using FormValues = std::array<FormValue, N>;

// The controls "Apply" and "Save...." check: each set one (an emptied edit then fails its
// check) and each one that shows a value.
template <std::size_t N> FormFieldSet<N> FieldsToCheck(const FormValues<N>& shown, const FormFieldSet<N>& set)
{
    FormFieldSet<N> checked = set;
    for (std::size_t i = 0; i < N; ++i)
        if (!shown[i].Blank())
            checked.set(i);
    return checked;
}

// A refresh from the board: every control that has not been set takes the fresh value.
template <std::size_t N> void RefreshUnset(FormValues<N>& shown, const FormValues<N>& fresh, const FormFieldSet<N>& set)
{
    for (std::size_t i = 0; i < N; ++i)
        if (!set[i])
            shown[i] = fresh[i];
}
