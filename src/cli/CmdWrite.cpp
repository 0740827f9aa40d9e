// olvane-cli write: a configuration file loaded and written to the board as the record it
// holds, then read back and compared.
#include <vector>

#include "cli/CliRecordTransfer.h"
#include "config/ConfigRecordCheck.h"

namespace {

int Write(CCliArgs& args, const CliGlobals& globals)
{
    const auto input = args.Value("--input", "-i");
    CliRecordTarget target;
    if (!input)
        return CliFail(CLI_USAGE, "-i FILE is required");
    if (int code = OpenRecordTarget(args, globals, target); code != CLI_OK)
        return code;
    const auto kind = ReadableFileKind(*target.readable);
    if (!kind)
        return CliFail(CLI_USAGE, std::string(target.readable->name) + " has no configuration file");
    // Unattended, a file of another kind must never reach the board as a record of zeros.
    std::vector<uint8_t> record(ConfigFileKindAt(*kind).recordSize);
    if (auto error = LoadConfigFile(*input, *kind, record, ConfigFileCheck::WholeKind))
        return CliFail(CLI_FAILED, *error);
    // What the record's dialog would refuse, a file does not get past either.
    if (auto problem = CheckConfigRecord(*kind, record))
        return CliFail(CLI_FAILED, std::string(problem->label) + " (" + problem->key + "): " + problem->message);
    return StoreRecord(target, record);
}

} // namespace

OLVANE_CLI_COMMAND("write",
                   "write RECORD -d DEV [--channel N] -i FILE\n"
                   "      loads a configuration file of the record's kind (main-configuration ...\n"
                   "      channel-calibration, as `read -o` saves them), checks it as the record's dialog\n"
                   "      would, writes it to the board, waits for the acknowledgement and checks the\n"
                   "      record the board sends back",
                   Write);
