#pragma once
// Builds board responses for CDevice tests.
#include <cstring>
#include <span>
#include <vector>

#include "protocol/Device.h"

template <class T> std::span<const uint8_t> Bytes(const T& record)
{
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

inline DEVICE_IDENTITY Identity(uint32_t type, bool clockSet = true)
{
    DEVICE_IDENTITY id{};
    id.m_deviceType = type;
    id.m_identityFlags = clockSet ? 1 : 0;
    return id;
}

// Answers every pending command with an empty acknowledge or a zeroed record until nothing is
// pending; returns the commands in the order they went out.
inline std::vector<int> Drain(CDevice& device, int limit = 200)
{
    std::vector<int> sent;
    for (int i = 0; i < limit; ++i) {
        OutgoingCommand c = device.GetNextCommand();
        if (c.command == CMD_NONE)
            break;
        sent.push_back(c.command);
        const bool read = c.length == 0;
        if (!read) {
            const uint8_t ack[] = {c.command};
            device.DecodeResponse(RSP_ACK, ack);
            continue;
        }
        // A zeroed record of the right size for the read, typed by the response that answers it.
        std::vector<uint8_t> record(2048, 0);
        uint8_t type = 0;
        for (int t = 1; t < 256 && !type; ++t)
            if (t != RSP_ACK && t != RSP_ERROR && AnswerNumber(static_cast<uint8_t>(t), record) == c.command)
                type = static_cast<uint8_t>(t);
        if (c.command == CMD_READ_IDENTITY) {
            DEVICE_IDENTITY id = device.Read(&DeviceImage::identity);
            std::memcpy(record.data(), &id, sizeof id);
        }
        device.DecodeResponse(type, record);
    }
    return sent;
}
