/*
 * Packs and unpacks the 28-byte LEL current command byte by byte with memcpy, so offsets never
 * depend on struct layout or alignment, and turns the status record's sample words into row texts.
 * LelCurrentRequest and the two readers mirror each other: the code at 0, the interval at 2, then
 * six s32 at 4 to 24.
 */
#include "hwtest/LelCurrent.h"

#include <charconv>
#include <cstring>

namespace {

// Word `index` of the status record, counted in u16 from its start; index 14 reads bytes 28 and
// 29.
uint16_t Word(const LEL_CURRENT_STATUS& status, int index)
{
    uint16_t w = 0;
    std::memcpy(&w, status.m_bytes + 2 * index, sizeof w);
    return w;
}

template <class T> void Put(LEL_CURRENT_COMMAND& r, std::size_t offset, T v) { std::memcpy(r.m_bytes + offset, &v, sizeof v); }

template <class T> T Get(const LEL_CURRENT_COMMAND& r, std::size_t offset)
{
    T v{};
    std::memcpy(&v, r.m_bytes + offset, sizeof v);
    return v;
}

} // namespace

LelPidSettings LelPidSettingsOf(const SENSOR_HARDWARE_SETTINGS& s)
{
    return {s.m_pidSampleRateLelCurrent,        s.m_pidProportionalGainLelCurrent, s.m_pidIntegralGainLelCurrent,
            s.m_pidDerivativeGainLelCurrent,    s.m_pidProportionalLimitLelCurrent, s.m_pidIntegralLimitLelCurrent,
            s.m_pidDerivativeLimitLelCurrent};
}

LEL_CURRENT_COMMAND LelCurrentRequest(LelCurrentCode code, const LelPidSettings& s)
{
    LEL_CURRENT_COMMAND r{};
    Put(r, 0, static_cast<uint16_t>(code));
    // Defaults stop after the code, so every later byte keeps the 0 of value-initialisation.
    if (code == LEL_CURRENT_DEFAULTS)
        return r;
    // Only the low 16 bits of the interval go out.
    Put(r, 2, static_cast<uint16_t>(s.interval));
    const int32_t fields[] = {s.proportionalGain, s.integralGain, s.derivativeGain,
                              s.proportionalLimit, s.integralLimit, s.derivativeLimit};
    // Gains, then limits, at 4 + 4 x i: the derivative limit (i = 5) lands at 24 and ends at byte
    // 28.
    for (std::size_t i = 0; i < std::size(fields); ++i)
        Put(r, 4 + 4 * i, fields[i]);
    return r;
}

LelCurrentCode LelCurrentRequestCode(const LEL_CURRENT_COMMAND& r) { return static_cast<LelCurrentCode>(Get<uint16_t>(r, 0)); }

LelPidSettings LelCurrentRequestSettings(const LEL_CURRENT_COMMAND& r)
{
    return {Get<uint16_t>(r, 2),  Get<int32_t>(r, 4),  Get<int32_t>(r, 8),  Get<int32_t>(r, 12),
            Get<int32_t>(r, 16), Get<int32_t>(r, 20), Get<int32_t>(r, 24)};
}

LelSampleRow LelSampleTexts(const LEL_CURRENT_STATUS& status, int sensor, int sample, int32_t interval)
{
    // "%0.2f" in the C locale, whatever locale the program runs in.
    char current[24];
    // Hundredths to amps: a word of 1234 gives 12.34.
    const double amps = Word(status, LelCurrentWord(sensor, sample)) / 100.0;
    const auto end = std::to_chars(current, current + sizeof current, amps, std::chars_format::fixed, 2).ptr;
    // Time counts back from the newest sample: sample 3 at an interval of 50 gives "-150".
    return {std::to_string(-sample * interval), std::to_string(Word(status, LelPwmWord(sensor, sample))),
            std::string(current, end)};
}
