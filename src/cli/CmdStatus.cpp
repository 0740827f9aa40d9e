// olvane-cli status: the status records the board sends while the scheduler runs as usual.
#include <cstdio>

#include "cli/CliBoardRecords.h"
#include "cli/CliDevice.h"

namespace {

int Status(CCliArgs& args, const CliGlobals& globals)
{
    const auto device = args.Value("--device", "-d");
    const auto countText = args.Value("--count");
    const bool json = args.Flag("--json");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    const auto count = countText ? CliParseInt(*countText) : 1;
    if (!count || *count <= 0)
        return CliFail(CLI_USAGE, "--count needs a positive number");

    std::unique_ptr<CCliDevice> board;
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    // Nothing is asked for: a card answers the scheduler's keep-alives with its status, the
    // main board pushes its own. Each status notification after the identity is one record.
    long long printed = 0;
    auto last = std::chrono::steady_clock::now();
    while (printed < *count) {
        const auto event = board->Next(std::chrono::milliseconds(50));
        if (!event) {
            if (std::chrono::steady_clock::now() - last > kCliAnswerWait)
                return CliFail(CLI_FAILED, "no status from " + *device + " within 5000 ms");
            continue;
        }
        if (event->kind != CliEvent::Kind::Notify || event->code != DEVICE_NOTIFY_STATUS || !board->Device().Identified())
            continue;
        const auto status = StatusRecord(board->Device());
        if (!status)
            continue;
        last = std::chrono::steady_clock::now();
        ++printed;
        if (json) {
            std::printf("{\"record\":%s,%s}\n", JsonString(status->name).c_str(), status->record.JsonMembers().c_str());
        } else {
            std::printf("%s%s\n", printed > 1 ? "\n" : "", status->name.c_str());
            status->record.Print(stdout);
        }
        std::fflush(stdout);
    }
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("status",
                   "status -d DEV [--count N] [--json]\n"
                   "      N status records (default 1) as the board sends them; JSON lines with --json",
                   Status);
