/*
 * Parses the board tests' numeric options and stops a board-run test. A stop is raised, then the
 * test's record is read again whenever nothing is in flight. This goes on until the board reports
 * the stop, the bound passes or identification is lost.
 */
#include "cli/CliBoardTest.h"

#include <charconv>
#include <thread>

#include "cli/CliCommand.h"
#include "cli/TestBackend.h"
#include "protocol/Device.h"

std::optional<uint32_t> ParseTestCount(std::string_view text, uint32_t min, uint32_t max)
{
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // std::from_chars takes no sign, space or plus for an unsigned type, and overflow sets ec, so
    // "12abc", "-1" and "4294967296" all give nothing.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
        return std::nullopt;
    return value;
}

CResult<std::optional<uint32_t>> TestCountOption(CCliArgs& args, std::string_view name, uint32_t min, uint32_t max)
{
    const auto text = args.Value(name);
    if (!text)
        return std::optional<uint32_t>{};
    const auto value = ParseTestCount(*text, min, max);
    if (!value)
        return CError(std::string(name) + " takes a whole number from " + std::to_string(min) + " to " +
                      std::to_string(max) + ", not '" + *text + "'");
    return std::optional<uint32_t>(*value);
}

bool ReadTestRecord(CTestRun& run, uint8_t readCommand)
{
    return run.Request(readCommand, [&] {
        run.Device().RequestRead(readCommand);
        return true;
    });
}

bool StopBoardTest(CDevice& device, const std::function<bool()>& stop, uint8_t readCommand,
                   const std::function<bool()>& stopped, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    if (!stop())
        return false;
    while (std::chrono::steady_clock::now() < end && device.Identified()) {
        // stopped() is only looked at on a settled record: while the stop write or the last read
        // is still in flight, the loop just waits.
        if (!device.AnyWritePending() && !device.IsPending(readCommand)) {
            if (stopped())
                return true;
            device.RequestRead(readCommand);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}
