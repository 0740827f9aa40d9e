/*
 * Builds CALIBRATION_COMMAND records and queues them with CMD_CALIBRATE. Each operation carries a
 * fixed parameter and per-channel flags, plus values for the marked channels.
 */
#include "calibration/CalibrationCommand.h"

#include "protocol/Device.h"

uint32_t CalibrationParameter(uint32_t operation)
{
    switch (operation) {
    case CALIBRATE_FRESH_AIR_START:
    case CALIBRATE_GAS_START: return 2000;
    case CALIBRATE_GAS_END: return 60000;
    default: return 0;
    }
}

CALIBRATION_COMMAND MakeCalibrationCommand(uint32_t operation, std::span<const bool> marked,
                                           std::span<const int32_t> values)
{
    CALIBRATION_COMMAND command{};
    command.m_operation = operation;
    command.m_parameter = CalibrationParameter(operation);
    // The loop stops at whichever is shorter, marked or the record's channel array; unmarked
    // channels stay at 0 with a value of 0.
    for (std::size_t i = 0; i < marked.size() && i < std::size(command.m_channels); ++i) {
        if (!marked[i])
            continue;
        command.m_channels[i] = 1;
        // If values is shorter than marked, the remaining marked channels keep a value of 0.
        if (i < values.size())
            command.m_values[i] = values[i];
    }
    return command;
}

bool SendCalibrationCommand(CDevice& device, const CALIBRATION_COMMAND& command)
{
    if (!device.Write(CMD_CALIBRATE, command))
        return false;
    // The diagnostics read is queued only after the write has been accepted.
    if (device.DeviceType() == DEVICE_TYPE_MAIN)
        device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    return true;
}
