/*
 * Drives the relay card through a relay cycle test as a state machine advanced by Tick, with
 * Release turning it toward leaving the test mode. Entering and leaving both go through a
 * CTestModeRequest from CDevice::SetTestMode, which is ticked until it succeeds or fails. A failed
 * entry waits kRetryAfter before the next attempt. While holding, each elapsed period calls
 * Change, which picks the next relay byte with NextRelays and writes it with CMD_SET_RELAYS. A
 * tick that finds the card gone returns the drive to WaitingForCard through Lost.
 */
#include "hwtest/RelayCycleDrive.h"

#include "base/ServiceLog.h"
#include "hwtest/CycleTestStart.h"
#include "protocol/Device.h"

// The macro refers to m_log, so it only works inside member functions.
#define DRIVE_LOG(level, ...) LogMessage(m_log, __FILE__, __LINE__, (level), __VA_ARGS__)

namespace {
constexpr int kRelayCount = 8;
constexpr uint8_t kAllRelays = 0xFF;
} // namespace

CRelayCycleDrive::CRelayCycleDrive(CDevice& device, CServiceLog& log, int32_t relayOrder, uint32_t seed)
    : m_device(device), m_log(log), m_order(relayOrder), m_random(seed)
{
}

bool CRelayCycleDrive::CardConnected() const
{
    return m_device.Identified() && m_device.DeviceType() == DEVICE_TYPE_RELAY;
}

void CRelayCycleDrive::Tick(Clock::time_point now, bool periodElapsed)
{
    switch (m_state) {
    case State::WaitingForCard:
        if (!CardConnected()) {
            // Shares m_lossLogged with Lost, so a missing card is warned about once until the card
            // is held again.
            if (!m_lossLogged) {
                DRIVE_LOG(LOG_WARNING, "Relay cycle test: no relay card connected; its relays are driven once one is");
                m_lossLogged = true;
            }
            return;
        }
        // m_retryAt is only set after a failed entry; otherwise entry is attempted on the first
        // tick that sees the card.
        if (m_retryAt && now < *m_retryAt)
            return;
        Enter(now);
        return;
    case State::Entering:
        if (!CardConnected()) {
            Lost();
            return;
        }
        // Every case of this switch returns, so control never falls through into Holding.
        switch (m_request->Tick(now)) {
        // A timed-out write is only warned about; the request is kept and ticked again on the next
        // call.
        case TestModeState::WritesTimedOut:
            DRIVE_LOG(LOG_WARNING, "Relay cycle test: %s", m_request->Warning()->Message().c_str());
            return;
        case TestModeState::Failed:
            DRIVE_LOG(LOG_ERROR, "Relay cycle test: %s", m_request->Error()->Message().c_str());
            m_request.reset();
            m_retryAt = now + kRetryAfter;
            m_state = State::WaitingForCard;
            return;
        case TestModeState::Succeeded:
            m_request.reset();
            m_state = State::Holding;
            DRIVE_LOG(LOG_MAJOR, m_wasHeld ? "Relay cycle test: relay card back, driving its relays again"
                                           : "Relay cycle test: relay card held in the relay test mode");
            // Later entries are logged as resumptions, and the loss warning is re-armed. The first
            // change goes out at once instead of waiting for the next period.
            m_wasHeld = true;
            m_lossLogged = false;
            Change();
            return;
        default: return;
        }
    case State::Holding:
        if (!CardConnected()) {
            Lost();
            return;
        }
        if (m_device.GetTestState() != TEST_MODE_RELAYS) {
            // The card restarted or left the mode by itself: take it back.
            DRIVE_LOG(LOG_WARNING, "Relay cycle test: the relay card left the relay test mode");
            // No retry time is set here, so the next tick asks the card back into the mode
            // straight away.
            m_state = State::WaitingForCard;
            return;
        }
        if (periodElapsed)
            Change();
        return;
    case State::Leaving: TickLeaving(now); return;
    case State::Released: return;
    }
}

