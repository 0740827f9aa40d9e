// olvane-cli calibration-defaults: the factory calibration the board holds for a channel's gas
// range, as the channel calibration dialog's "Defaults" asks for it: the request goes out, and
// the answer is waited for (bounded) until the board reports it ready and it has been read.
#include <thread>

#include "cli/CliBoardRecords.h"
#include "cli/CliDevice.h"
#include "config/CalibrationDefaultsFetch.h"
#include "config/ChannelCalibrationForm.h"
#include "protocol/ChannelNames.h"
#include "config/CustomNameStorage.h"
#include "protocol/Device.h"

namespace {

// Steps run in a fixed order: parse the arguments, load the gas tables, open the board, find the
// channel, wait for its settings, resolve its gas range, then fetch the defaults. Bad arguments
// exit with CLI_USAGE; anything the names file or the board refuses exits with CLI_FAILED.
int Run(CCliArgs& args, const CliGlobals& globals)
{
    const bool json = args.Flag("--json");
    const auto device = args.Value("--device", "-d");
    const auto channelName = args.Value("--channel", "-c");
    // Finish runs only after every option has been taken, so a leftover or unknown argument fails
    // as usage before any board is opened.
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (!channelName)
        return CliFail(CLI_USAGE, "--channel NAME is required");

    CGasTables tables;
    // The custom names must be loaded before ResolveChannel runs, since it looks the channel's
    // range up in these tables.
    if (const auto loaded = CCustomNameStorage(globals.dataDir).Load(tables); loaded.error)
        return CliFail(CLI_FAILED, *loaded.error);
    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    CDevice& dev = board->Device();
    const auto channel = ChannelByName(dev.DeviceType(), *channelName);
    if (!channel)
        return CliFail(CLI_USAGE, "no channel '" + *channelName + "' on this board");
    // The channel's settings are read only after every channel is idle, and the wait is bounded by
    // kCliAnswerWait.
    if (!board->WaitUntil([&] { return dev.AllChannelsIdle(); }, kCliAnswerWait))
        return CliFail(CLI_FAILED, "the board did not send its channel settings");

    const int gasRange = tables.ResolveChannel(dev.ReadChannelSettings(*channel)).index;
    // kNoGasRange means the settings matched no range in the tables, so there is nothing to build
    // a defaults request from.
    if (gasRange == kNoGasRange)
        return CliFail(CLI_FAILED, "channel " + *channelName + " has no gas range");
    CCalibrationDefaultsFetch fetch(dev);
    fetch.Start(CalibrationDefaultsRequest(tables.ChannelDefaults(gasRange)));
    CCalibrationDefaultsFetch::State state;
    // Tick is polled every kPoll until it leaves Waiting; any end other than Done is reported with
    // the fetch's own no-answer text.
    while ((state = fetch.Tick()) == CCalibrationDefaultsFetch::State::Waiting)
        std::this_thread::sleep_for(CCalibrationDefaultsFetch::kPoll);
    if (state != CCalibrationDefaultsFetch::State::Done)
        return CliFail(CLI_FAILED, CCalibrationDefaultsFetch::kNoAnswerText);
    const CHANNEL_CALIBRATION defaults = fetch.Defaults();
    // The values are printed under the channel calibration file's keys, as JSON when --json was
    // given.
    ConfigKeysRecord(ConfigFileKind::ChannelCalibration, &defaults).Write(json);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("calibration-defaults",
                   "calibration-defaults -d DEV --channel 1A [--json]\n"
                   "      asks the board for the factory calibration of the channel's gas range, as the\n"
                   "      channel calibration dialog's Defaults does, and shows it under the channel\n"
                   "      calibration file's keys; exit 1 when the board does not answer in time",
                   Run);
