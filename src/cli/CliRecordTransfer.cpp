/*
 * Turns the command line into a readable record on an open board, then reads or writes that record
 * with CCliDevice::Exchange. Exchange is given the command byte, a lambda that sends the command,
 * and a predicate that says the answer has come. For channel records, completion is judged by the
 * channel's state; for every other record it is judged by the command's pending flag. After a
 * write the record is read afresh, a channel record is then closed with the alarm action, and the
 * board's bytes are compared key by key with what was written.
 */
#include "cli/CliRecordTransfer.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "protocol/ChannelWriteEnd.h"
#include "protocol/CommandSet.h"
#include "protocol/RecordBytes.h"

namespace {

// Comma-separated names of every readable, for usage messages.
std::string Names()
{
    std::string out;
    for (const auto& r : CliReadables())
        out += (out.empty() ? "" : ", ") + std::string(r.name);
    return out;
}

uint8_t ChannelCommand(uint8_t base, const CliRecordTarget& target)
{
    // Per-channel commands are numbered on from the base, so channel 3 gives base + 3. Other
    // records use the base alone, whatever channel is set.
    return static_cast<uint8_t>(base + (target.readable->perChannel ? target.channel : 0));
}

// True once the record's read has been answered (a channel record back to idle).
bool ReadDone(const CliRecordTarget& target)
{
    const CDevice& dev = target.board->Device();
    switch (target.readable->readCommand) {
    // Channel records are tracked by their channel state rather than by a pending flag, so the
    // read counts as done once that state is back to idle.
    case CMD_READ_CHANNEL_SETTINGS: return dev.ChannelSettingsState(target.channel) == CHANNEL_IDLE;
    case CMD_READ_CHANNEL_CALIBRATION: return dev.ChannelCalibrationState(target.channel) == CHANNEL_IDLE;
    default: return !dev.IsPending(target.readable->readCommand);
    }
}

// True once the board has acknowledged or refused the write.
bool WriteDone(const CliRecordTarget& target, uint8_t command)
{
    const CDevice& dev = target.board->Device();
    switch (target.readable->readCommand) {
    // Any state other than write-pending ends the wait, so a refusal ends it just as an
    // acknowledgement does.
    case CMD_READ_CHANNEL_SETTINGS: return dev.ChannelSettingsState(target.channel) != CHANNEL_WRITE_PENDING;
    case CMD_READ_CHANNEL_CALIBRATION: return dev.ChannelCalibrationState(target.channel) != CHANNEL_WRITE_PENDING;
    default: return !dev.IsPending(command);
    }
}

// A written channel ends as the dialogs end it: CMD_ALARM_ACTION code 3 once every channel is
// idle again, or after the polls' bound whatever they do.
int EndChannelWrite(CCliDevice& board)
{
    CChannelWriteEnd end(board.Device());
    // The raise step blocks and polls CChannelWriteEnd every kPollPeriod until Poll returns true,
    // and then always reports success.
    auto raise = [&] {
        while (!end.Poll())
            std::this_thread::sleep_for(CChannelWriteEnd::kPollPeriod);
        return true;
    };
    const int code = board.Exchange(CMD_ALARM_ACTION, raise, [&] { return !board.Device().IsPending(CMD_ALARM_ACTION); });
    // A timed-out end is only a warning on stderr, and the exchange's code is still returned. The
    // bound printed is kMaxPolls times kPollPeriod, in milliseconds.
    if (code == CLI_OK && end.TimedOut())
        std::fprintf(stderr, "olvane-cli: not every channel was read back within %lld ms; the alarm action went anyway\n",
                     static_cast<long long>(CChannelWriteEnd::kMaxPolls * CChannelWriteEnd::kPollPeriod.count()));
    return code;
}

// The keys whose bytes differ between what was written and what the board sent back.
std::string DifferingKeys(ConfigFileKind kind, std::span<const uint8_t> wanted, std::span<const uint8_t> held)
{
    std::string out;
    // Only each key's bytes at its offset are compared, so bytes outside every key never count as
    // a difference.
    for (const ConfigKey& key : ConfigFileKindAt(kind).keys)
        if (std::memcmp(wanted.data() + key.offset, held.data() + key.offset, key.size) != 0)
            out += (out.empty() ? "" : ", ") + std::string(key.name);
    return out;
}

} // namespace