void CRelayCycleDrive::Enter(Clock::time_point now)
{
    m_retryAt.reset();
    m_request = m_device.SetTestMode(TEST_MODE_RELAYS, now);
    m_state = State::Entering;
}

void CRelayCycleDrive::Lost()
{
    if (!m_lossLogged)
        DRIVE_LOG(LOG_WARNING, "Relay cycle test: connection to the relay card lost; the test goes on");
    m_lossLogged = true;
    m_request.reset();
    m_state = State::WaitingForCard;
}

uint8_t CRelayCycleDrive::NextRelays()
{
    switch (m_order) {
    case RELAY_ORDER_RANDOM: {
        // One of the seven relays that are off now, so every change changes something.
        int current = -1;
        // current is the lit relay only when exactly one bit is set; with no bits or several bits
        // set it stays -1, and all eight relays may be picked.
        for (int i = 0; i < kRelayCount; ++i)
            if (m_relays == (1u << i))
                current = i;
        std::uniform_int_distribution<int> pick(0, current < 0 ? kRelayCount - 1 : kRelayCount - 2);
        int relay = pick(m_random);
        // Moving picks at or above current up by one maps 0..6 onto the seven other relays. With
        // current 3, a pick of 3 becomes 4 and a pick of 6 becomes 7, so relay 3 is never picked
        // twice running.
        if (current >= 0 && relay >= current)
            ++relay;
        return static_cast<uint8_t>(1u << relay);
    }
    // Toggles between all off and all on; any byte other than 0xFF, including the initial 0, leads
    // to all on.
    case RELAY_ORDER_ALL_AT_ONCE: return m_relays == kAllRelays ? 0 : kAllRelays;
    default: {
        // Any order other than random and all-at-once is treated as sequential. m_next cycles
        // through 0..7, giving 0x01, 0x02, ... 0x80 and then 0x01 again.
        const int relay = m_next;
        m_next = (m_next + 1) % kRelayCount;
        return static_cast<uint8_t>(1u << relay);
    }
    }
}

void CRelayCycleDrive::Change()
{
    // A change the card has not taken yet would be overwritten by this one and never reach it,
    // though logged as made: the next change waits for the next period instead.
    if (m_device.IsRelaysPending())
        return;
    // NextRelays is only reached past the pending check, so a skipped change does not advance the
    // sequential position or the random choice.
    m_relays = NextRelays();
    m_device.Write(CMD_SET_RELAYS, uint32_t{m_relays});
    DRIVE_LOG(LOG_MINOR, "Relay cycle test: relays set to 0x%02X", m_relays);
}

void CRelayCycleDrive::Release(Clock::time_point now)
{
    // Only a card that is held, or being asked into the mode, is asked out, and an entering
    // request is replaced by the leaving one. In every other case the drive is released at once.
    if ((m_state == State::Holding || m_state == State::Entering) && CardConnected()) {
        m_request = m_device.SetTestMode(TEST_MODE_NONE, now);
        m_state = State::Leaving;
    } else {
        m_request.reset();
        m_state = State::Released;
    }
}

void CRelayCycleDrive::TickLeaving(Clock::time_point now)
{
    if (!CardConnected()) {
        DRIVE_LOG(LOG_WARNING, "Relay cycle test: the relay card was lost before it left the relay test mode");
        m_request.reset();
        m_state = State::Released;
        return;
    }
    // Success and failure both end in Released; a failure is only logged because nothing is
    // attempted again.
    switch (m_request->Tick(now)) {
    case TestModeState::WritesTimedOut:
        DRIVE_LOG(LOG_WARNING, "Relay cycle test: %s", m_request->Warning()->Message().c_str());
        return;
    case TestModeState::Succeeded:
        DRIVE_LOG(LOG_MAJOR, "Relay cycle test: relay card out of the relay test mode");
        break;
    case TestModeState::Failed: DRIVE_LOG(LOG_ERROR, "Relay cycle test: %s", m_request->Error()->Message().c_str()); break;
    default: return;
    }
    m_request.reset();
    m_state = State::Released;
}
