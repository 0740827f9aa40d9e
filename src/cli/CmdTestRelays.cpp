// test relays / system-relays: the relay tests ("Set Relays"). A relay card's eight relays, or a
// main board's system relays on its relay cards and its four main relays; every list shows
// "Inactive" or "Activated". Only relays the board reports present can be switched.
#include <cstring>
#include <sstream>

#include "cli/TestBackend.h"
#include "hwtest/RelayTest.h"
#include "protocol/Device.h"

namespace {

using std::chrono::milliseconds;

// How long the board has to report what it was told.
constexpr milliseconds kReadBackLimit{1000};

// A list's label as a line's label: "6-1:" -> "6-1".
std::string Bare(std::string label)
{
    // Drops the last character, the trailing colon of a list label.
    label.pop_back();
    return label;
}

// Splits at commas. An empty text yields no parts, so an empty --set value selects no relays.
std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');)
        parts.push_back(part);
    return parts;
}

class CCardRelaysJob final : public ITestJob {
public:
    // An empty states means show and hold only; otherwise it is the complete mask, with relay n at
    // bit n-1.
    explicit CCardRelaysJob(std::optional<uint8_t> states) : m_states(states) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_RELAY)
            return CError("test relays is for a relay card; a main board's relays are test system-relays");
        return uint32_t{TEST_MODE_RELAYS};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        auto reported = [&] { return device.Read(&DeviceImage::relayStatus).m_relayStates; };
        auto show = [&] {
            const uint8_t states = reported();
            // Relay n is bit n-1 of the reported mask, so states 0x05 shows relays 1 and 3
            // activated.
            for (int relay = 1; relay <= kCardRelayCount; ++relay)
                run.Show(Bare(CardRelayLabel(relay)), RelayStateText(states >> (relay - 1) & 1));
        };
        show();
        if (m_states) {
            // The whole mask is written at once, so relays not listed become inactive. The wait
            // lasts until the reported mask equals it or kReadBackLimit runs out.
            if (!run.Request(CMD_SET_RELAYS, [&] { return device.Write(CMD_SET_RELAYS, uint32_t{*m_states}); }) ||
                !run.Wait(kReadBackLimit, [&] { return reported() == *m_states; }))
                return CLI_FAILED;
            show();
            // Rechecked after the wait so that a mismatch is reported as a failure instead of
            // passing.
            if (reported() != *m_states)
                return run.Fail("the relay card did not switch its relays as asked");
        }
        return run.Hold(show) ? run.End() : CLI_FAILED;
    }

private:
    std::optional<uint8_t> m_states;
};

CResult<std::unique_ptr<ITestJob>> ParseCard(CCliArgs& args)
{
    std::optional<uint8_t> states;
    if (const auto text = args.Value("--set")) {
        states = 0;
        // "1,3" sets bits 0 and 2, giving 0x05; a repeated relay just sets its bit again.
        for (const std::string& part : Split(*text)) {
            const auto relay = CliParseInt(part);
            if (!relay || *relay < 1 || *relay > kCardRelayCount)
                return CError("--set takes the relays to activate, 1 to 8, e.g. 1,3 (empty: none), not '" + *text + "'");
            *states |= static_cast<uint8_t>(1u << (*relay - 1));
        }
    }
    return std::unique_ptr<ITestJob>(std::make_unique<CCardRelaysJob>(states));
}

class CSystemRelaysJob final : public ITestJob {
public:
    CSystemRelaysJob(std::optional<uint64_t> system, uint8_t main) : m_system(system), m_main(main) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("test system-relays is for a main board; a relay card's relays are test relays");
        return uint32_t{TEST_MODE_RELAYS};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        CSystemRelayTest test(device);
        // The diagnostics must be read before Present, which gives the mask of system relays this
        // board has.
        if (!run.Request(CMD_READ_MAIN_DIAGNOSTICS, [&] {
                test.RequestDiagnostics();
                return true;
            }))
            return CLI_FAILED;
        const uint64_t present = test.Present();
        auto reported = [&] {
            const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
            // Main relay states are masked with kAllMainRelays so that other bits in that field
            // cannot break the comparison with wanted.
            return std::pair<uint64_t, uint8_t>{s.m_systemRelayStates, static_cast<uint8_t>(s.m_mainRelayStates & kAllMainRelays)};
        };
        // The lists of relays the board has, then the main relays.
        auto show = [&] {
            const auto [system, main] = reported();
            for (int i = 0; i < kSystemRelayCount; ++i)
                if (present >> i & 1)
                    run.Show(Bare(SystemRelayLabel(i)), RelayStateText(system >> i & 1));
            for (int i = 0; i < kMainRelayCount; ++i)
                run.Show(Bare(MainRelayLabel(i)), RelayStateText(main >> i & 1));
        };
        show();
        if (m_system) {
            // Any requested relay outside present is refused before anything is written. The loop
            // finds the lowest such bit, which exists because absent is nonzero.
            if (const uint64_t absent = *m_system & ~present) {
                int first = 0;
                while (!(absent >> first & 1))
                    ++first;
                return run.Fail("system relay " + Bare(SystemRelayLabel(first)) + " is not present on this board");
            }
            // The record holds the 64-bit system mask copied byte for byte, in host byte order,
            // into bytes 0 to 7, followed by the main relay mask in byte 8.
            SYSTEM_RELAYS_COMMAND record{};
            std::memcpy(record.m_bytes, &*m_system, 8);
            record.m_bytes[8] = m_main;
            const std::pair<uint64_t, uint8_t> wanted{*m_system, m_main};
            if (!run.Request(CMD_SET_RELAYS, [&] { return device.Write(CMD_SET_RELAYS, record); }) ||
                !run.Wait(kReadBackLimit, [&] { return reported() == wanted; }))
                return CLI_FAILED;
            show();
            if (reported() != wanted)
                return run.Fail("the main board did not switch its relays as asked");
        }
        return run.Hold(show) ? run.End() : CLI_FAILED;
    }

private:
    std::optional<uint64_t> m_system;
    uint8_t m_main;
};

CResult<std::unique_ptr<ITestJob>> ParseSystem(CCliArgs& args)
{
    std::optional<uint64_t> system;
    // Main relays default to none, so a --set listing only system relays makes every main relay
    // inactive. Without --set, system stays empty and nothing is written.
    uint8_t main = 0;
    if (const auto text = args.Value("--set")) {
        system = 0;
        for (const std::string& part : Split(*text)) {
            // Each part is tried first as a system relay, then as a main relay; the first parser
            // that accepts it decides.
            if (const auto bit = ParseSystemRelay(part)) {
                *system |= uint64_t{1} << *bit;
            } else if (const auto relay = ParseMainRelay(part)) {
                main |= static_cast<uint8_t>(1u << *relay);
            } else {
                return CError("--set takes system relays as card-relay (6-1) or bit numbers (0 to 63) and main relays "
                              "R1 to R4, e.g. 3-1,3-2,R1, not '" + *text + "'");
            }
        }
    }
    return std::unique_ptr<ITestJob>(std::make_unique<CSystemRelaysJob>(system, main));
}

} // namespace

OLVANE_TEST_BACKEND("relays", "[--set LIST]   relay card: the relays to activate, e.g. 1,3 (the others inactive)",
                    ParseCard);
OLVANE_TEST_BACKEND("system-relays",
                    "[--set LIST]   main board: system relays to activate, 6-1 or bit numbers, and R1..R4",
                    ParseSystem);
