// calibrate: the fresh-air and gas adjustment and the 4-20 mA input and output calibration, as
// a factory station runs them. Each subcommand drives the same core procedure as its dialog and
// leaves the board as it found it on every way out: finished, timed out, interrupted (SIGINT,
// SIGTERM) or after a lost connection.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "base/JsonString.h"
#include "calibration/AdjustProcedure.h"
#include "calibration/CalibrationRows.h"
#include "calibration/ChannelList.h"
#include "calibration/Input420Procedure.h"
#include "calibration/Output420Procedure.h"
#include "cli/CliDevice.h"
#include "cli/CliInterrupt.h"
#include "protocol/RecordText.h"
#include "protocol/ScaledValue.h"

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kDefaultTimeout{600};
// How long the board has to read back what the procedure asked for, and how long a lost
// connection has to come back so the procedure can be left.
constexpr std::chrono::milliseconds kSettleWait{10000};

struct Options {
    std::optional<std::string> device;
    std::optional<std::string> channels;
    std::optional<std::string> timeout;
    std::optional<std::string> autocal;
    std::optional<std::string> point;
    std::optional<std::string> pwm;
    bool save = false;
    bool json = false;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Every record the procedures read has arrived: the channels' records, the 4-20 mA points and,
// on a main board, the live channel entries with the card slots (all asked for at the identity).
bool RecordsRead(CDevice& device)
{
    if (!device.Identified() || !device.AllChannelsIdle())
        return false;
    for (uint8_t c : {CMD_READ_MAIN_DIAGNOSTICS, CMD_READ_420_INPUT_CALIBRATION, CMD_READ_420_OUTPUT_CALIBRATION})
        if (device.IsPending(c))
            return false;
    return true;
}

// Connects, waits for the identity and the records, and takes the channel list in the board's
// names. CLI_OK, or the exit code once the failure is on stderr.
int OpenBoard(const Options& o, const CliGlobals& globals, std::unique_ptr<CCliDevice>& board,
              std::vector<int>& channels)
{
    if (!o.channels)
        return CliFail(CLI_USAGE, "--channels LIST is required (channel names such as 1A,3C or 1,2, or all)");
    if (int code = CCliDevice::Open(o.device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    CDevice& device = board->Device();
    const uint32_t type = device.DeviceType();
    if (ChannelCountOf(type) == 0)
        return CliFail(CLI_FAILED, "calibration needs a main board or a sensor card");
    if (!board->WaitUntil([&] { return RecordsRead(device); }, kSettleWait))
        return CliFail(CLI_FAILED, "the board's channel records did not arrive within " +
                                       std::to_string(kSettleWait.count()) + " ms");
    CResult<std::vector<int>> parsed = ParseChannelList(type, *o.channels);
    if (!parsed)
        return CliFail(CLI_USAGE, parsed.Error());
    channels = std::move(*parsed);
    return CLI_OK;
}

// The way out after the commands that leave a procedure were queued: they must reach the board.
// A connection that was lost gets the time to come back first (its reset dropped what was queued,
// so `leave` queues again once it has).
bool Leave(CCliDevice& board, const std::function<void()>& leave, std::initializer_list<uint8_t> commands)
{
    CDevice& device = board.Device();
    if (!device.Identified() && !board.WaitUntil([&] { return device.Identified(); }, kSettleWait))
        return false;
    leave();
    return board.WaitUntil(
        [&] {
            return device.Identified() &&
                   std::none_of(commands.begin(), commands.end(), [&](uint8_t c) { return device.IsPending(c); });
        },
        kSettleWait);
}

// ---- fresh air and gas ----

int RunAdjust(AdjustKind kind, const Options& o, const CliGlobals& globals)
{
    const char* name = kind == AdjustKind::FreshAir ? "fresh-air" : "gas";
    if (o.point || o.pwm || o.save)
        return CliFail(CLI_USAGE, std::string("calibrate ") + name + " takes no --point, --pwm or --save");
    if (o.autocal && kind != AdjustKind::Gas)
        return CliFail(CLI_USAGE, "--autocal is for calibrate gas");
    if (o.autocal && !ParseScaled(*o.autocal))
        return CliFail(CLI_USAGE, "--autocal " + *o.autocal + ": Enter a valid calibrated Auto Cal.");
    std::chrono::seconds timeout = kDefaultTimeout;
    if (o.timeout) {
        const auto seconds = CliParseInt(*o.timeout);
        if (!seconds || *seconds <= 0)
            return CliFail(CLI_USAGE, "--timeout SECONDS must be a positive number");
        timeout = std::chrono::seconds(*seconds);
    }

    std::unique_ptr<CCliDevice> board;
    std::vector<int> listed;
    if (int code = OpenBoard(o, globals, board, listed); code != CLI_OK)
        return code;
    CDevice& device = board->Device();
    const uint32_t type = device.DeviceType();
    const int count = ChannelCountOf(type);

    // Refused before anything is sent: every listed channel must take part. "all" is every
    // channel that does, as Select All checks them.
    std::array<bool, kMaxChannels> selected{};
    const DeviceImage image = device.ReadImage();
    const bool all = *o.channels == "all";
    std::erase_if(listed, [&](int channel) {
        return all && AdjustParticipationOf(type, image.channelSettings[static_cast<std::size_t>(channel)], true) !=
                          AdjustParticipation::TakesPart;
    });
    if (listed.empty())
        return CliFail(CLI_FAILED, "no channel of the board takes part in calibration");
    for (int channel : listed) {
        const CHANNEL_SETTINGS& settings = image.channelSettings[static_cast<std::size_t>(channel)];
        switch (AdjustParticipationOf(type, settings, true)) {
        case AdjustParticipation::TakesPart: break;
        case AdjustParticipation::ModbusHead:
            return CliFail(CLI_FAILED, "channel " + ChannelName(type, channel) + " does not take part: its head is " +
                                           std::string(HeadTypeLongName(settings.s_sensorHead)));
        default:
            return CliFail(CLI_FAILED, "channel " + ChannelName(type, channel) + " does not take part: " +
                                           std::string(OpeningStatusText(settings.s_channelState, type == DEVICE_TYPE_MAIN,
                                                                         SlotHoldsSensorCard(image, channel))));
        }
        selected[static_cast<std::size_t>(channel)] = true;
    }
    const std::span<const bool> selection(selected.data(), static_cast<std::size_t>(count));

    CatchCliInterrupt();
    // As the Calibrate tab and the dialog: calibrate mode for the listed channels, then the
    // procedure's opening, their selection and the start.
    device.SendOperatingMode(CalibrateOperatingMode(selection));
    CAdjustProcedure procedure(device, kind, selection);
    procedure.Open();
    procedure.Check(listed);
    if (o.autocal)
        procedure.SetAutocal(*o.autocal);

    auto print = [&](int row) {
        const std::string channel = ChannelName(type, row);
        const std::string text(procedure.SteadyStatus(row));
        if (o.json)
            std::printf("{\"channel\":%s,\"step\":%d,\"text\":%s}\n", JsonString(channel).c_str(), procedure.Step(row),
                        JsonString(text).c_str());
        else
            std::printf("%s %s\n", channel.c_str(), text.c_str());
        std::fflush(stdout);
    };
    std::vector<std::string> shown(static_cast<std::size_t>(count));
    for (int row : listed)
        shown[static_cast<std::size_t>(row)] = procedure.Row(row).status;
    auto showChanges = [&] {
        for (int row : listed) {
            const std::string text(procedure.SteadyStatus(row));
            if (text != shown[static_cast<std::size_t>(row)]) {
                shown[static_cast<std::size_t>(row)] = text;
                print(row);
            }
        }
    };

    enum class End { Finished, TimedOut, Interrupted, Lost } end = End::Finished;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool started = false;
    const auto startBy = std::chrono::steady_clock::now() + kSettleWait;
    while (true) {
        if (CliInterrupted()) {
            end = End::Interrupted;
            break;
        }
        if (!device.Identified()) {
            end = End::Lost;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            end = End::TimedOut;
            break;
        }
        procedure.Tick();
        showChanges();
        // The start once the board shows every listed channel waiting for air or gas (or after
        // a bounded wait), as a technician presses the button after the prompt.
        if (!started && (std::all_of(listed.begin(), listed.end(),
                                     [&](int row) { return procedure.Step(row) == WaitingStep(kind); }) ||
                         std::chrono::steady_clock::now() >= startBy)) {
            procedure.Start();
            started = true;
        }
        if (started && std::all_of(listed.begin(), listed.end(), [&](int row) { return procedure.Finished(row); }))
            break;
        std::this_thread::sleep_for(CAdjustProcedure::kTick);
    }

    const bool left = Leave(
        *board,
        [&] {
            procedure.Close();
            device.SendOperatingMode(RunningOperatingMode());
        },
        {CMD_CALIBRATE, CMD_SET_OPERATING_MODE});

    bool allPassed = true;
    for (int row : listed) {
        const std::string channel = ChannelName(type, row);
        int result = -1;
        std::string text;
        if (procedure.Finished(row)) {
            result = procedure.Result(row);
            text = std::string(AdjustResultText(procedure.Result(row)));
        } else {
            text = end == End::Interrupted ? "Interrupted" : end == End::Lost ? "Connection lost" : "Timed out";
        }
        allPassed = allPassed && result == 0;
        if (o.json)
            std::printf("{\"channel\":%s,\"result\":%d,\"text\":%s}\n", JsonString(channel).c_str(), result,
                        JsonString(text).c_str());
        else
            std::printf("%s %s\n", channel.c_str(), text.c_str());
    }
    std::fflush(stdout);
    if (!left)
        return CliFail(CLI_FAILED, "the channels could not be taken out of the procedure: the board did not answer");
    if (end == End::Lost)
        return CliFail(CLI_FAILED, "the connection was lost during the adjustment");
    return allPassed ? CLI_OK : CLI_FAILED;
}

// ---- 4-20 mA ----

std::optional<Point420> ParsePoint(const std::optional<std::string>& text)
{
    if (text && *text == "4")
        return Point420::At4mA;
    if (text && *text == "20")
        return Point420::At20mA;
    return std::nullopt;
}

// Refused before anything is sent: every listed channel must be in use for this calibration.
// "all" is every channel that is, as Select All checks them.
int CheckInUse(CCliDevice& board, std::vector<int>& listed, bool all, bool output)
{
    const DeviceImage image = board.Device().ReadImage();
    const uint32_t type = image.identity.m_deviceType;
    if (all)
        std::erase_if(listed, [&](int channel) { return !Channel420InUse(image, channel, output); });
    if (listed.empty())
        return CliFail(CLI_FAILED, output ? "no channel of the board has a 4-20 mA output"
                                          : "no channel of the board has a 4-20 mA transmitter in use");
    for (int channel : listed)
        if (!Channel420InUse(image, channel, output))
            return CliFail(CLI_FAILED, "channel " + ChannelName(type, channel) +
                                           (output ? " has no 4-20 mA output" : " has no 4-20 mA transmitter in use"));
    return CLI_OK;
}

// Fresh live channel entries: MAIN_DIAGNOSTICS read again on a main board, the next status of a
// sensor card.
int ReadLiveChannels(CCliDevice& board)
{
    CDevice& device = board.Device();
    if (device.DeviceType() == DEVICE_TYPE_MAIN)
        return board.Exchange(
            CMD_READ_MAIN_DIAGNOSTICS, [&] { return device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS), true; },
            [&] { return !device.IsPending(CMD_READ_MAIN_DIAGNOSTICS); });
    const auto until = std::chrono::steady_clock::now() + kCliAnswerWait;
    while (std::chrono::steady_clock::now() < until) {
        const auto e = board.Next(50ms);
        if (e && e->kind == CliEvent::Kind::Notify && e->code == DEVICE_NOTIFY_STATUS)
            return CLI_OK;
    }
    return CliFail(CLI_FAILED, "no status from the board within " + std::to_string(kCliAnswerWait.count()) + " ms");
}

// Saves the points through `save` (which writes only what changed) and waits for the board's
// answer; the writes before it (the end of the driving) go out first.
int SaveRecord(CCliDevice& board, uint8_t command, const std::function<void()>& save)
{
    CDevice& device = board.Device();
    return board.Exchange(
        command,
        [&] {
            save();
            return true;
        },
        [&] { return !device.IsPending(command) && !device.IsPending(CMD_CALIBRATE); });
}

int RunInput(const Options& o, const CliGlobals& globals)
{
    const std::optional<Point420> point = ParsePoint(o.point);
    if (!point)
        return CliFail(CLI_USAGE, "--point 4|20 is required");
    if (o.pwm || o.autocal || o.timeout)
        return CliFail(CLI_USAGE, "calibrate 420-input takes no --pwm, --autocal or --timeout");
    std::unique_ptr<CCliDevice> board;
    std::vector<int> listed;
    if (int code = OpenBoard(o, globals, board, listed); code != CLI_OK)
        return code;
    if (int code = CheckInUse(*board, listed, *o.channels == "all", false); code != CLI_OK)
        return code;
    if (int code = ReadLiveChannels(*board); code != CLI_OK)
        return code;
    CInput420Procedure procedure(board->Device());
    procedure.Open();
    procedure.Check(listed);
    procedure.SetPoint(*point);
    procedure.TakePoint();
    const uint32_t type = board->Device().DeviceType();
    for (int row : listed) {
        const std::string channel = ChannelName(type, row);
        const int at4 = procedure.Value(row, Point420::At4mA), at20 = procedure.Value(row, Point420::At20mA);
        if (o.json)
            std::printf("{\"channel\":%s,\"adc4mA\":%d,\"adc20mA\":%d}\n", JsonString(channel).c_str(), at4, at20);
        else
            std::printf("%s %d %d\n", channel.c_str(), at4, at20);
    }
    std::fflush(stdout);
    if (o.save)
        return SaveRecord(*board, CMD_WRITE_420_INPUT_CALIBRATION, [&] { procedure.Save(); });
    return CLI_OK;
}

int RunOutput(const Options& o, const CliGlobals& globals)
{
    const std::optional<Point420> point = ParsePoint(o.point);
    if (!point)
        return CliFail(CLI_USAGE, "--point 4|20 is required");
    if (!o.pwm)
        return CliFail(CLI_USAGE, "--pwm N is required");
    const CResult<uint16_t> pwm = CheckPwmText(*o.pwm, *point);
    if (!pwm)
        return CliFail(CLI_USAGE, "--pwm " + *o.pwm + ": " + pwm.Error().Text());
    if (o.autocal || o.timeout)
        return CliFail(CLI_USAGE, "calibrate 420-output takes no --autocal or --timeout");
    std::unique_ptr<CCliDevice> board;
    std::vector<int> listed;
    if (int code = OpenBoard(o, globals, board, listed); code != CLI_OK)
        return code;
    if (int code = CheckInUse(*board, listed, *o.channels == "all", true); code != CLI_OK)
        return code;
    CDevice& device = board->Device();
    const uint32_t type = device.DeviceType();

    CatchCliInterrupt();
    COutput420Procedure procedure(device);
    procedure.SetPoint(*point);
    procedure.Open();
    procedure.DriveAt(listed, *pwm);
    // The outputs carry the new value once the board reports it for every listed channel.
    const bool driven = board->WaitUntil(
        [&] {
            if (CliInterrupted() || !device.Identified())
                return true;
            procedure.Tick();
            const DeviceImage image = device.ReadImage();
            return std::all_of(listed.begin(), listed.end(), [&](int row) {
                return procedure.Row(row).live == std::to_string(*pwm) && LiveChannel(image, row).m_pwm == *pwm;
            });
        },
        kCliAnswerWait);
    const bool interrupted = CliInterrupted();
    const bool lost = !device.Identified();
    bool measured = driven && !interrupted && !lost;
    if (measured) {
        // One more reading, taken while the output carries the value.
        measured = ReadLiveChannels(*board) == CLI_OK;
        const DeviceImage image = device.ReadImage();
        for (int row : listed) {
            const std::string channel = ChannelName(type, row);
            const std::string milliamps = MilliampsText(LiveChannel(image, row).m_outputMicroamps);
            if (o.json)
                std::printf("{\"channel\":%s,\"pwm\":%d,\"current\":%s}\n", JsonString(channel).c_str(), *pwm,
                            JsonString(milliamps).c_str());
            else
                std::printf("%s %s\n", channel.c_str(), milliamps.c_str());
        }
        std::fflush(stdout);
    }
    if (measured && o.save) {
        // Save ends the driving, then stores the value; the end goes out whatever the answer.
        const int code =
            SaveRecord(*board, CMD_WRITE_420_OUTPUT_CALIBRATION, [&] { procedure.Save(); });
        if (code == CLI_OK || Leave(*board, [&] { procedure.End(); }, {CMD_CALIBRATE}))
            return code;
        return CliFail(CLI_FAILED, "the outputs could not be returned to normal: the board did not answer");
    }
    if (!Leave(*board, [&] { procedure.End(); }, {CMD_CALIBRATE}))
        return CliFail(CLI_FAILED, "the outputs could not be returned to normal: the board did not answer");
    if (interrupted)
        return CliFail(CLI_FAILED, "interrupted; the outputs are back to normal");
    if (lost)
        return CliFail(CLI_FAILED, "the connection was lost while driving the outputs");
    if (!driven)
        return CliFail(CLI_FAILED, "the board did not report the PWM value within " +
                                       std::to_string(kCliAnswerWait.count()) + " ms");
    return measured ? CLI_OK : CLI_FAILED;
}

int Calibrate(CCliArgs& args, const CliGlobals& globals)
{
    Options o;
    o.device = args.Value("--device", "-d");
    o.channels = args.Value("--channels");
    o.timeout = args.Value("--timeout");
    o.autocal = args.Value("--autocal");
    o.point = args.Value("--point");
    o.pwm = args.Value("--pwm");
    o.save = args.Flag("--save");
    o.json = args.Flag("--json");
    const std::optional<std::string> what = args.Positional();
    if (std::string problem = args.Finish(); !problem.empty())
        return CliFail(CLI_USAGE, problem);
    const std::string which = what ? Lower(*what) : std::string();
    if (which == "fresh-air")
        return RunAdjust(AdjustKind::FreshAir, o, globals);
    if (which == "gas")
        return RunAdjust(AdjustKind::Gas, o, globals);
    if (which == "420-input")
        return RunInput(o, globals);
    if (which == "420-output")
        return RunOutput(o, globals);
    return CliFail(CLI_USAGE, "calibrate needs fresh-air, gas, 420-input or 420-output");
}

} // namespace

OLVANE_CLI_COMMAND("calibrate",
                   "calibrate fresh-air|gas -d DEV --channels LIST [--autocal VALUE] [--timeout SECONDS] [--json]\n"
                   "      adjust the zero (fresh air) or the span (gas, with each channel's auto-calibration value or\n"
                   "      VALUE) of the listed channels (\"1A,3C\" on a main board, \"1,2\" on a sensor card, or all:\n"
                   "      every channel that takes part);\n"
                   "      one line per status change, then one per channel: Passed or the board's reason\n"
                   "  calibrate 420-input -d DEV --channels LIST --point 4|20 [--save] [--json]\n"
                   "      take each channel's present input count as its 4 mA or 20 mA point\n"
                   "  calibrate 420-output -d DEV --channels LIST --point 4|20 --pwm N [--save] [--json]\n"
                   "      drive the outputs with PWM value N, print each measured current; --save stores N",
                   Calibrate);
