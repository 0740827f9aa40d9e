// olvane-cli read: one record read from the board through the scheduler.
#include <cstdio>

#include "cli/CliBoardRecords.h"
#include "cli/CliDevice.h"
#include "protocol/CommandSet.h"

namespace {

constexpr std::chrono::milliseconds kWait{5000};

std::string Names()
{
    std::string out;
    for (const auto& r : CliReadables())
        out += (out.empty() ? "" : ", ") + std::string(r.name);
    return out;
}

int Read(CCliArgs& args, const CliGlobals& globals)
{
    const auto name = args.Positional();
    const auto device = args.Value("--device", "-d");
    const auto channelText = args.Value("--channel");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (!name)
        return CliFail(CLI_USAGE, "RECORD is required: " + Names());
    const CliReadable* readable = FindReadable(*name);
    if (!readable)
        return CliFail(CLI_USAGE, "unknown record '" + *name + "': " + Names());
    if (!device)
        return CliFail(CLI_USAGE, "-d DEV is required");
    if (channelText && !readable->perChannel)
        return CliFail(CLI_USAGE, "--channel is for channel-settings and channel-calibration");
    const auto channel = channelText ? CliParseInt(*channelText) : 0;
    if (!channel || *channel < 0 || *channel >= kMaxChannels)
        return CliFail(CLI_USAGE, "--channel needs a channel number 0 to 31");

    std::string error;
    auto board = CCliDevice::ConnectIdentified(*device, globals, kWait, error);
    if (!board)
        return CliFail(CLI_FAILED, error);
    CDevice& dev = board->Device();
    const uint32_t type = dev.DeviceType();
    const bool fits = (type == DEVICE_TYPE_MAIN && readable->main) || (type == DEVICE_TYPE_RELAY && readable->relay) ||
                      (type == DEVICE_TYPE_SENSOR && readable->sensor);
    if (!fits)
        return CliFail(CLI_FAILED, *name + " is not a record of a " + std::string(DeviceTypeName(type)));
    if (readable->perChannel && type == DEVICE_TYPE_SENSOR && *channel >= kSensorCardChannels)
        return CliFail(CLI_FAILED, "a sensor card has channels 0 to 3");

    // Read afresh, whatever the scheduler fetched after the identity.
    const int ch = static_cast<int>(*channel);
    const uint8_t command = static_cast<uint8_t>(readable->readCommand + (readable->perChannel ? ch : 0));
    const std::size_t from = board->EventCount();
    dev.RequestRead(command);
    auto answered = [&] {
        if (readable->readCommand == CMD_READ_CHANNEL_SETTINGS)
            return dev.ChannelSettingsState(ch) == CHANNEL_IDLE;
        if (readable->readCommand == CMD_READ_CHANNEL_CALIBRATION)
            return dev.ChannelCalibrationState(ch) == CHANNEL_IDLE;
        return !dev.IsPending(command);
    };
    if (!board->WaitUntil([&] { return answered() && dev.Identified(); }, kWait))
        return CliFail(CLI_FAILED, "no answer to command " + std::to_string(command) + " within 5000 ms");
    if (auto refused = board->Refusal(from, command))
        return CliFail(CLI_FAILED, *refused);

    const CCliRecord record = ReadableRecord(*readable, dev, ch);
    record.Write(json);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("read",
                   "read RECORD -d DEV [--channel N] [--json]\n"
                   "      one record: main-configuration, relay-configuration, sensor-configuration,\n"
                   "      main-hardware-settings, relay-hardware-settings, sensor-hardware-settings,\n"
                   "      channel-settings, channel-calibration, clock, main-diagnostics, sensor-readings;\n"
                   "      keys are the configuration-file keys where the field has one",
                   Read);
