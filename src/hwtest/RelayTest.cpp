/*
 * Implements label and parse helpers for relay names, and two relay test objects that turn list
 * selections into CMD_SET_RELAYS records. Each Select or ActivateAll builds the full new relay
 * state from what the lists show now and passes it to Set. Set sends nothing when the state equals
 * the shown one or the device refuses the write. A written state is recorded in the shown-output
 * object, so reads show it until the board reports. The main board object keeps system and main
 * relays together because both go out in one record.
 */
#include "hwtest/RelayTest.h"

#include <charconv>
#include <cstring>

#include "protocol/Device.h"

namespace {

std::optional<int> Number(std::string_view text)
{
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: from_chars stops at the first non-digit, so for "6x" end
    // falls short of the text's end and the text is refused.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string_view WithoutColon(std::string_view text)
{
    if (!text.empty() && text.back() == ':')
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string CardRelayLabel(int relay) { return std::to_string(relay) + ":"; }

// Index 13 gives card 13/8+1 = 2 and relay 13%8+1 = 6, which makes "2-6:".
std::string SystemRelayLabel(int index) { return std::to_string(index / 8 + 1) + "-" + std::to_string(index % 8 + 1) + ":"; }

std::string MainRelayLabel(int index) { return "R" + std::to_string(index + 1) + ":"; }

std::optional<int> ParseSystemRelay(std::string_view text)
{
    text = WithoutColon(text);
    // A dash selects the card-relay form: "6-1" gives (6-1)*8 + (1-1) = 40. Without a dash, the
    // text is the system relay number itself, checked against 0..63.
    if (const auto dash = text.find('-'); dash != std::string_view::npos) {
        const auto card = Number(text.substr(0, dash));
        const auto relay = Number(text.substr(dash + 1));
        if (!card || !relay || *card < 1 || *card > 8 || *relay < 1 || *relay > 8)
            return std::nullopt;
        return (*card - 1) * 8 + (*relay - 1);
    }
    const auto bit = Number(text);
    if (!bit || *bit < 0 || *bit >= kSystemRelayCount)
        return std::nullopt;
    return bit;
}

std::optional<int> ParseMainRelay(std::string_view text)
{
    text = WithoutColon(text);
    // Exactly two characters must remain once the colon is dropped, so "r3" and "R3:" both give
    // index 2.
    if (text.size() != 2 || (text[0] != 'R' && text[0] != 'r') || text[1] < '1' || text[1] > '4')
        return std::nullopt;
    return text[1] - '1';
}

// ---------------------------------------------------------------- relay card

uint8_t CCardRelayTest::Shown(Clock::time_point now)
{
    return m_shown.Shown(m_device.Read(&DeviceImage::relayStatus).m_relayStates, now);
}

bool CCardRelayTest::Select(int relay, bool activated, Clock::time_point now)
{
    // List 1 is bit 0, so relay 3 is bit 0x04; relay must be 1..8 for the shift to stay inside the
    // byte.
    const uint8_t bit = static_cast<uint8_t>(1u << (relay - 1));
    const uint8_t states = Shown(now);
    return Set(activated ? states | bit : states & ~bit, now);
}

bool CCardRelayTest::Set(uint8_t states, Clock::time_point now)
{
    // Returns before m_shown is touched, so a refused write leaves the lists showing the previous
    // state.
    if (states == Shown(now) || !m_device.Write(CMD_SET_RELAYS, uint32_t{states}))
        return false;
    m_shown.Written(states, now);
    return true;
}

// ---------------------------------------------------------------- main board

void CSystemRelayTest::RequestDiagnostics() { m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS); }

uint64_t CSystemRelayTest::Present() const { return m_device.Read(&DeviceImage::mainDiagnostics).m_systemRelaysPresent; }

CSystemRelayTest::States CSystemRelayTest::Reported() const
{
    const MAIN_STATUS status = m_device.Read(&DeviceImage::mainStatus);
    // Only the low four bits of the main relay word are kept, so any other bits the board reports
    // never reach the lists.
    return {status.m_systemRelayStates, static_cast<uint8_t>(status.m_mainRelayStates & kAllMainRelays)};
}

CSystemRelayTest::States CSystemRelayTest::Shown(Clock::time_point now) { return m_shown.Shown(Reported(), now); }

uint64_t CSystemRelayTest::ShownSystem(Clock::time_point now) { return Shown(now).system; }

uint8_t CSystemRelayTest::ShownMain(Clock::time_point now) { return Shown(now).main; }

bool CSystemRelayTest::SelectSystem(int index, bool activated, Clock::time_point now)
{
    // A system relay the diagnostics do not report as present is refused without anything being
    // sent.
    if ((Present() >> index & 1) == 0)
        return false;
    const States s = Shown(now);
    const uint64_t bit = uint64_t{1} << index;
    return Set(activated ? s.system | bit : s.system & ~bit, s.main, now);
}

bool CSystemRelayTest::SelectMain(int index, bool activated, Clock::time_point now)
{
    const States s = Shown(now);
    const uint8_t bit = static_cast<uint8_t>(1u << index);
    return Set(s.system, static_cast<uint8_t>(activated ? s.main | bit : s.main & ~bit), now);
}

bool CSystemRelayTest::DeactivateAll(Clock::time_point now) { return Set(0, 0, now); }

bool CSystemRelayTest::ActivateAll(Clock::time_point now)
{
    // Relays the board does not have stay as they are: nothing drives what is not there.
    return Set(Shown(now).system | Present(), kAllMainRelays, now);
}

bool CSystemRelayTest::Set(uint64_t system, uint8_t main, Clock::time_point now)
{
    const States wanted{system, main};
    // Both words are compared together, so a change to either one sends the whole record, with the
    // other word as shown.
    if (wanted == Shown(now))
        return false;
    SYSTEM_RELAYS_COMMAND record{};
    // The 64-bit system word fills bytes 0..7 in the host's byte order, and the main byte goes in
    // byte 8.
    std::memcpy(record.m_bytes, &system, sizeof system);
    record.m_bytes[8] = main;
    if (!m_device.Write(CMD_SET_RELAYS, record))
        return false;
    m_shown.Written(wanted, now);
    return true;
}
