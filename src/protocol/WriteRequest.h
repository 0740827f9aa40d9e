#pragma once
// CWriteRequest: one record or action written to the board and followed until the board has
// answered it, without waiting on the caller's thread. Its owner steps it with Tick() from a
// timer it already has (a dialog's QTimer); each step looks at the device image once.
//
//   Waiting       the command's flag is still raised, for at most kLimit
//   Acknowledged  the board took it (RSP_ACK)
//   Refused       the board refused it (RSP_ERROR); Text() is the service log's line
//   NotAnswered   no answer within kLimit, the write could not be raised, or the connection
//                 was lost meanwhile; Text() is "Failed to execute Last Command"
//
// Whatever the outcome, the scheduler reads the record again after the answer, so the device
// image shows what the board holds.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

class CDevice;

class CWriteRequest {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLimit{1000};

    enum class State { Waiting, Acknowledged, Refused, NotAnswered };

    // Copies `record` into the outgoing copy of `command` and raises its flag at `now`.
    CWriteRequest(CDevice& device, uint8_t command, std::span<const uint8_t> record,
                  Clock::time_point now = Clock::now());

    State Tick(Clock::time_point now = Clock::now());
    State Current() const { return m_state; }
    bool Finished() const { return m_state != State::Waiting; }
    uint8_t Command() const { return m_command; }
    // What the user is told when it did not go through; empty otherwise.
    std::string Text() const;

private:
    CDevice& m_device;
    uint8_t m_command;
    uint32_t m_refusalsBefore;
    Clock::time_point m_deadline;
    State m_state = State::Waiting;
};
