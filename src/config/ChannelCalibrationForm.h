#pragma once
// The channel calibration dialog's logic without its window: what it shows for the selected
// channels, the checks of "Apply" and "Save...." with their texts, the record each selected
// channel gets, and the request for the board's calibration defaults.
//
// Dates are shown and read in one zone, the board's, so a date nobody touched is written back
// as it was.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "config/FormFields.h"
#include "config/GasTables.h"

class CTimeZone;

// The dialog's controls, in the order "Apply" checks them.
namespace ChannelCalibrationField {
enum : std::size_t {
    Status,
    Minimum,
    Maximum,
    Zero,
    Span,
    AutoCal,
    AdcZero,
    AdcSpan,
    AdcOffset,
    LelCurrent,
    InstallDate,
    CalibrateDate,
    Reason,
    MinMaxSet,
    FreshAir,
    CalibratedGas,
    Count,
};
} // namespace ChannelCalibrationField

using ChannelCalibrationForm = FormValues<ChannelCalibrationField::Count>;
using ChannelCalibrationFields = FormFieldSet<ChannelCalibrationField::Count>;

// The reason combo's 18 texts and the status combo's three.
std::vector<const char*> CalibrationReasonChoices();
std::vector<const char*> CalibrationStatusChoices();

// A channel is listed in grey and cannot be selected unless it is offline or online.
bool ChannelCalibrationSelectable(const CHANNEL_SETTINGS& settings);

// One channel as the dialog holds it.
struct ChannelCalibrationEntry {
    CHANNEL_CALIBRATION calibration{};
    GAS_RANGE gas = kNoGasRangeEntry; // its gas range, the none entry when it has none
};

struct MergedChannelCalibration {
    CHANNEL_CALIBRATION record{};
    GAS_RANGE gas = kNoGasRangeEntry; // the first selected channel's: its head and format govern
    ChannelCalibrationFields differing;
};
// With no channel every field has no value. Readings differ all five when the gas ranges
// differ in unit, range or format.
MergedChannelCalibration MergeChannelCalibration(std::span<const ChannelCalibrationEntry> selected);

// The controls for a record shown with the head and format of `gas`: readings in its format,
// ADC values and the LEL current with "%d", dates as the board's wall time; -1, 65535, a head
// above 2 and every differing field show nothing.
ChannelCalibrationForm ChannelCalibrationFormOf(const CHANNEL_CALIBRATION& record, const GAS_RANGE& gas,
                                                const CTimeZone& zone, const ChannelCalibrationFields& differing = {});
// The controls that take input for a head: readings, ADC values, check boxes and reason for a
// direct head (below 3), the LEL current for RWGB (2) only; the status and dates always.
ChannelCalibrationFields ChannelCalibrationEnabled(int head);

struct ChannelCalibrationProblem {
    std::size_t field;
    std::string message;
};
struct ChannelCalibrationBuild {
    CHANNEL_CALIBRATION record{};
    ChannelCalibrationFields written; // the set fields that take input for the head
    std::optional<ChannelCalibrationProblem> problem;
};
// Checks the set controls and those that show a value, in the dialog's order, read with the
// head and format of the first selected channel's gas range; stops at the first failure.
ChannelCalibrationBuild BuildChannelCalibration(const ChannelCalibrationForm& form, const ChannelCalibrationFields& set,
                                                const GAS_RANGE& gas, const CTimeZone& zone);
// The record a channel of head `head` gets: the built fields and its own values in the others.
// A channel whose head is above 2 has no readings or ADC points (-1, 65535, offset 0), and one
// that is not RWGB no LEL current (65535).
CHANNEL_CALIBRATION ChannelCalibrationToWrite(const CHANNEL_CALIBRATION& own, int head,
                                              const ChannelCalibrationBuild& build);

// The payload of CMD_REQUEST_CALIBRATION_DEFAULTS for a gas range's head, range and gas name.
CALIBRATION_DEFAULTS_REQUEST CalibrationDefaultsRequest(const CHANNEL_SETTINGS& gasRangeDefaults);

// "Dates are in the board's time zone (-8 Pacific).": which zone the pickers show.
std::string CalibrationDateZoneText(const CTimeZone& zone);
