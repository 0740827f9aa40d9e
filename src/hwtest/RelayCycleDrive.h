#pragma once
// CRelayCycleDrive: what a relay cycle test does to the relay card. While a relay card is
// connected it holds the card in the relay test mode and, at every change period, changes its
// eight relays in the chosen order, each change undoing the one before:
//   Sequential   relay 1, then relay 2 (relay 1 off again), ... relay 8, relay 1, ...
//   Random       one relay chosen at random, never the one energised now
//   All At Once  all eight relays on, then all off, then on again, ...
// A lost connection stops nothing but the driving: it is logged, the timing goes on, and once a
// relay card is back the drive enters the test mode again and carries on. When the test ends it
// leaves the test mode (ticked on until the card confirms or the request fails).
//
// Threads: whoever ticks it (the poller's tick in the program, the loop of olvane-cli); it only
// raises flags in CDevice and reads its image.
#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

#include "protocol/TestModeRequest.h"

class CDevice;
class CServiceLog;

class CRelayCycleDrive {
public:
    using Clock = std::chrono::steady_clock;
    // After a failed entry into the test mode, the next attempt waits this long.
    static constexpr std::chrono::milliseconds kRetryAfter{5000};

    enum class State {
        WaitingForCard, // no relay card connected (or a retry is due)
        Entering,       // asking the card into the relay test mode
        Holding,        // the card is in the test mode; relays change every period
        Leaving,        // the test has ended: asking the card out of the test mode
        Released,       // nothing more to do
    };

    CRelayCycleDrive(CDevice& device, CServiceLog& log, int32_t relayOrder, uint32_t seed = std::random_device{}());

    // One step while the test runs; `periodElapsed` when a change period has just ended.
    void Tick(Clock::time_point now, bool periodElapsed);
    // The test has ended: from now on each Tick takes the card out of the test mode.
    void Release(Clock::time_point now);

    State GetState() const { return m_state; }
    // The relay bits last sent (bit 0 is relay 1).
    uint8_t Relays() const { return m_relays; }

private:
    bool CardConnected() const;
    void Enter(Clock::time_point now);
    void Lost();
    void Change();
    uint8_t NextRelays();
    void TickLeaving(Clock::time_point now);

    CDevice& m_device;
    CServiceLog& m_log;
    int32_t m_order;
    std::mt19937 m_random;
    State m_state = State::WaitingForCard;
    std::optional<CTestModeRequest> m_request;
    std::optional<Clock::time_point> m_retryAt;
    bool m_wasHeld = false;   // the card has been held before: a new entry is a resumption
    bool m_lossLogged = false;
    uint8_t m_relays = 0;
    int m_next = 0; // Sequential: the relay energised next
};
