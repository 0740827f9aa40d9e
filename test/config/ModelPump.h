#pragma once
// A CDevice talking to the simulator's board model with no transport in between: each step
// moves a clock the test owns, hands the device the board's status and answers every command
// the device has pending, as the link thread would. The channel procedures then run against
// the real firmware behaviour, one deterministic step at a time.
#include <chrono>
#include <vector>

#include "protocol/Device.h"
#include "sim/BoardModel.h"

class CModelPump {
public:
    using Clock = CBoardModel::Clock;
    static constexpr int64_t k2024Ms = 1704067200000LL; // 2024-01-01 00:00:00 UTC

    explicit CModelPump(BoardKind kind) : m_now(Clock::now()), m_model(kind, m_now, true, k2024Ms)
    {
        // Identified, running, every record read.
        for (int i = 0; i < 100 && !(m_device.Identified() && m_device.AllChannelsIdle()); ++i)
            Step();
        Step(CBoardModel::kMainInitializeTime);
    }

    CDevice& Device() { return m_device; }
    CBoardModel& Model() { return m_model; }
    Clock::time_point Now() const { return m_now; }

    // One link tick: the time moves on, the status arrives, every pending command is answered.
    void Step(std::chrono::milliseconds elapsed = std::chrono::milliseconds(20))
    {
        m_now += elapsed;
        m_model.Advance(m_now);
        const uint32_t type = m_model.DeviceType();
        if (m_device.Identified() && type == DEVICE_TYPE_MAIN) {
            const std::vector<uint8_t> status = m_model.StatusRecord(m_now);
            m_device.DecodeResponse(RSP_MAIN_STATUS, status);
        }
        bool sent = false;
        for (int i = 0; i < 200; ++i) {
            OutgoingCommand c = m_device.GetNextCommand();
            if (c.command == CMD_NONE) {
                // The main board pushes its status; a card is asked for it when nothing else is due.
                if (sent || (type == DEVICE_TYPE_MAIN && m_device.Identified()))
                    break;
                c.command = CDevice::KeepAliveCommand(m_device.Identified() ? type : 0);
                c.length = 0;
            }
            sent = true;
            const BoardAnswer a = m_model.Handle(c.command, c.Payload(), m_now);
            m_device.DecodeResponse(a.type, a.record);
            m_commands.push_back(c.command);
        }
    }
    // Steps of 20 ms until `done` or `limit` has passed; true when `done`.
    template <class Done> bool StepUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        for (auto passed = std::chrono::milliseconds(0); passed < limit; passed += std::chrono::milliseconds(20)) {
            if (done())
                return true;
            Step();
        }
        return done();
    }
    int Sent(uint8_t command) const
    {
        int n = 0;
        for (uint8_t c : m_commands)
            n += c == command;
        return n;
    }
    void ClearSent() { m_commands.clear(); }

private:
    Clock::time_point m_now;
    CBoardModel m_model;
    CDevice m_device;
    std::vector<uint8_t> m_commands;
};
