/*
 * Turns the board's adjustment steps and result codes into the status text of a row.
 * AdjustStatusText chooses the text from the step, the head kind, the checked flag and the blink.
 */
#include "calibration/AdjustTexts.h"

#include <array>

#include "calibration/CalibrationRows.h"

namespace {

constexpr std::string_view kUnknownStep = "???";
constexpr std::string_view kCalibrateAtHead = "Calibrate at head";

std::string_view Prompt(AdjustKind kind)
{
    return kind == AdjustKind::FreshAir ? "Apply zero air if needed" : "Apply Gas";
}

// State ONLINE gives an empty text, and any state other than offline or online gives "Not Used".
std::string_view IdleText(uint8_t settingsState)
{
    switch (settingsState) {
    case SETTINGS_STATE_OFFLINE: return "Offline";
    case SETTINGS_STATE_ONLINE: return "";
    default: return "Not Used";
    }
}

} // namespace

std::string_view AdjustResultText(uint8_t result)
{
    // The index is the board's result code, from 0 to 16.
    static constexpr std::array<std::string_view, 17> kTexts{
        "Passed",
        "Sensor missing",
        "Sensor too weak",
        "Sensor too strong",
        "Not enough span",
        "Negative Reading",
        "Span gas valve not OK",
        "Calculated zero is too low",
        "Calculated zero is too high",
        "Zero Failure",
        "Span Failure",
        "Calibration overscale",
        "LEL offset too high",
        "LEL null operation failed",
        "Not performed",
        "Sensor Not Stable",
        "Calibrate at head",
    };
    // A code of 17 or more gives an empty text.
    return result < kTexts.size() ? kTexts[result] : std::string_view{};
}

std::string_view OpeningStatusText(uint8_t settingsState, bool mainBoard, bool slotHoldsSensorCard)
{
    if (settingsState == SETTINGS_STATE_OFFLINE || settingsState == SETTINGS_STATE_ONLINE)
        return IdleText(settingsState);
    // A main-board channel whose slot holds no sensor card shows "Not Installed"; every other case
    // shows "Not Used".
    return mainBoard && !slotHoldsSensorCard ? "Not Installed" : "Not Used";
}

std::string_view AdjustingText(AdjustKind kind)
{
    return kind == AdjustKind::FreshAir ? "Adjusting Fresh Air" : "Adjusting Gas";
}

std::string_view AdjustStatusText(AdjustKind kind, const AdjustRowState& row)
{
    if (row.step == kAdjustIdleStep)
        return IdleText(row.settingsState);
    const uint8_t waiting = WaitingStep(kind);
    const uint8_t finished = FinishedStep(kind);
    if (row.step < waiting || row.step > finished)
        return kUnknownStep;
    const bool direct = IsDirectHead(row.head);
    // A direct finished row that failed alternates once a second between the prompt and its result
    // text; a non-direct row shows nothing.
    if (row.step == finished) {
        if (!direct)
            return "";
        if (row.result == 0)
            return AdjustResultText(0);
        return row.blink ? Prompt(kind) : AdjustResultText(row.result);
    }
    // A non-direct row in a running step shows "Calibrate at head" only while it is checked.
    if (!direct)
        return row.checked ? kCalibrateAtHead : "";
    if (row.step == waiting)
        return row.checked ? Prompt(kind) : "";
    // Adjusting: the gas dialog says so whether or not the row is still checked.
    if (kind == AdjustKind::Gas)
        return AdjustingText(kind);
    return row.checked ? AdjustingText(kind) : "";
}
