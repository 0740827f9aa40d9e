// tz-table: the firmware's zone table made from this machine's zones, written as firmware source.
#include <cstdio>

#include "cli/CliCommand.h"
#include "clock/SystemTimeZoneSource.h"
#include "clock/TimeZoneTableGenerator.h"

namespace {

int TzTable(CCliArgs& args, const CliGlobals&)
{
    const auto path = args.Value("--output", "-o");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    if (!path || path->empty())
        return CliFail(CLI_USAGE, "tz-table needs -o FILE");

    const TIME_ZONE_LIST list = CSystemTimeZoneSource().Enumerate();
    if (list.m_error)
        return CliFail(CLI_FAILED, *list.m_error);
    for (const std::string& skipped : list.m_skipped)
        std::fprintf(stderr, "olvane-cli: zone left out: %s\n", skipped.c_str());

    CTimeZoneTableGenerator generator;
    generator.Build(list.m_zones);
    // The system's text alone, as the time-zone dialog shows it.
    if (auto error = WriteTimeZoneList(*path, generator.Text()))
        return CliFail(CLI_FAILED, error->Text());
    std::printf("%zu zones written to %s\n", generator.Zones().size(), path->c_str());
    return CLI_OK;
}

} // namespace

OLVANE_CLI_COMMAND("tz-table",
                   "tz-table -o FILE\n"
                   "      write the firmware's time-zone table, made from this machine's zones",
                   TzTable);
