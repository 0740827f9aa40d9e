#pragma once
// The clock records the PC writes: setting the time and setting the zone are separate writes of
// the same record, told apart by m_setMode.
#include <cstdint>

#include "protocol/ClockRecords.h"

// Mode 1: the time only; index and zone are zero.
DEVICE_CLOCK ClockSetTimeRecord(int64_t time);
// Mode 2: the zone only. Index -1 carries `custom`; a table index carries zeros.
DEVICE_CLOCK ClockSetTimeZoneRecord(int32_t index, const TIMEZONE_INFO& custom);
// The PC's clock in whole seconds, as ms since 1970 UTC: what "set the time now" sends.
int64_t PcClockNow();
