// The clock record comes from the board: its custom zone rule drives every local-time conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "clock/ClockTexts.h"
#include "protocol/DateTime.h"
#include "protocol/TimeZone.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    DEVICE_CLOCK record{};
    std::memcpy(&record, data, size < sizeof record ? size : sizeof record);
    CTimeZone zone;
    zone.Apply(record);
    DATE_TIME t;
    CDateTime(record.m_time).ToLocal(t, zone);
    FormatBoardTime(static_cast<BOARD_TIME>(record.m_time), zone);
    // Local fields from the rest of the input, as a picker or a file would give them.
    uint8_t f[7] = {};
    if (size > sizeof record)
        std::memcpy(f, data + sizeof record,
                    size - sizeof record < sizeof f ? size - sizeof record : sizeof f);
    const CDateTime back =
        CDateTime::FromLocal(static_cast<uint16_t>(f[0] | f[1] << 8), f[2], f[3], f[4], f[5], f[6], zone);
    back.ToLocal(t, zone);
    return 0;
}
