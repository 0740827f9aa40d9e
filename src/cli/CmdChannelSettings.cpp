// olvane-cli channel-settings: what the channel settings dialog's "Apply" does, unattended.
// The listed channels get exactly the fields given, each keeping its own value in every other
// field; the checks, their order and texts are the dialog's. The write ends with the alarm
// action like the dialog's, and the channels the board did not confirm fail the command.
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "cli/CliDevice.h"
#include "config/ChannelListItems.h"
#include "config/ChannelRecordWrite.h"
#include "config/ChannelSettingsForm.h"
#include "config/CustomNameStorage.h"
#include "protocol/Device.h"

namespace F = ChannelSettingsField;

namespace {

// "1A,1B,3C" on the board's channel names.
CResult<std::vector<int>> ParseChannels(uint32_t deviceType, const std::string& list)
{
    std::vector<int> channels;
    std::size_t from = 0;
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string name = list.substr(from, comma - from);
        const auto channel = ChannelByName(deviceType, name);
        if (!channel)
            return CError("no channel '" + name + "' on this board");
        if (std::find(channels.begin(), channels.end(), *channel) == channels.end())
            channels.push_back(*channel);
        from = comma + 1;
    }
    std::sort(channels.begin(), channels.end());
    return channels;
}

// FIELD=VALUE: an edit takes the text as typed; a combo its item's text or its number.
std::optional<std::string> SetField(ChannelSettingsForm& form, ChannelSettingsFields& set, const std::string& assignment)
{
    const std::size_t equals = assignment.find('=');
    const auto field = ChannelSettingsFieldByName(assignment.substr(0, equals));
    if (equals == std::string::npos || !field || *field == F::GasRange)
        return "--set takes FIELD=VALUE with FIELD one of state, deadBand, noiseFilter, zeroCorrection, zeroFollower, "
               "channelStrobe, location, modbusAddress, alarm1Setpoint .. alarm3Strobe (the gas range is --gas-range)";
    const std::string value = assignment.substr(equals + 1);
    const std::vector<const char*> items = ChannelSettingsChoices(*field);
    FormValue shown;
    if (items.empty()) {
        shown.text = value;
    } else {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (value == items[i])
                shown.choice = static_cast<int>(i);
        const auto number = CliParseInt(value);
        if (shown.choice < 0 && number && *number >= 0 && *number < static_cast<long long>(items.size()))
            shown.choice = static_cast<int>(*number);
        if (shown.choice < 0) {
            std::string names;
            for (const char* item : items)
                names += (names.empty() ? "\"" : ", \"") + std::string(item) + "\"";
            return ChannelSettingsFieldName(*field) + " takes " + names + " or their numbers from 0";
        }
    }
    form[*field] = shown;
    set.set(*field);
    return std::nullopt;
}

