#pragma once
// The three boards the simulator models.
#include <cstdint>
#include <optional>
#include <string_view>

#include "protocol/Records.h"

enum class BoardKind { Main, Relay, Sensor };

// "main", "relay", "sensor"
std::optional<BoardKind> ParseBoardKind(std::string_view name);
std::string_view BoardKindName(BoardKind kind);
constexpr uint32_t DeviceTypeOf(BoardKind kind)
{
    return kind == BoardKind::Main ? DEVICE_TYPE_MAIN : kind == BoardKind::Relay ? DEVICE_TYPE_RELAY : DEVICE_TYPE_SENSOR;
}
