// test modbus-loopback: the Modbus loop-back test ("Test MODBUS") of the main board: starts the
// board's RS-485 loop-back with --size and --iterations (the board's last values otherwise),
// shows its state and progress, and passes on "Test Passed". Ctrl-C stops the board's test
// (0 iterations) before the test mode is left.
#include <cstdio>

#include "cli/CliBoardTest.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/CommunicationTests.h"
#include "hwtest/MainTestCommand.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

namespace {

class CModbusJob final : public ITestJob {
public:
    CModbusJob(std::optional<uint32_t> size, std::optional<uint32_t> iterations) : m_size(size), m_iterations(iterations) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("the Modbus loop-back test is for a main board");
        return uint32_t{TEST_MODE_MODBUS};
    }

    // Reads the diagnostics first to refuse a test already running and to take the board's last
    // size and iteration count as defaults.
    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        auto read = [&] { return ReadTestRecord(run, CMD_READ_MAIN_DIAGNOSTICS); };
        auto diagnostics = [&] { return device.Read(&DeviceImage::mainDiagnostics); };
        if (!read())
            return CLI_FAILED;
        const MAIN_DIAGNOSTICS first = diagnostics();
        if (first.m_modbusTestState == MODBUS_TEST_TESTING)
            return run.Fail("a Modbus loop-back test is running already");
        // Without --size or --iterations, the board's last message size or iteration count is
        // used, so Run checks its range itself.
        const uint32_t size = m_size.value_or(first.m_modbusMessageSize);
        const uint32_t iterations = m_iterations.value_or(first.m_modbusIterations);
        if (iterations < kModbusIterationsMin || iterations > kModbusIterationsMax)
            return run.Fail("Enter a number between 1 and 9999999.");
        // ModbusButtonRequest works from the board's current state and maximum message size and
        // may refuse the size, in which case the test fails with its message.
        const auto request = ModbusButtonRequest(first.m_modbusTestState, first.m_modbusMaxMessageSize, size, iterations);
        if (!request)
            return run.Fail(request.Error().Message());
        run.Show("Message Size", static_cast<long long>(size));
        run.Show("Iterations", static_cast<long long>(iterations));
        // A failed start request still goes through StopOnInterrupt, because a Ctrl-C during the
        // exchange may have left the test started.
        if (!run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, *request); }))
            return StopOnInterrupt(device, size);
        // Reads the diagnostics once per tick and shows the status and the iterations done,
        // printing only changes. It ends when the state leaves MODBUS_TEST_TESTING, and passes
        // only on MODBUS_TEST_PASSED.
        for (;;) {
            if (!read())
                return StopOnInterrupt(device, size);
            const MAIN_DIAGNOSTICS d = diagnostics();
            run.Show("Status", std::string(ModbusTestStateText(d.m_modbusTestState)));
            run.Show("Progress", static_cast<long long>(d.m_modbusIterationsDone));
            if (d.m_modbusTestState != MODBUS_TEST_TESTING) {
                if (d.m_modbusTestState != MODBUS_TEST_PASSED)
                    return run.Fail("the Modbus loop-back test ended with \"" +
                                    std::string(ModbusTestStateText(d.m_modbusTestState)) + "\"");
                return run.End();
            }
            // Without a predicate, the Wait takes a full tick and fails only when Going does.
            if (!run.Wait(kBoardTestTick))
                return StopOnInterrupt(device, size);
        }
    }

private:
    // Used for every failure after the start request, but it stops the board's test only after
    // Ctrl-C or SIGTERM. It sends a loop-back request with 0 iterations and then polls the
    // diagnostics until the state leaves MODBUS_TEST_TESTING. It always returns CLI_FAILED, and if
    // the stop is not confirmed it also prints a warning.
    int StopOnInterrupt(CDevice& device, uint32_t size)
    {
        if (CliInterrupted() &&
            !StopBoardTest(device, [&] { return device.Write(CMD_MAIN_TEST, ModbusLoopbackRequest(size, 0)); },
                           CMD_READ_MAIN_DIAGNOSTICS, [&] {
                               return device.Read(&DeviceImage::mainDiagnostics).m_modbusTestState != MODBUS_TEST_TESTING;
                           }))
            std::fprintf(stderr, "olvane-cli: the board did not report its Modbus loop-back test stopped\n");
        return CLI_FAILED;
    }

    std::optional<uint32_t> m_size;
    std::optional<uint32_t> m_iterations;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    // The size range is checked at parse time; iterations are limited to the same range Run checks
    // for the board's defaults.
    const auto size = TestCountOption(args, "--size", 0, UINT16_MAX);
    if (!size)
        return size.Error();
    const auto iterations = TestCountOption(args, "--iterations", kModbusIterationsMin, kModbusIterationsMax);
    if (!iterations)
        return iterations.Error();
    return std::unique_ptr<ITestJob>(std::make_unique<CModbusJob>(*size, *iterations));
}

} // namespace

OLVANE_TEST_BACKEND("modbus-loopback",
                    "[--size N] [--iterations N]   RS-485 loop-back between the Modbus master and slave\n"
                    "      ports; passes on \"Test Passed\"",
                    Parse);
