#pragma once
// The relay tests (test mode 4), where every list reads "Inactive" or "Activated".
//   A relay card's "Set Relays": lists "1:".."8:" are bits 0..7 of m_relayStates of RELAY_STATUS
//   and of the u32 of CMD_SET_RELAYS in its 4-byte form.
//   A main board's "Set Relays": 64 system relays on the cards, list "c-r:" being system relay
//   (c-1) x 8 + (r-1), bit i of m_systemRelayStates of MAIN_STATUS; the main relays "R1:".."R4:",
//   bits 0..3 of m_mainRelayStates. Both go out together in the 9-byte form (u64, u8). Only the
//   system relays MAIN_DIAGNOSTICS reports present (m_systemRelaysPresent) can be switched,
//   "Activate All" included.
// A list shows what was just written until the board reports it (CShownOutput).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hwtest/LedTest.h"
#include "hwtest/ShownOutput.h"

class CDevice;

inline constexpr const char* kRelayInactiveText = "Inactive";
inline constexpr const char* kRelayActivatedText = "Activated";
inline constexpr int kCardRelayCount = 8;
inline constexpr int kSystemRelayCount = 64;
inline constexpr int kMainRelayCount = 4;
inline constexpr uint8_t kAllCardRelays = 0xFF;
inline constexpr uint8_t kAllMainRelays = 0x0F;

inline const char* RelayStateText(bool activated) { return activated ? kRelayActivatedText : kRelayInactiveText; }

std::string CardRelayLabel(int relay);   // relay 1..8: "1:".."8:"
std::string SystemRelayLabel(int index); // system relay 0..63: "1-1:".."8-8:"
std::string MainRelayLabel(int index);   // main relay 0..3: "R1:".."R4:"
// A system relay as a command line names it: "6-1" (or the list's own "6-1:") or its number
// 0..63; nullopt for anything else.
std::optional<int> ParseSystemRelay(std::string_view text);
// A main relay: "R1".."R4" (or "R1:"); the index 0..3.
std::optional<int> ParseMainRelay(std::string_view text);

class CCardRelayTest {
public:
    using Clock = std::chrono::steady_clock;
    explicit CCardRelayTest(CDevice& device) : m_device(device) {}

    // The relay byte the lists show.
    uint8_t Shown(Clock::time_point now = Clock::now());
    // List `relay` (1..8) set to "Activated" or "Inactive"; false when nothing was sent (no
    // change, or the scheduler refused the record).
    bool Select(int relay, bool activated, Clock::time_point now = Clock::now());
    bool DeactivateAll(Clock::time_point now = Clock::now()) { return Set(0, now); }
    bool ActivateAll(Clock::time_point now = Clock::now()) { return Set(kAllCardRelays, now); }
    // Every relay at once: bit i = relay i+1 activated.
    bool Set(uint8_t states, Clock::time_point now = Clock::now());

private:
    CDevice& m_device;
    CShownOutput<uint8_t> m_shown{kOutputReadBack};
};

class CSystemRelayTest {
public:
    using Clock = std::chrono::steady_clock;
    explicit CSystemRelayTest(CDevice& device) : m_device(device) {}

    // Asks the board which relays are present (and for its other diagnostics).
    void RequestDiagnostics();
    uint64_t Present() const;
    uint64_t ShownSystem(Clock::time_point now = Clock::now());
    uint8_t ShownMain(Clock::time_point now = Clock::now());
    // List `index` (0..63) or main relay `index` (0..3) set; false when nothing was sent.
    bool SelectSystem(int index, bool activated, Clock::time_point now = Clock::now());
    bool SelectMain(int index, bool activated, Clock::time_point now = Clock::now());
    // Every relay off, when any is on.
    bool DeactivateAll(Clock::time_point now = Clock::now());
    // Every present system relay and the four main relays on, when any of them is off.
    bool ActivateAll(Clock::time_point now = Clock::now());
    // Both words at once, as they are given.
    bool Set(uint64_t system, uint8_t main, Clock::time_point now = Clock::now());

private:
    struct States {
        uint64_t system = 0;
        uint8_t main = 0;
        bool operator==(const States&) const = default;
    };
    States Reported() const;
    States Shown(Clock::time_point now);

    CDevice& m_device;
    CShownOutput<States> m_shown{kOutputReadBack};
};
