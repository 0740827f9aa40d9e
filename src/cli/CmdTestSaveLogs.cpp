// test save-logs: "Save Sensor Readings and Log" of the main board, without a test mode: the
// board writes its log files to the flash drive file by file; shows the progress and passes on
// "Finished writing log files". Ctrl-C cancels the save (code 32 with 0) and waits for the
// board to say so.
#include <cstdio>

#include "cli/CliBoardTest.h"
#include "cli/CliInterrupt.h"
#include "cli/TestBackend.h"
#include "hwtest/MainTestCommand.h"
#include "hwtest/StorageTexts.h"
#include "protocol/Device.h"

namespace {

class CSaveLogsJob final : public ITestJob {
public:
    CResult<uint32_t> Mode(uint32_t deviceType) const override
    {
        if (deviceType != DEVICE_TYPE_MAIN)
            return CError("saving the logs is for a main board");
        return uint32_t{TEST_MODE_NONE};
    }

    int Run(CTestRun& run) override
    {
        CDevice& device = run.Device();
        auto read = [&](uint8_t command) { return ReadTestRecord(run, command); };
        if (!read(CMD_READ_SDCARD_STATUS) || !read(CMD_READ_USB_DRIVE_STATUS))
            return CLI_FAILED;
        const uint64_t blockSize = ReadSdcardStatus(device.Read(&DeviceImage::sdcardStatus)).blockSize;
        if (!run.Request(CMD_MAIN_TEST, [&] { return device.Write(CMD_MAIN_TEST, SaveLogsRequest(true)); }))
            return CancelOnInterrupt(device);
        // Every read from here on was asked after the board took the request: a state other than
        // "Writing file %d" is the end of this save.
        for (;;) {
            if (!read(CMD_READ_USB_DRIVE_STATUS))
                return CancelOnInterrupt(device);
            const UsbDriveStatus d = ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus));
            run.Show("Status", SaveStateText(d.saveState, d.saveFileIndex));
            run.Show("Saved", SizeText(blockSize * d.saveBlocksDone));
            run.Show("Files", std::to_string(d.saveFileIndex) + " of " + std::to_string(d.saveFileCount));
            if (d.saveState != SAVE_STATE_WRITING) {
                if (d.saveState != SAVE_STATE_FINISHED)
                    return run.Fail(SaveStateText(d.saveState, d.saveFileIndex));
                return run.End();
            }
            if (!run.Wait(kBoardTestTick))
                return CancelOnInterrupt(device);
        }
    }

private:
    static int CancelOnInterrupt(CDevice& device)
    {
        if (CliInterrupted() &&
            !StopBoardTest(device, [&] { return device.Write(CMD_MAIN_TEST, SaveLogsRequest(false)); },
                           CMD_READ_USB_DRIVE_STATUS, [&] {
                               return ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus)).saveState !=
                                      SAVE_STATE_WRITING;
                           }))
            std::fprintf(stderr, "olvane-cli: the board did not report the saving of its logs cancelled\n");
        return CLI_FAILED;
    }
};

CResult<std::unique_ptr<ITestJob>> Parse(CCliArgs&) { return std::unique_ptr<ITestJob>(std::make_unique<CSaveLogsJob>()); }

} // namespace

OLVANE_TEST_BACKEND("save-logs", "   the board saves its log files to the flash drive; passes when all are written", Parse);
