// olvane-cli identity: the identity record of the board, read as the first frame.
#include <cstdio>

#include "cli/CliBoardRecords.h"
#include "cli/CliDevice.h"

namespace {

// Opens the board, waiting at most the timeout, then prints its identity field as one record.
int Identity(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const auto timeoutText = args.Value("--timeout");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    // Without --timeout the wait is 5000 ms; text that does not parse and values of 0 or less are
    // rejected on the next line.
    const auto timeout = timeoutText ? CliParseInt(*timeoutText) : 5000;
    if (!timeout || *timeout <= 0)
        return CliFail(CLI_USAGE, "--timeout needs a number of milliseconds");

    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, std::chrono::milliseconds(*timeout), board); code != CLI_OK)
        return code;
    // Read only after Open has returned CLI_OK, so board is set here.
    const CCliRecord record = IdentityRecord(board->Device().Read(&DeviceImage::identity));
    record.Write(json);
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("identity",
                   "identity -d DEV [--timeout MS] [--json]\n"
                   "      the board's identity record (waits at most MS ms, default 5000)",
                   Identity);
