// test peripherals: the hardware tests ("Test Main PCB Hardware", "Test Sensor PCB Hardware").
// On a main board: backlight level, speaker volume and frequency, a sound, the charger, the OVP
// reset, strobe and buzzer, shown as MAIN_DIAGNOSTICS reports them. On a sensor card: the
// twelve test outputs' values and switches and the OVP reset, from SENSOR_READINGS. The OVP
// reset goes first: "OVP Reset must be on or pulsing for strobe or buzzer to work."
#include <functional>
#include <sstream>

#include "cli/TestBackend.h"
#include "hwtest/HardwareTest.h"
#include "protocol/Device.h"

namespace {

using std::chrono::milliseconds;

// Each request's effect must appear in the read-back diagnostics or readings within this time, or
// that request counts as failed.
constexpr milliseconds kReadBackLimit{1000};

// Parses text as an integer and keeps it only inside the inclusive range. A parse failure, a value
// below min and a value above max all give nullopt, so callers can assign and test in one
// expression.
std::optional<long long> InRange(const std::string& text, ValueRange range)
{
    const auto v = CliParseInt(text);
    if (!v || *v < range.min || *v > range.max)
        return std::nullopt;
    return v;
}

// "on" / "pulse" / "off" of an alarm output.
std::optional<int> AlarmOutputOption(const std::string& text, bool pulse)
{
    // Matching is exact and case-sensitive. "pulse" is accepted only when the caller allows it;
    // otherwise it falls through to nullopt like any unknown word.
    if (text == "on")
        return ALARM_OUTPUT_ON;
    if (text == "off")
        return ALARM_OUTPUT_OFF;
    if (pulse && text == "pulse")
        return ALARM_OUTPUT_PULSING;
    return std::nullopt;
}

// Only exact "on" and "off" are accepted; anything else, including other letter cases, is nullopt.
std::optional<bool> OnOff(const std::string& text)
{
    if (text == "on")
        return true;
    if (text == "off")
        return false;
    return std::nullopt;
}

// "A:B" split at the colon (or the equals sign).
std::optional<std::pair<std::string, std::string>> Pair(const std::string& text, char separator)
{
    // Splits at the first separator, so "a:b:c" gives "a" and "b:c"; a text without the separator
    // is rejected.
    const auto at = text.find(separator);
    if (at == std::string::npos)
        return std::nullopt;
    return std::pair{text.substr(0, at), text.substr(at + 1)};
}

// Holds what the command line asked for. An empty optional or list means leave that peripheral as
// the board reports it. Parse sets speakerFrequency together with speakerVolume and playMs
// together with playFrequency, so code that checks one of a pair dereferences the other.
struct Options {
    // main board
    std::optional<int> backlight, speakerVolume, speakerFrequency, playFrequency, playMs, charger, strobe, buzzer;
    // both
    std::optional<int> ovp;
    // sensor card: output -> value / switch
    std::vector<std::pair<int, int>> dac;
    std::vector<std::pair<int, bool>> switches;
    // Only the options that start a main-board request are tested here, since speakerFrequency and
    // playMs never appear without their partner. ovp is left out of both tests because both kinds
    // of device take it.
    bool AnyMain() const { return backlight || speakerVolume || playFrequency || charger || strobe || buzzer; }
    bool AnySensor() const { return !dac.empty() || !switches.empty(); }
};

class CPeripheralsJob final : public ITestJob {
public:
    explicit CPeripheralsJob(Options o) : m_o(std::move(o)) {}

    // Picks the test mode for the connected device and rejects options meant for the other kind
    // before anything is sent. A sensor card's OVP reset is a plain on/off, so pulsing is refused
    // there.
    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType == DEVICE_TYPE_MAIN) {
            if (m_o.AnySensor())
                return CError("--dac and --switch are for a sensor card");
            return uint32_t{TEST_MODE_HARDWARE};
        }
        if (deviceType == DEVICE_TYPE_SENSOR) {
            if (m_o.AnyMain())
                return CError("--backlight, --speaker, --play, --charger, --strobe and --buzzer are for a main board");
            if (m_o.ovp == ALARM_OUTPUT_PULSING)
                return CError("a sensor card's OVP reset is on or off");
            return uint32_t{TEST_MODE_HARDWARE};
        }
        return CError("the peripheral test is for a main board or a sensor card");
    }

    // Mode has already refused any other device type, so anything that is not a main board here is
    // a sensor card.
    int Run(CTestRun& run) override { return run.DeviceType() == DEVICE_TYPE_MAIN ? RunMain(run) : RunSensor(run); }

