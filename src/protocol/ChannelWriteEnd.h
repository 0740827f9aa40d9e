#pragma once
// How every write of channel records ends (the channel settings and calibration dialogs,
// olvane-cli write): once every channel of both kinds is idle again (the board has flagged the
// change and the scheduler has read the channels back), or after at most kMaxPolls polls
// kPollPeriod apart, CMD_ALARM_ACTION code 3 tells the board its channels were written. A board
// that never reports the change still gets the action, a little late.
#include <chrono>

class CDevice;

class CChannelWriteEnd {
public:
    static constexpr std::chrono::milliseconds kPollPeriod{100};
    static constexpr int kMaxPolls = 100;

    explicit CChannelWriteEnd(CDevice& device) : m_device(device) {}

    // One poll, every kPollPeriod after the channels were written. True once the alarm action
    // has been raised; later polls do nothing more.
    bool Poll();
    // The action went without every channel having become idle.
    bool TimedOut() const { return m_timedOut; }

private:
    CDevice& m_device;
    int m_polls = 0;
    bool m_done = false;
    bool m_timedOut = false;
};
