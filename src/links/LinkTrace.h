#pragma once
// An optional hook that sees every frame or report a link sends and receives, on the link's
// own thread (olvane-cli --trace). It must not block for long: the link waits for it.
#include <cstdint>
#include <functional>
#include <span>

enum class TraceDirection { Transmit, Receive };

using LinkTrace = std::function<void(TraceDirection, std::span<const uint8_t>)>;
