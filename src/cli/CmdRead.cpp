// olvane-cli read: one record read from the board through the scheduler, shown or saved as
// its configuration file.
#include <cstdio>

#include "cli/CliRecordTransfer.h"

namespace {

// The flags are read before OpenRecordTarget takes the rest of the arguments.
int Read(CCliArgs& args, const CliGlobals& globals)
{
    const bool json = args.Flag("--json");
    const auto output = args.Value("--output", "-o");
    CliRecordTarget target;
    if (int code = OpenRecordTarget(args, globals, target); code != CLI_OK)
        return code;
    // A record without a configuration file is rejected with -o before FetchRecord, so the board
    // is not asked for a record that cannot be saved.
    const auto kind = ReadableFileKind(*target.readable);
    if (output && !kind)
        return CliFail(CLI_USAGE, std::string(target.readable->name) + " has no configuration file");
    if (int code = FetchRecord(target); code != CLI_OK)
        return code;

    if (output) {
        // The saved file holds the record's bytes as read from the device, for the requested
        // channel.
        const auto bytes = ReadableBytes(*target.readable, target.board->Device(), target.channel);
        if (auto error = SaveConfigFile(*output, *kind, bytes))
            return CliFail(CLI_FAILED, *error);
        return CLI_OK;
    }
    ReadableRecord(*target.readable, target.board->Device(), target.channel).Write(json);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("read",
                   "read RECORD -d DEV [--channel N] [--json | -o FILE]\n"
                   "      one record: main-configuration, relay-configuration, sensor-configuration,\n"
                   "      main-hardware-settings, relay-hardware-settings, sensor-hardware-settings,\n"
                   "      channel-settings, channel-calibration, clock, main-diagnostics, sensor-readings;\n"
                   "      keys are the configuration-file keys where the field has one; -o saves the\n"
                   "      record as its configuration file (the first eight)",
                   Read);
