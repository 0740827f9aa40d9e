#pragma once
// The CALIBRATION_COMMAND the calibration procedures send with CMD_CALIBRATE: what each
// operation means, the parameter it carries and the channels it is for.
#include <cstdint>
#include <span>

#include "protocol/Records.h"

class CDevice;

enum CalibrationOperation : uint32_t {
    CALIBRATE_LEAVE = 1,            // the marked channels leave the procedure
    CALIBRATE_FRESH_AIR_SELECT = 2, // selected for a fresh-air adjustment
    CALIBRATE_FRESH_AIR_START = 3,
    CALIBRATE_GAS_SELECT = 4,       // selected for a gas adjustment
    CALIBRATE_GAS_START = 5,        // with each channel's auto-calibration value
    CALIBRATE_GAS_END = 6,          // the gas adjustment session ends; no channel marked
    CALIBRATE_DRIVE_420_OUTPUT = 8, // drive the marked outputs with their PWM values; none marked: stop
};

// The parameter that goes with an operation: 2000 with the starts, 60000 with the end of a gas
// session, else 0.
uint32_t CalibrationParameter(uint32_t operation);

// `marked` names the channels (as many as the board has, or fewer); `values` their values,
// read only for the marked channels.
CALIBRATION_COMMAND MakeCalibrationCommand(uint32_t operation, std::span<const bool> marked,
                                           std::span<const int32_t> values = {});

// Queues the command; on a main board the channel entries of MAIN_DIAGNOSTICS are read with it,
// so what the board does next shows at once. False when the device refused to queue it.
bool SendCalibrationCommand(CDevice& device, const CALIBRATION_COMMAND& command);
