// test usb-drive: the USB flash drive test ("Test USB Flash Drive") of the main board: shows the
// drive, runs the board's file write/read test with --file-size, --files and --iterations (the
// board's last values otherwise), shows its progress and passes on "Test Passed". Ctrl-C stops
// the board's test (0 iterations) before the test mode is left.
#include <cstdio>

#include "cli/CliBoardTest.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/MainTestCommand.h"
#include "hwtest/StorageTexts.h"
#include "protocol/Device.h"

namespace {

// Holds the three option values as given; an unset one is filled in Run from what the board last
// reported, so the job never needs the board at parse time.
class CUsbDriveJob final : public ITestJob {
public:
    CUsbDriveJob(std::optional<uint32_t> fileSize, std::optional<uint32_t> files, std::optional<uint32_t> iterations)
        : m_fileSize(fileSize), m_files(files), m_iterations(iterations)
    {
    }

    // Only a main board has this test; any other device type gets a reason instead of a mode, so
    // no test mode is entered on it.
    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("the USB flash drive test is for a main board");
        return uint32_t{TEST_MODE_USB_DRIVE};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        // `read` refreshes the device image with the drive status record and `drive` decodes the
        // image's usbDriveStatus field, so `drive()` shows new values only after a successful
        // `read()`.
        auto read = [&] { return ReadTestRecord(run, CMD_READ_USB_DRIVE_STATUS); };
        auto drive = [&] { return ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus)); };
        if (!read())
            return CLI_FAILED;
        const UsbDriveStatus first = drive();
        Show(run, first);
        // A drive that is not ready, or whose result says it is missing, is refused before
        // anything is written; the text given is the drive state's.
        if (first.driveState != USB_DRIVE_STATE_READY || first.testResult == USB_DRIVE_RESULT_MISSING)
            return run.Fail("the flash drive is not ready: " + UsbDriveStateText(first.driveState));
        if (first.testResult == USB_DRIVE_RESULT_TESTING)
            return run.Fail("a flash drive test is running already");
        // Each option left out takes the board's current value: with only --files 3, the board's
        // file size and iteration count are sent back unchanged. UsbDriveTestRequestFor can still
        // refuse the mix, and its message becomes the failure.
        const auto request = UsbDriveTestRequestFor(first, m_fileSize.value_or(first.testFileSize),
                                                    m_files.value_or(first.testFiles),
                                                    m_iterations.value_or(first.testIterations));
        if (!request)
            return run.Fail(request.Error().Message());
        // A failed request, a failed read or a stopped wait all go through StopOnInterrupt, which
        // only talks to the board again when Ctrl-C was the cause.
        if (!run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, *request); }))
            return StopOnInterrupt(device);
        for (;;) {
            if (!read())
                return StopOnInterrupt(device);
            const UsbDriveStatus d = drive();
            Show(run, d);
            // Polling ends when the result leaves "testing". Only PASSED ends well; any other
            // result is named, with its error step added unless errorStep is -1.
            if (d.testResult != USB_DRIVE_RESULT_TESTING) {
                if (d.testResult != USB_DRIVE_RESULT_PASSED)
                    return run.Fail("the flash drive test ended with \"" + UsbDriveResultText(d.testResult) + "\"" +
                                    (d.errorStep == -1 ? "" : " at \"" + UsbDriveErrorStepText(d.errorStep) + "\""));
                return run.End();
            }
            if (!run.Wait(kBoardTestTick))
                return StopOnInterrupt(device);
        }
    }

private:
    static void Show(CTestRun& run, const UsbDriveStatus& d)
    {
        // Widened to 64 bits before multiplying, so a product such as 32768-byte clusters times
        // 1,000,000 clusters (32,768,000,000 bytes) does not wrap.
        const uint64_t cluster = d.clusterSize;
        run.Show("Drive Status", UsbDriveStateText(d.driveState));
        run.Show("Error", UsbDriveErrorStepText(d.errorStep));
        run.Show("Total Capacity", CapacityText(cluster * d.totalClusters));
        run.Show("Free Capacity", SizeText(cluster * d.freeClusters));
        run.Show("DFU File", DfuFileText(d));
        run.Show("Log Files", static_cast<long long>(d.logFiles));
        run.Show("Status", UsbDriveResultText(d.testResult));
        run.Show("Progress", static_cast<long long>(d.testProgress));
    }

    // Without Ctrl-C this returns CLI_FAILED and leaves the board alone. After Ctrl-C it writes a
    // stop request, then StopBoardTest re-reads the status until the result is no longer
    // "testing". If that never happens it warns on stderr. Either way the result is CLI_FAILED.
    static int StopOnInterrupt(CDevice& device)
    {
        if (!CliInterrupted())
            return CLI_FAILED;
        // The stop request is built from the last reported file size and file count, so only the 0
        // differs from the running test's values.
        const UsbDriveStatus d = ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus));
        if (!StopBoardTest(device,
                           [&] { return device.Write(CMD_MAIN_TEST, UsbDriveTestRequest(d.testFileSize, 0, d.testFiles)); },
                           CMD_READ_USB_DRIVE_STATUS, [&] {
                               return ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus)).testResult !=
                                      USB_DRIVE_RESULT_TESTING;
                           }))
            std::fprintf(stderr, "olvane-cli: the board did not report its flash drive test stopped\n");
        return CLI_FAILED;
    }

    std::optional<uint32_t> m_fileSize;
    std::optional<uint32_t> m_files;
    std::optional<uint32_t> m_iterations;
};

// --files is bounded to 0..255 and --iterations to 0..65535. When several options are bad, the
// first in the order file size, files, iterations is the error returned.
CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs& args)
{
    const auto fileSize = TestCountOption(args, "--file-size");
    const auto files = TestCountOption(args, "--files", 0, UINT8_MAX);
    const auto iterations = TestCountOption(args, "--iterations", 0, UINT16_MAX);
    for (const auto* r : {&fileSize, &files, &iterations})
        if (!*r)
            return r->Error();
    return std::unique_ptr<ITestJob>(std::make_unique<CUsbDriveJob>(*fileSize, *files, *iterations));
}

} // namespace

OLVANE_TEST_BACKEND("usb-drive",
                    "[--file-size N] [--files N] [--iterations N]   flash drive write/read test; passes on\n"
                    "      \"Test Passed\"",
                    Parse);