private:
    int RunMain(CTestRun& run)
    {
        CDevice& device = run.Device();
        // Decodes whatever diagnostics the device image currently holds; it does not ask the board
        // for new ones.
        auto state = [&] { return MainHardwareStateOf(device.Read(&DeviceImage::mainDiagnostics)); };
        auto show = [&] {
            const MainHardwareState s = state();
            run.Show("Backlight Level", static_cast<long long>(s.backlightLevel));
            run.Show("Speaker Volume", static_cast<long long>(s.speakerVolume));
            run.Show("Speaker Frequency", static_cast<long long>(s.speakerFrequency));
            run.Show("Charger Frequency", static_cast<long long>(s.chargerFrequency));
            run.Show("Backlight", s.backlight);
            run.Show("Speaker", s.speaker);
            run.Show("Charger", s.charger);
            run.Show("Strobe", s.strobe);
            run.Show("Buzzer", AlarmOutputText(s.buzzer));
            run.Show("OVP Reset", AlarmOutputText(s.ovpReset));
        };
        // The first read fills the image so that the first show and the starting value of wanted
        // reflect the board rather than an unread image.
        if (!Read(run, CMD_READ_MAIN_DIAGNOSTICS))
            return CLI_FAILED;
        show();
        // wanted starts as the board's current state and collects every change sent so far, so
        // each wait checks that all earlier settings still hold, not just the latest.
        MainHardwareState wanted = state();
        // One request, then the diagnostics until they show it.
        auto send = [&](const MAIN_TEST_COMMAND& request, const std::function<void(MainHardwareState&)>& change) {
            // wanted is updated before the write, so after a failure it holds the state the failed
            // request was meant to produce.
            change(wanted);
            if (!run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, request); }) ||
                !run.Wait(kReadBackLimit, [&] { return state() == wanted; }))
                return false;
            show();
            return true;
        };
        const Options& o = m_o;
        // Requests go one at a time in this order, OVP reset first because strobe and buzzer
        // depend on it, and the || chain stops at the first one that fails. If the board's state
        // then equals wanted, the request or wait failed on its own terms and only CLI_FAILED is
        // returned. Otherwise the board ended somewhere else, and that is reported. The play
        // request changes nothing in wanted, so its wait only needs the earlier settings to still
        // hold.
        if ((o.ovp && !send(OvpResetRequest(*o.ovp), [&](auto& s) { s.ovpReset = *o.ovp; })) ||
            (o.backlight &&
             !send(BacklightLevelRequest(static_cast<uint8_t>(*o.backlight)), [&](auto& s) { s.backlightLevel = *o.backlight; })) ||
            (o.speakerVolume && !send(SpeakerRequest(static_cast<uint8_t>(*o.speakerVolume), static_cast<uint16_t>(*o.speakerFrequency)),
                                      [&](auto& s) { s.speakerVolume = *o.speakerVolume, s.speakerFrequency = *o.speakerFrequency; })) ||
            (o.charger && !send(ChargerRequest(static_cast<uint16_t>(*o.charger)),
                                [&](auto& s) { s.chargerFrequency = *o.charger, s.charger = *o.charger != 0; })) ||
            (o.strobe && !send(StrobeRequest(*o.strobe != 0), [&](auto& s) { s.strobe = *o.strobe != 0; })) ||
            (o.buzzer && !send(BuzzerRequest(*o.buzzer), [&](auto& s) { s.buzzer = *o.buzzer; })) ||
            (o.playFrequency && !send(PlaySoundRequest(static_cast<uint16_t>(*o.playFrequency), static_cast<uint32_t>(*o.playMs)),
                                      [](auto&) {})))
            return state() == wanted ? CLI_FAILED : run.Fail("the main board did not set its peripherals as asked");
        // After all requests, each Hold pass asks for fresh diagnostics and shows them; the test
        // ends as passed only if Hold returns true.
        return run.Hold([&] {
            device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
            show();
        }) ? run.End() : CLI_FAILED;
    }

    int RunSensor(CTestRun& run)
    {
        CDevice& device = run.Device();
        auto state = [&] { return SensorHardwareStateOf(device.Read(&DeviceImage::sensorReadings)); };
        auto show = [&] {
            const SensorHardwareState s = state();
            for (int i = 0; i < kSensorTestOutputs; ++i) {
                run.Show(SensorOutputName(i), static_cast<long long>(s.values[i]));
                run.Show(SensorOutputName(i) + " switch", s.switches[i]);
            }
            run.Show("OVP Reset", s.ovpReset);
        };
        if (!Read(run, CMD_READ_SENSOR_READINGS))
            return CLI_FAILED;
        show();
        // As on the main board, wanted collects every sent change, so each wait also rechecks the
        // outputs set earlier.
        SensorHardwareState wanted = state();
        auto send = [&](const SENSOR_TEST_COMMAND& request, const std::function<void(SensorHardwareState&)>& change) {
            change(wanted);
            if (!run.Request(CMD_SENSOR_TEST, [&] { return device.Write(CMD_SENSOR_TEST, request); }) ||
                !run.Wait(kReadBackLimit, [&] { return state() == wanted; }))
                return false;
            show();
            return true;
        };
        // The OVP reset is sent first. Mode has ruled out pulsing, so any value other than on
        // means off. Once ok is false, the && skips every further send.
        bool ok = !m_o.ovp || send(SensorOvpResetRequest(*m_o.ovp == ALARM_OUTPUT_ON), [&](auto& s) { s.ovpReset = *m_o.ovp == ALARM_OUTPUT_ON; });
        // Init-captures, because clang before 16 cannot capture a structured binding itself.
        for (auto [output, value] : m_o.dac)
            ok = ok && send(SensorOutputValueRequest(output, static_cast<uint16_t>(value)),
                            [o = output, v = value](auto& s) { s.values[o] = v; });
        // Switches follow all values, each list in command-line order. An output listed twice gets
        // two requests, and the later one wins in wanted.
        for (auto [output, on] : m_o.switches)
            ok = ok && send(SensorOutputSwitchRequest(output, on), [o = output, v = on](auto& s) { s.switches[o] = v; });
        if (!ok)
            return state() == wanted ? CLI_FAILED : run.Fail("the sensor card did not set its outputs as asked");
        return run.Hold([&] {
            device.RequestRead(CMD_READ_SENSOR_READINGS);
            show();
        }) ? run.End() : CLI_FAILED;
    }

    // Asks the board for the record behind command inside run.Request. The lambda always reports
    // success, so the outcome is whatever run.Request decides.
    static bool Read(CTestRun& run, uint8_t command)
    {
        return run.Request(command, [&] {
            run.Device().RequestRead(command);
            return true;
        });
    }

    Options m_o;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    Options o;
    auto bad = [](const std::string& what) { return CError(what); };
    // The assignment inside the condition stores the parsed value or nullopt. nullopt means the
    // text was given but was out of range or not a number.
    if (const auto t = args.Value("--backlight"); t && !(o.backlight = InRange(*t, kBacklightLevelRange)))
        return bad("--backlight takes a level of 0 to 100 %, not '" + *t + "'");
    if (const auto t = args.Value("--speaker")) {
        // For example, "440:50" gives frequency 440 and volume 50; both halves must be in range.
        const auto p = Pair(*t, ':');
        if (!p || !(o.speakerFrequency = InRange(p->first, kSpeakerFrequencyRange)) ||
            !(o.speakerVolume = InRange(p->second, kSpeakerVolumeRange)))
            return bad("--speaker takes HZ:PERCENT, 20 to 10000 Hz and 0 to 100 %, not '" + *t + "'");
    }
    if (const auto t = args.Value("--play")) {
        const auto p = Pair(*t, ':');
        if (!p || !(o.playFrequency = InRange(p->first, kSpeakerFrequencyRange)) ||
            !(o.playMs = InRange(p->second, kSoundDurationRange)))
            return bad("--play takes HZ:MS, 20 to 10000 Hz for 1 to 60000 ms, not '" + *t + "'");
    }
    if (const auto t = args.Value("--charger"); t && !(o.charger = InRange(*t, kChargerFrequencyRange)))
        return bad("--charger takes a frequency of 0 to 10000 Hz (0: off), not '" + *t + "'");
    if (const auto t = args.Value("--ovp"); t && !(o.ovp = AlarmOutputOption(*t, true)))
        return bad("--ovp takes on, pulse or off, not '" + *t + "'");
    if (const auto t = args.Value("--strobe")) {
        const auto on = OnOff(*t);
        if (!on)
            return bad("--strobe takes on or off, not '" + *t + "'");
        // Stored as 1 or 0 in the int option.
        o.strobe = *on;
    }
    if (const auto t = args.Value("--buzzer"); t && !(o.buzzer = AlarmOutputOption(*t, true)))
        return bad("--buzzer takes on, pulse or off, not '" + *t + "'");
    // --dac and --switch may repeat. Each occurrence adds one pair in command-line order, with the
    // output number limited to 0 through kSensorTestOutputs - 1.
    for (const std::string& t : args.Values("--dac")) {
        const auto p = Pair(t, '=');
        std::optional<long long> output, value;
        if (!p || !(output = InRange(p->first, {0, kSensorTestOutputs - 1})) || !(value = InRange(p->second, kSensorOutputRange)))
            return bad("--dac takes N=VALUE, output 0 to 11 and a value of 0 to 16384, not '" + t + "'");
        o.dac.emplace_back(static_cast<int>(*output), static_cast<int>(*value));
    }
    for (const std::string& t : args.Values("--switch")) {
        const auto p = Pair(t, '=');
        std::optional<long long> output;
        std::optional<bool> on;
        if (!p || !(output = InRange(p->first, {0, kSensorTestOutputs - 1})) || !(on = OnOff(p->second)))
            return bad("--switch takes N=on or N=off, output 0 to 11, not '" + t + "'");
        o.switches.emplace_back(static_cast<int>(*output), *on);
    }
    return std::unique_ptr<ITestJob>(std::make_unique<CPeripheralsJob>(std::move(o)));
}

} // namespace

OLVANE_TEST_BACKEND("peripherals",
                    "[--backlight PERCENT] [--speaker HZ:PERCENT] [--play HZ:MS] [--charger HZ] [--ovp on|pulse|off]\n"
                    "        [--strobe on|off] [--buzzer on|pulse|off]   main board\n"
                    "  test peripherals -d DEV [--dac N=VALUE]... [--switch N=on|off]... [--ovp on|off]   sensor card,\n"
                    "        outputs 0..11: LEL O2 Offset 1..4, LEL Current Control 1..4, 4-20 Output Control 1..4",
                    Parse);
