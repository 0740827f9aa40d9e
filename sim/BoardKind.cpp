/*
 * Converts between board kinds and their lowercase names; an unknown name gives no value, and a
 * value outside the three kinds gives an empty name.
 */
#include "sim/BoardKind.h"

std::optional<BoardKind> ParseBoardKind(std::string_view name)
{
    if (name == "main")
        return BoardKind::Main;
    if (name == "relay")
        return BoardKind::Relay;
    if (name == "sensor")
        return BoardKind::Sensor;
    return std::nullopt;
}

std::string_view BoardKindName(BoardKind kind)
{
    switch (kind) {
    case BoardKind::Main: return "main";
    case BoardKind::Relay: return "relay";
    case BoardKind::Sensor: return "sensor";
    }
    return "";
}
