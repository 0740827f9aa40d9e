#pragma once
// Reads the trace files olvane-sim and olvane-cli write with --trace ("<ms> <tx|rx> <hex
// bytes>", one frame or report a line).
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// One frame or report: the command or response number and the payload. A card's frame is
// number, checksum, u16 length, payload; the main board's report is report id, number, payload.
struct TracedFrame {
    bool tx = false;
    int number = -1;
    std::vector<uint8_t> payload;
};

inline std::vector<TracedFrame> TracedFrames(const std::string& path, bool hid)
{
    std::vector<TracedFrame> frames;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        long long ms = 0;
        std::string direction;
        fields >> ms >> direction;
        std::vector<uint8_t> bytes;
        for (std::string hex; fields >> hex;)
            bytes.push_back(static_cast<uint8_t>(std::stoi(hex, nullptr, 16)));
        const std::size_t payloadAt = hid ? 2 : 4;
        if (bytes.size() < payloadAt)
            continue;
        frames.push_back({direction == "tx", bytes[hid ? 1 : 0], {bytes.begin() + payloadAt, bytes.end()}});
    }
    return frames;
}
