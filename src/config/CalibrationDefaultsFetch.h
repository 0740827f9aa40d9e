#pragma once
// "Defaults" of the channel calibration dialog: asks the board for the factory calibration of a
// gas range (CMD_REQUEST_CALIBRATION_DEFAULTS) and waits, without blocking, for the board to
// report them ready and the scheduler to read them (CMD_READ_CALIBRATION_DEFAULTS). The board
// takes its time; the wait is for the answer itself, up to kLimit, never a fixed guess.
#include <chrono>
#include <cstdint>

#include "protocol/Records.h"

class CDevice;

class CCalibrationDefaultsFetch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kPoll{50};
    static constexpr std::chrono::milliseconds kLimit{5000};
    static constexpr const char* kNoAnswerText = "The board has not sent the calibration defaults.";

    enum class State { Idle, Waiting, Done, NoAnswer };

    explicit CCalibrationDefaultsFetch(CDevice& device) : m_device(device) {}

    void Start(const CALIBRATION_DEFAULTS_REQUEST& request, Clock::time_point now = Clock::now());
    // One step; the state it leaves.
    State Tick(Clock::time_point now = Clock::now());
    State Current() const { return m_state; }
    // The board's answer, once Done.
    CHANNEL_CALIBRATION Defaults() const;

private:
    CDevice& m_device;
    State m_state = State::Idle;
    uint32_t m_answerCount = 0; // the read's answer count that means our answer is in
    Clock::time_point m_deadline{};
};
