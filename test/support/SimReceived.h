#pragma once
// What a simulated board received, read from its trace: frames on a card's pty, reports on the
// main board's HID seam. Core and GUI tests check the bytes the board got with these.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "sim/SimulatedBoard.h"

struct Received {
    uint8_t command;
    std::vector<uint8_t> payload;
};

// Every command the board received, in order.
inline std::vector<Received> ReceivedCommands(const CSimulatedBoard& board)
{
    std::vector<Received> out;
    for (const TraceEntry& e : board.Trace()) {
        if (e.tx)
            continue;
        if (board.Kind() == BoardKind::Main) {
            if (e.bytes.size() >= 2)
                out.push_back({e.bytes[1], {e.bytes.begin() + 2, e.bytes.end()}});
        } else if (e.bytes.size() >= 4) {
            out.push_back({e.bytes[0], {e.bytes.begin() + 4, e.bytes.end()}});
        }
    }
    return out;
}

inline int CountReceived(const CSimulatedBoard& board, uint8_t command)
{
    int n = 0;
    for (const Received& r : ReceivedCommands(board))
        n += r.command == command;
    return n;
}

// The payloads of every `command` the board received, in order.
inline std::vector<std::vector<uint8_t>> ReceivedPayloads(const CSimulatedBoard& board, uint8_t command)
{
    std::vector<std::vector<uint8_t>> out;
    for (const Received& r : ReceivedCommands(board))
        if (r.command == command)
            out.push_back(r.payload);
    return out;
}

// The first u32 of every `command` the board received, in order (a test mode, LED bits...).
inline std::vector<uint32_t> ReceivedWords(const CSimulatedBoard& board, uint8_t command)
{
    std::vector<uint32_t> out;
    for (const auto& payload : ReceivedPayloads(board, command)) {
        uint32_t word = 0;
        if (!payload.empty())
            std::memcpy(&word, payload.data(), std::min<std::size_t>(payload.size(), sizeof word));
        out.push_back(word);
    }
    return out;
}

// The test modes the board was asked for (CMD_SET_TEST_MODE), in order.
inline std::vector<uint32_t> ModesReceived(const CSimulatedBoard& board)
{
    return ReceivedWords(board, CMD_SET_TEST_MODE);
}
