#pragma once
// The slave's holding registers, built from a source in the layout the monitor decodes.
#include <array>
#include <cstdint>

#include "modbus/ModbusRecords.h"
#include "sim/modbus/ModbusRegisterSource.h"

using ModbusRegisters = std::array<uint16_t, kModbusRegisterCount>;

ModbusRegisters EncodeModbusRegisters(const IModbusRegisterSource& source);
