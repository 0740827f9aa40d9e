// olvane-cli gas-ranges: the CSV list of every gas range's channel defaults, built-in and the
// custom ones of the names file in the data folder.
#include "cli/CliCommand.h"
#include "config/CustomNameStorage.h"
#include "config/GasRangeCsv.h"
#include "config/GasTables.h"

namespace {

int Run(CCliArgs& args, const CliGlobals& globals)
{
    const auto out = args.Value("--output", "-o");
    if (auto usage = args.Finish(); !usage.empty())
        return CliFail(CLI_USAGE, usage);
    if (!out || out->empty())
        return CliFail(CLI_USAGE, "gas-ranges needs -o FILE.csv");

    CGasTables tables;
    // A damaged names file would silently drop the technician's custom ranges from the list.
    const auto loaded = CCustomNameStorage(globals.dataDir).Load(tables);
    if (loaded.error)
        return CliFail(CLI_FAILED, *loaded.error);
    if (auto error = WriteGasRangeCsv(tables, *out))
        return CliFail(CLI_FAILED, *error);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("gas-ranges",
                   "gas-ranges -o FILE.csv   write the defaults of every gas range (built-in and custom) as CSV",
                   Run);
