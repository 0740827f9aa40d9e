#pragma once
// The steps of the board's fresh-air and gas adjustment as the PC reads them, the board's result
// texts, and the status text a channel's row shows for each step.
#include <cstdint>
#include <string_view>

enum class AdjustKind { FreshAir, Gas };

// m_calibrationState: 1 idle; fresh air 2 waiting for air, 3 and 4 adjusting, 5 finished; gas 6
// waiting for gas, 7 and 8 adjusting, 9 finished.
inline constexpr uint8_t kAdjustIdleStep = 1;
inline constexpr uint8_t WaitingStep(AdjustKind kind) { return kind == AdjustKind::FreshAir ? 2 : 6; }
inline constexpr uint8_t FinishedStep(AdjustKind kind) { return kind == AdjustKind::FreshAir ? 5 : 9; }
// The board is still working on the channel: waiting for air or gas, or adjusting.
inline constexpr bool IsRunningStep(AdjustKind kind, uint8_t step)
{
    return step >= WaitingStep(kind) && step < FinishedStep(kind);
}

// "Passed", "Sensor missing", ... "Calibrate at head" for 0 to 16; empty above.
std::string_view AdjustResultText(uint8_t result);

// The status of a channel when the dialog opens: "Offline" (state 1), empty (state 2), else
// "Not Used", or on a main board "Not Installed" when the channel's slot holds no sensor card.
std::string_view OpeningStatusText(uint8_t settingsState, bool mainBoard, bool slotHoldsSensorCard);

struct AdjustRowState {
    uint8_t step = 0;
    uint8_t result = 0;
    bool checked = false;
    uint8_t head = 0;         // below 3: a direct head, which the board calibrates itself
    uint8_t settingsState = 0; // CHANNEL_SETTINGS channel state
    bool blink = false;       // the once-a-second blink: a failure shows its prompt while set
};

// The status of a channel that takes part, for the step the board reports.
std::string_view AdjustStatusText(AdjustKind kind, const AdjustRowState& row);
// "Adjusting Fresh Air" / "Adjusting Gas": what a direct row shows as its adjustment starts.
std::string_view AdjustingText(AdjustKind kind);
