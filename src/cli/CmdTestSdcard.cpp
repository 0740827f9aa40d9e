// test sdcard: the SD card test ("Test SD Card") of the main board: shows the card, runs the
// board's read/write test (--blocks from --first-block, --iterations; the dialog's defaults and
// the board's last values otherwise), its communication loop test (--communication) or a fill of
// --days of demonstration data, shows the progress and passes on "Test Passed" (the
// communication test: no failures). Ctrl-C stops the board's test (code 28) before the test
// mode is left.
#include <cstdio>
#include <cstdlib>

#include "cli/CliBoardTest.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/MainTestCommand.h"
#include "hwtest/StorageTexts.h"
#include "protocol/Device.h"

namespace {

class CSdcardJob final : public ITestJob {
public:
    // Holds the command-line choices. An empty firstBlock or iterations takes the board's last
    // value in Run, and blocks defaults to 5.
    struct Options {
        uint32_t blocks = 5;
        std::optional<uint32_t> firstBlock;
        std::optional<uint32_t> iterations;
        std::optional<double> days;
        bool communication = false;
    };
    explicit CSdcardJob(Options o) : m_o(o) {}

    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("the SD card test is for a main board");
        return uint32_t{TEST_MODE_SDCARD};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        auto read = [&] { return ReadTestRecord(run, CMD_READ_SDCARD_STATUS); };
        auto card = [&] { return ReadSdcardStatus(device.Read(&DeviceImage::sdcardStatus)); };
        if (!read())
            return CLI_FAILED;
        // The first status supplies the defaults and card facts that the request builders use.
        const SdcardStatus first = card();
        Show(run, first);
        // The request starts as the communication test. --days replaces it with a fill, and
        // without --communication a read/write test is built instead. Parse never lets --days and
        // --communication both be set.
        CResult<MAIN_TEST_COMMAND> request = MainTestRequest(MAIN_TEST_SDCARD_COMMUNICATION);
        if (m_o.days)
            request = SdcardFillTestRequest(first, *m_o.days);
        else if (!m_o.communication)
            request = SdcardReadWriteTestRequest(first, m_o.iterations.value_or(first.testIterations),
                                                 m_o.firstBlock.value_or(first.testBlock), m_o.blocks);
        // A builder can refuse its inputs; its message is reported as the test's failure, and
        // nothing is written.
        if (!request)
            return run.Fail(request.Error().Message());
        if (!run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, *request); }))
            return StopOnInterrupt(device);
        for (;;) {
            if (!read())
                return StopOnInterrupt(device);
            const SdcardStatus s = card();
            Show(run, s);
            // The test counts as running while a result is still pending, or while the card is
            // initializing or running its communication loop; only then does the loop keep
            // polling.
            const bool busy = s.testResult == SDCARD_RESULT_TESTING || s.cardState == SDCARD_STATE_INITIALIZING ||
                              s.cardState == SDCARD_STATE_TESTING_COMMUNICATION;
            if (!busy) {
                // The communication test passes on zero failures, for example 0 of 40 tries; the
                // other tests are judged by their result code.
                if (m_o.communication && !m_o.days)
                    return s.commFailures ? run.Fail(std::to_string(s.commFailures) + " of " +
                                                     std::to_string(s.commTries) + " communication tries failed")
                                          : run.End();
                if (s.testResult != 2)
                    return run.Fail("the SD card test ended with \"" + SdcardResultText(s.testResult) + "\"");
                return run.End();
            }
            if (!run.Wait(kBoardTestTick))
                return StopOnInterrupt(device);
        }
    }

private:
    static void Show(CTestRun& run, const SdcardStatus& s)
    {
        run.Show("Status", SdcardStateText(s.cardState));
        const uint64_t block = s.blockSize;
        // Sizes are left blank only when the card is disabled and its info is not valid; the block
        // count is shown regardless.
        const bool sizes = !(s.cardState == SDCARD_STATE_DISABLED && s.infoValid == 0);
        run.Show("Total Blocks", static_cast<long long>(s.totalBlocks));
        run.Show("Total Capacity", sizes ? SizeText(block * s.totalBlocks) : std::string());
        run.Show("Free Capacity", sizes ? SizeText(block * s.freeBlocks) + PercentText(s.freeBlocks, s.totalBlocks)
                                        : std::string());
        run.Show("Result", s.cardState == SDCARD_STATE_INITIALIZING ? std::string("Initializing")
                                                                    : SdcardResultText(s.testResult));
        // While the card is initializing, the progress is the initialization's; otherwise it is
        // the test's.
        run.Show("Progress", static_cast<long long>(s.cardState == SDCARD_STATE_INITIALIZING ? s.initProgress
                                                                                             : s.testProgress));
        run.Show("Tries", static_cast<long long>(s.commTries));
        run.Show("Failures", static_cast<long long>(s.commFailures));
    }

    static int StopOnInterrupt(CDevice& device)
    {
        // The stop is sent only after a Ctrl-C; any other failure just returns. The board counts
        // as stopped once no test result is pending and the communication loop has ended.
        if (CliInterrupted() &&
            !StopBoardTest(device, [&] { return device.Write(CMD_MAIN_TEST, MainTestRequest(MAIN_TEST_SDCARD_STOP)); },
                           CMD_READ_SDCARD_STATUS, [&] {
                               const SdcardStatus s = ReadSdcardStatus(device.Read(&DeviceImage::sdcardStatus));
                               return s.testResult != SDCARD_RESULT_TESTING &&
                                      s.cardState != SDCARD_STATE_TESTING_COMMUNICATION;
                           }))
            std::fprintf(stderr, "olvane-cli: the board did not report its SD card test stopped\n");
        return CLI_FAILED;
    }

    Options m_o;
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    CSdcardJob::Options o;
    const auto blocks = TestCountOption(args, "--blocks");
    const auto first = TestCountOption(args, "--first-block");
    const auto iterations = TestCountOption(args, "--iterations");
    // Each count option is a result that may hold an error, and the first error found is returned.
    for (const auto* r : {&blocks, &first, &iterations})
        if (!*r)
            return r->Error();
    // An absent --blocks keeps the default of 5.
    o.blocks = blocks->value_or(o.blocks);
    o.firstBlock = *first;
    o.iterations = *iterations;
    if (const auto days = args.Value("--days")) {
        char* end = nullptr;
        const double d = std::strtod(days->c_str(), &end);
        // strtod stops at the first character it cannot use, so a nonzero *end means trailing
        // text. An empty value is checked separately, because end would then also point at the
        // terminator.
        if (days->empty() || *end != '\0')
            return CError("--days takes a number of days, not '" + *days + "'");
        o.days = d;
    }
    o.communication = args.Flag("--communication");
    if (o.days && o.communication)
        return CError("--days and --communication are two different tests");
    return std::unique_ptr<ITestJob>(std::make_unique<CSdcardJob>(o));
}

} // namespace

OLVANE_TEST_BACKEND("sdcard",
                    "[--blocks N] [--first-block N] [--iterations N] [--days D] [--communication]\n"
                    "      SD card read/write test (default), communication loop test, or a fill of D days of\n"
                    "      demonstration data; passes on \"Test Passed\"",
                    Parse);
