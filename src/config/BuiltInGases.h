#pragma once
// The built-in vocabulary of gas names, unit names, gas ranges and alarm setpoints.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#pragma pack(push, 1)
// One gas range: the five values a channel's gas is described by.
struct GAS_RANGE {
    uint8_t m_head;
    uint8_t m_gasIndex;
    uint8_t m_unitIndex;
    uint8_t m_format;
    int32_t m_range; // scaled
};
static_assert(sizeof(GAS_RANGE) == 8);
#pragma pack(pop)

inline bool operator==(const GAS_RANGE& a, const GAS_RANGE& b)
{
    return a.m_head == b.m_head && a.m_gasIndex == b.m_gasIndex && a.m_unitIndex == b.m_unitIndex &&
           a.m_format == b.m_format && a.m_range == b.m_range;
}

inline constexpr int kBuiltInGasCount = 40;       // gas index 40 + j is custom gas j
inline constexpr int kBuiltInUnitCount = 3;       // unit index 3 + j is custom unit j
inline constexpr int kBuiltInGasRangeCount = 114; // gas range index 114 + j is custom gas range j
inline constexpr int kCustomTableSize = 16;
inline constexpr int kCustomGasNameSize = 20;
inline constexpr int kCustomUnitNameSize = 6;
inline constexpr int kNoName = 255;      // gas or unit index of nothing
inline constexpr int kNoGasRange = -1;   // gas range index of nothing
inline constexpr int kHeadCount = 7;
inline constexpr int kHead420 = 3;
inline constexpr int kHeadVoc = 6;
inline constexpr uint8_t kGasCarbonDioxide = 3;
inline constexpr uint8_t kGasOxygen = 28;
inline constexpr GAS_RANGE kNoGasRangeEntry{255, 255, 255, 255, -1};

std::span<const GAS_RANGE> BuiltInGasRanges();
std::string_view BuiltInGasName(int index); // empty outside 0..39
std::string_view BuiltInUnitName(int index); // empty outside 0..2

// Setpoints of a built-in gas, unit and range.
struct ALARM_DEFAULTS {
    uint8_t m_gasIndex;
    uint8_t m_unitIndex;
    int32_t m_range;
    int32_t m_setpoints[3];
};
// The row for the gas, unit and range, or nullopt when the table has none.
std::optional<ALARM_DEFAULTS> FindAlarmDefaults(int gasIndex, int unitIndex, int32_t range);