int Run(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const auto channelList = args.Value("--channels", "-c");
    const auto gasRange = args.Value("--gas-range");
    const std::vector<std::string> assignments = args.Values("--set");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (!channelList)
        return CliFail(CLI_USAGE, "--channels LIST is required");
    if (!gasRange && assignments.empty())
        return CliFail(CLI_USAGE, "nothing to write: give --gas-range N or --set FIELD=VALUE");

    CGasTables tables;
    // The gas ranges are found by their names, custom ones too; a damaged names file would
    // let a channel's custom range be taken for a new one.
    if (const auto loaded = CCustomNameStorage(globals.dataDir).Load(tables); loaded.error)
        return CliFail(CLI_FAILED, *loaded.error);

    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    CDevice& dev = board->Device();
    const uint32_t deviceType = dev.DeviceType();
    if (ChannelCountOf(deviceType) == 0)
        return CliFail(CLI_FAILED, "the board has no gas channels");
    const auto channels = ParseChannels(deviceType, *channelList);
    if (!channels)
        return CliFail(CLI_USAGE, channels.Error());
    // The channels' records and the card slots as the board now holds them.
    if (!board->WaitUntil([&] { return dev.AllChannelsIdle() && !dev.IsPending(CMD_READ_MAIN_DIAGNOSTICS); },
                          kCliAnswerWait))
        return CliFail(CLI_FAILED, "the board did not send its channel settings");

    std::vector<ChannelSettingsEntry> selected;
    for (int c : *channels) {
        ChannelSettingsEntry e;
        e.settings = dev.ReadChannelSettings(c);
        e.gasRange = tables.ResolveChannel(e.settings).index;
        selected.push_back(e);
    }
    const MergedChannelSettings merged = MergeChannelSettings(tables, selected);
    ChannelSettingsForm form = ChannelSettingsFormOf(merged.record, merged.gasRange, merged.differing);
    ChannelSettingsFields set;
    // An unset channel shows defaults that are written as they stand, as in the dialog.
    if (merged.defaults) {
        set.set();
        set.reset(F::GasRange);
    }
    if (gasRange) {
        const auto index = CliParseInt(*gasRange);
        if (!index || *index < 0 || *index >= tables.GasRangeCount())
            return CliFail(CLI_USAGE, "--gas-range takes a gas range index (see gas-ranges)");
        const MAIN_DIAGNOSTICS diagnostics = dev.Read(&DeviceImage::mainDiagnostics);
        std::vector<bool> onCardSlot;
        for (int c : *channels)
            onCardSlot.push_back(ChannelOnSensorCardSlot(deviceType, diagnostics, c));
        if (const auto incompatible = CheckHeadCompatible(tables.Entry(static_cast<int>(*index)).m_head, onCardSlot))
            return CliFail(CLI_FAILED, *incompatible);
        // Every field but the location takes the range's defaults, as choosing it in the dialog does.
        const FormValue location = form[F::Location];
        const bool locationSet = set[F::Location];
        form = ChannelSettingsDefaultsForm(tables, static_cast<int>(*index), location.text);
        form[F::GasRange].choice = static_cast<int>(*index);
        set.set();
        set.set(F::Location, locationSet);
    }
    for (const std::string& assignment : assignments)
        if (auto problem = SetField(form, set, assignment))
            return CliFail(CLI_USAGE, *problem);

    const ChannelSettingsBuild build = BuildChannelSettings(tables, form, set);
    if (build.problem)
        return CliFail(CLI_FAILED, ChannelSettingsFieldName(build.problem->field) + ": " + build.problem->message);
    std::vector<std::pair<int, CHANNEL_SETTINGS>> records;
    for (int c : *channels)
        records.emplace_back(c, ChannelSettingsToWrite(dev.ReadChannelSettings(c), build));

    CChannelRecordWrite write(dev);
    write.StartSettings(std::move(records));
    while (!write.Poll())
        std::this_thread::sleep_for(CChannelRecordWrite::kPollPeriod);
    if (!write.Unconfirmed().empty())
        return CliFail(CLI_FAILED, write.UnconfirmedText(deviceType));
    std::printf("%s: written\n", ChannelNameList(deviceType, *channels).c_str());
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("channel-settings",
                   "channel-settings -d DEV --channels 1A,1B [--gas-range N] [--set FIELD=VALUE ...]\n"
                   "      writes to each listed channel exactly the fields given, as the channel settings\n"
                   "      dialog's Apply does: --gas-range fills every field but the location with that gas\n"
                   "      range's defaults; --set FIELD=VALUE sets one field as typed into the dialog (state,\n"
                   "      deadBand, noiseFilter, zeroCorrection, zeroFollower, channelStrobe, location,\n"
                   "      modbusAddress, alarm1Setpoint, alarm1OnDelay, alarm1OffDelay, alarm1Trigger,\n"
                   "      alarm1Type, alarm1Strobe, ... alarm3Strobe; a combo takes its item's text or number);\n"
                   "      every other field keeps each channel's own value. Exit 1 on a refused field or when\n"
                   "      the board has not confirmed every channel",
                   Run);
