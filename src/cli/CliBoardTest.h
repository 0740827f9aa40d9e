#pragma once
// What the olvane-cli backends of the board-run tests (memory, SD card, flash drive, save logs,
// Modbus loop-back) share: their numeric options, and stopping a test the board runs when the
// run ends early (Ctrl-C, SIGTERM), the way the dialog's Stop does, before the test mode is left.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/Error.h"

class CCliArgs;
class CDevice;
class CTestRun;

// How long a stop waits for the board to report its test stopped.
inline constexpr std::chrono::milliseconds kBoardStopWait{3000};
// How often a board test's records are read while it runs: the dialogs' tick.
inline constexpr std::chrono::milliseconds kBoardTestTick{100};

// A decimal u32 within [min, max]; nothing when `text` is not one.
std::optional<uint32_t> ParseTestCount(std::string_view text, uint32_t min = 0, uint32_t max = UINT32_MAX);
// The option `name` as such a count; the usage error names the option. `fallback` when absent.
CResult<std::optional<uint32_t>> TestCountOption(CCliArgs& args, std::string_view name, uint32_t min = 0,
                                                 uint32_t max = UINT32_MAX);

// Reads the record of `readCommand` afresh, while the run holds (CTestRun::Request).
bool ReadTestRecord(CTestRun& run, uint8_t readCommand);

// Raises `stop`, then reads `read` (which raises the record's read) and looks at `stopped` every
// 10 ms until the board reports the test stopped, `bound` passes or the connection is lost.
// Interrupts are not looked at: this is what answers one. False when the board did not stop.
bool StopBoardTest(CDevice& device, const std::function<bool()>& stop, uint8_t readCommand,
                   const std::function<bool()>& stopped, std::chrono::milliseconds bound = kBoardStopWait);