int OpenRecordTarget(CCliArgs& args, const CliGlobals& globals, CliRecordTarget& target)
{
    const auto name = args.Positional();
    const auto device = args.Value("--device", "-d");
    const auto channelText = args.Value("--channel");
    // Finish runs after every option has been taken, so leftover arguments are reported before
    // RECORD is checked.
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (!name)
        return CliFail(CLI_USAGE, "RECORD is required: " + Names());
    target.readable = FindReadable(*name);
    if (!target.readable)
        return CliFail(CLI_USAGE, "unknown record '" + *name + "': " + Names());
    if (channelText && !target.readable->perChannel)
        return CliFail(CLI_USAGE, "--channel is for channel-settings and channel-calibration");
    // Without --channel the channel is 0. A given value must parse and lie between 0 and
    // kMaxChannels - 1.
    const auto channel = channelText ? CliParseInt(*channelText) : 0;
    if (!channel || *channel < 0 || *channel >= kMaxChannels)
        return CliFail(CLI_USAGE, "--channel needs a channel number 0 to 31");
    target.channel = static_cast<int>(*channel);

    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, target.board); code != CLI_OK)
        return code;
    // The record's main, relay and sensor flags can be checked only once the board is open and its
    // type is known.
    const uint32_t type = target.board->Device().DeviceType();
    const CliReadable& r = *target.readable;
    const bool fits = (type == DEVICE_TYPE_MAIN && r.main) || (type == DEVICE_TYPE_RELAY && r.relay) ||
                      (type == DEVICE_TYPE_SENSOR && r.sensor);
    if (!fits)
        return CliFail(CLI_FAILED, *name + " is not a record of a " + std::string(DeviceTypeName(type)));
    // A sensor card has fewer channels than kMaxChannels, so a channel accepted above can still be
    // refused here.
    if (r.perChannel && type == DEVICE_TYPE_SENSOR && target.channel >= kSensorCardChannels)
        return CliFail(CLI_FAILED, "a sensor card has channels 0 to 3");
    return CLI_OK;
}

int FetchRecord(CliRecordTarget& target)
{
    const uint8_t command = ChannelCommand(target.readable->readCommand, target);
    // The lambda only requests the read, and ReadDone decides when the answer has arrived.
    auto read = [&] {
        target.board->Device().RequestRead(command);
        return true;
    };
    return target.board->Exchange(command, read, [&] { return ReadDone(target); });
}

int StoreRecord(CliRecordTarget& target, std::span<const uint8_t> record)
{
    const auto kind = ReadableFileKind(*target.readable);
    // Only records with a file kind can be written, and the bytes must be exactly that kind's
    // record size.
    if (!kind || record.size() != ConfigFileKindAt(*kind).recordSize)
        return CliFail(CLI_USAGE, std::string(target.readable->name) + " cannot be written");
    CDevice& dev = target.board->Device();
    const bool channelRecord = target.readable->perChannel;
    uint8_t command = 0;
    std::function<bool()> write;
    // Channel records go through the typed channel writes with the bytes converted by RecordFrom.
    // Every other record is sent as raw bytes with dev.Write, whose result becomes the lambda's
    // result.
    switch (target.readable->readCommand) {
    case CMD_READ_CHANNEL_SETTINGS:
        command = ChannelCommand(CMD_WRITE_CHANNEL_SETTINGS, target);
        write = [&] {
            dev.WriteChannelSettings(target.channel, RecordFrom<CHANNEL_SETTINGS>(record));
            return true;
        };
        break;
    case CMD_READ_CHANNEL_CALIBRATION:
        command = ChannelCommand(CMD_WRITE_CHANNEL_CALIBRATION, target);
        write = [&] {
            dev.WriteChannelCalibration(target.channel, RecordFrom<CHANNEL_CALIBRATION>(record));
            return true;
        };
        break;
    default:
        // Every other record's write command follows its read command.
        command = static_cast<uint8_t>(target.readable->readCommand + 1);
        write = [&] { return dev.Write(command, record); };
    }
    // The scheduler reads an acknowledged record back by itself; asking again once the write is
    // answered closes the moment between the two in which neither would show as pending.
    if (int code = target.board->Exchange(command, write, [&] { return WriteDone(target, command); });
        code != CLI_OK)
        return code;
    if (int code = FetchRecord(target); code != CLI_OK)
        return code;
    // Only channel records end with the alarm action, and it comes after the read-back.
    if (channelRecord)
        if (int code = EndChannelWrite(*target.board); code != CLI_OK)
            return code;
    // The comparison takes the bytes the device holds after the read-back and, for channel
    // records, after the write was ended.
    const auto held = ReadableBytes(*target.readable, dev, target.channel);
    if (std::string keys = DifferingKeys(*kind, record, held); !keys.empty())
        return CliFail(CLI_FAILED, "the board holds other values after the write: " + keys);
    return CLI_OK;
}
