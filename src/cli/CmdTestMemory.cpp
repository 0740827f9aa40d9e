// test memory: the memory test ("Test SDRAM Memory") of every board: waits for the board's test
// memory, starts the test with the options (the dialog's defaults otherwise, start and end the
// board's whole memory), shows its progress and errors, and passes when the board stops with no
// error. Ctrl-C stops the board's test (test type 3) before the test mode is left.
#include <cstdio>

#include "cli/CliBoardTest.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/MemoryTest.h"
#include "protocol/Device.h"

namespace {

class CMemoryJob final : public ITestJob {
public:
    CMemoryJob(MemoryTestSettings settings, bool startGiven, bool endGiven)
        : m_settings(std::move(settings)), m_startGiven(startGiven), m_endGiven(endGiven)
    {
    }

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN && deviceType != DEVICE_TYPE_RELAY && deviceType != DEVICE_TYPE_SENSOR)
            return CError("the memory test is for a main board, a relay card or a sensor card");
        return uint32_t{TEST_MODE_MEMORY};
    }

    // Open starts fetching the board's test memory. The wait ends when Tick reports an error or
    // the state leaves Opening, or after kResultWait plus one tick. The start and end addresses
    // are known only after this.
    int Run(CTestRun& run) override
    {
        CMemoryTest test(run.Device());
        test.Open();
        std::optional<CError> failure;
        if (!run.Wait(CMemoryTest::kResultWait + kBoardTestTick, [&] {
                failure = test.Tick();
                return failure || test.State() != MemoryTestState::Opening;
            }))
            return CLI_FAILED;
        if (failure)
            return run.Fail(failure->Message());
        // Only an address not given on the command line is taken from the board's memory range, so
        // the two can be mixed.
        if (!m_startGiven)
            m_settings.start = MemoryAddressText(test.MemoryStart());
        if (!m_endGiven)
            m_settings.end = MemoryAddressText(test.MemoryEnd());
        run.Show("Start Address", m_settings.start);
        run.Show("End Address", m_settings.end);
        // Start returns an error when it refuses the settings, and the test fails with that error.
        if (auto refused = test.Start(m_settings))
            return run.Fail(refused->Message());
        while (test.Running()) {
            // A predicate that is never true makes each Wait last one full tick, so the Wait fails
            // only when Going does.
            if (!run.Wait(kBoardTestTick, [&] { return false; })) {
                // Only on Ctrl-C or SIGTERM is the board's own test stopped, by sending Stop and
                // polling the memory test result until it is no longer running. Other failures
                // return at once; in every case RunTest then leaves the mode.
                if (CliInterrupted() &&
                    !StopBoardTest(run.Device(), [&] { return !test.Stop(m_settings); }, CMD_READ_MEMORY_TEST_RESULT,
                                   [&] {
                                       test.Tick();
                                       return !test.Running();
                                   }))
                    std::fprintf(stderr, "olvane-cli: the board did not report its memory test stopped\n");
                return CLI_FAILED;
            }
            test.Tick();
            Show(run, test);
        }
        // A last update after the test stops; Progress is not shown because Running is false.
        Show(run, test);
        // Any error count fails the test, and the message names the last error's address and data.
        if (test.Result().errorCount) {
            char text[96];
            std::snprintf(text, sizeof text, "%u memory errors, the last at %s reading %s", test.Result().errorCount,
                          test.ErrorAddressText().c_str(), test.ErrorDataText(m_settings.accessSize).c_str());
            return run.Fail(text);
        }
        return run.End();
    }

private:
    void Show(CTestRun& run, const CMemoryTest& test)
    {
        // Progress is updated only while the test runs, so its last line stays as it was.
        if (test.Running())
            run.Show("Progress", test.ProgressText());
        run.Show("Total", test.ErrorTotalText());
        run.Show("Address", test.ErrorAddressText());
        run.Show("Data", test.ErrorDataText(m_settings.accessSize));
    }

    MemoryTestSettings m_settings;
    bool m_startGiven;
    bool m_endGiven;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    MemoryTestSettings s;
    // Each option overrides the default in MemoryTestSettings only when given.
    if (const auto type = args.Value("--type")) {
        if (*type == "scope")
            s.type = MemoryTestType::ScopeLoop;
        else if (*type == "write-verify")
            s.type = MemoryTestType::WriteVerify;
        else if (*type == "full")
            s.type = MemoryTestType::FullTest;
        else
            return CError("--type takes scope, write-verify or full, not '" + *type + "'");
    }
    // Whether --start and --end were given is passed to the job, so Run fills in only the missing
    // ends from the board.
    const auto start = args.Value("--start");
    const auto end = args.Value("--end");
    if (start)
        s.start = *start;
    if (end)
        s.end = *end;
    if (const auto data = args.Value("--data"))
        s.data = *data;
    if (const auto access = args.Value("--access")) {
        if (*access == "read")
            s.accessType = MemoryAccessType::Read;
        else if (*access == "write")
            s.accessType = MemoryAccessType::Write;
        else
            return CError("--access takes read or write, not '" + *access + "'");
    }
    if (const auto size = args.Value("--size")) {
        if (*size == "8")
            s.accessSize = MemoryAccessSize::Bits8;
        else if (*size == "16")
            s.accessSize = MemoryAccessSize::Bits16;
        else if (*size == "32")
            s.accessSize = MemoryAccessSize::Bits32;
        else
            return CError("--size takes 8, 16 or 32, not '" + *size + "'");
    }
    // TestCountOption returns an optional count; if (*iterations) tests whether the option was
    // given, so --iterations 0 is stored too.
    const auto iterations = TestCountOption(args, "--iterations", 0, INT32_MAX);
    if (!iterations)
        return iterations.Error();
    if (*iterations)
        s.iterations = static_cast<int32_t>(**iterations);
    return std::unique_ptr<ITestJob>(std::make_unique<CMemoryJob>(std::move(s), start.has_value(), end.has_value()));
}

} // namespace

OLVANE_TEST_BACKEND("memory",
                    "[--type scope|write-verify|full] [--start HEX] [--end HEX] [--data HEX]\n"
                    "      [--access read|write] [--size 8|16|32] [--iterations N]   memory test; passes when the\n"
                    "      board stops with no error",
                    Parse);
