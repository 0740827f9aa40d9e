#pragma once
// What the storage tests show of the main board's SD card (SDCARD_STATUS, 120 bytes) and USB
// flash drive (USB_DRIVE_STATUS, 60 bytes), and the checks of their requests. Every size is a
// 64-bit byte count: block or cluster counts times their size pass 4 GiB on any real card.
#include <cstdint>
#include <optional>
#include <string>

#include "base/Error.h"
#include "protocol/Records.h"

// SDCARD_STATUS's fields.
struct SdcardStatus {
    uint32_t maxTestBytes = 0;
    uint8_t testResult = 0;
    uint8_t cardState = 0;
    uint16_t blockSize = 0;
    uint32_t totalBlocks = 0;
    uint32_t freeBlocks = 0;
    uint32_t eventLogBlocks = 0;
    uint32_t eventLogCapacity = 0;
    uint32_t sensorDataBlocks = 0;
    uint32_t sensorDataCapacity = 0;
    uint32_t testBlock = 0;
    uint32_t testProgress = 0;
    uint32_t testIterations = 0;
    uint16_t sensorDataDays = 0;
    uint32_t initProgress = 0;
    uint32_t initProgressMax = 0;
    uint32_t commTries = 0;
    uint32_t commFailures = 0;
    uint8_t infoValid = 0;
    bool operator==(const SdcardStatus&) const = default;
};
SdcardStatus ReadSdcardStatus(const SDCARD_STATUS& record);
SDCARD_STATUS SdcardStatusRecord(const SdcardStatus& status);

// USB_DRIVE_STATUS's fields.
struct UsbDriveStatus {
    uint32_t totalClusters = 0;
    uint32_t freeClusters = 0;
    uint16_t clusterSize = 0;
    uint8_t driveState = 0;
    uint8_t testFiles = 0;
    uint16_t testIterations = 0;
    uint8_t logFiles = 0;
    int8_t errorStep = -1;
    uint8_t testResult = 0;
    uint8_t saveState = 0;
    uint32_t testProgress = 0;
    uint32_t testFileSize = 0;
    uint32_t saveFileCount = 0;
    uint32_t saveFileIndex = 0;
    uint32_t saveFileBlocks = 0;
    uint32_t saveBlocksDone = 0;
    char dfuFileName[8] = {};
    bool operator==(const UsbDriveStatus&) const = default;
};
UsbDriveStatus ReadUsbDriveStatus(const USB_DRIVE_STATUS& record);
USB_DRIVE_STATUS UsbDriveStatusRecord(const UsbDriveStatus& status);

enum : uint8_t {
    SDCARD_RESULT_TESTING = 1,
    SDCARD_STATE_INITIALIZING = 1,
    SDCARD_STATE_TESTING_COMMUNICATION = 2,
    SDCARD_STATE_READY = 3,
    SDCARD_STATE_DISABLED = 4,
    USB_DRIVE_STATE_MISSING = 0,
    USB_DRIVE_STATE_READY = 7,
    USB_DRIVE_RESULT_TESTING = 1,
    USB_DRIVE_RESULT_PASSED = 2,
    USB_DRIVE_RESULT_MISSING = 10,
    SAVE_STATE_WRITING = 1,
    SAVE_STATE_FINISHED = 2,
};

// "999 bytes", "2,345 bytes", "9 KB", "1,000 MB", "10 GB": binary units, thousands grouped.
std::string SizeText(uint64_t bytes);
// " (33%)": part of whole, halves rounded up; empty when the whole is 0.
std::string PercentText(uint64_t part, uint64_t whole);
// "0 KB", "1 MB", "1234 GB": decimal units, no grouping (the drive's total capacity).
std::string CapacityText(uint64_t bytes);

std::string SdcardResultText(uint8_t result);
std::string SdcardStateText(uint8_t state);
std::string UsbDriveStateText(uint8_t state);
std::string UsbDriveResultText(uint8_t result);
std::string UsbDriveErrorStepText(int8_t step);
std::string SaveStateText(uint8_t state, uint32_t fileIndex);
// The firmware file on the drive: the name (8 characters at most) and ".dfu", or empty.
std::string DfuFileText(const UsbDriveStatus& status);

// The SD card read/write test request of `blocks` blocks from `firstBlock`, checked in the
// dialog's order against the card; the message of the first check that fails.
CResult<MAIN_TEST_COMMAND> SdcardReadWriteTestRequest(const SdcardStatus& card, uint32_t iterations,
                                                      uint32_t firstBlock, uint32_t blocks);
// The fill request of `days` of demonstration data (hours = days x 24, rounded).
CResult<MAIN_TEST_COMMAND> SdcardFillTestRequest(const SdcardStatus& card, double days);
// The flash drive test request; a running test is stopped (0 iterations) whatever is asked.
CResult<MAIN_TEST_COMMAND> UsbDriveTestRequestFor(const UsbDriveStatus& drive, uint32_t fileSize, uint32_t files,
                                                  uint32_t iterations);

// ---- What the storage dialogs show, and when they show it anew ----

// "%d:%02d:%02d": hours modulo 24, minutes and seconds of a duration in seconds.
std::string DurationText(int64_t seconds);

// A test runs, or the card initialises or tests its communication: only "Stop" acts then.
bool SdcardBusy(const SdcardStatus& card);

// Everything "Test SD Card" shows of one SDCARD_STATUS.
struct SdcardShown {
    std::string status, totalBlocks, eventLogBlocks, sensorDataBlocks;
    // Blank while a disabled card says its sizes are not valid.
    std::string totalCapacity, freeCapacity, eventLogSize, sensorDataSize, sensorDataDays;
    std::string result, tries, failures;
    // The bar and the number beside it: the test's iterations, or the card's initialisation.
    uint32_t progress = 0;
    uint32_t progressMax = 0;
    bool busy = false;
    // "Stop" acts while busy; "Test Read/Write", "Test Communication" and the four edits while
    // idle. "Fill SD Card With Data" never acts.
    bool stopEnabled = false;
    bool testsEnabled = false;
};
SdcardShown ShowSdcard(const SdcardStatus& card);
// Whether the board's `now` differs from the `shown` copy in a field whose change shows anew
// (every field but the two capacities, the iterations, the days and the validity byte).
bool SdcardShowsAnew(const SdcardStatus& shown, const SdcardStatus& now);

// Everything "Test USB Flash Drive" shows of the drive and of the SD card's logs.
struct UsbDriveShown {
    bool present = false; // a drive is there and its test does not report it missing
    std::string logFiles, testStatus, driveStatus, error, logSize, sensorSize;
    // Blank while no drive is present.
    std::string freeCapacity, totalCapacity, dfuFile;
    // One button starts a test ("Test") and stops a running one ("Stop"); it acts only on a
    // present, ready drive, the three edits only while no test runs there.
    std::string buttonText;
    bool buttonEnabled = false;
    bool editsEnabled = false;
    uint32_t progress = 0;
    uint32_t progressMax = 0;
};
UsbDriveShown ShowUsbDrive(const UsbDriveStatus& drive, const SdcardStatus& card);
// Whether the drive's `now` differs from the `shown` copy in a field whose change shows anew.
bool UsbDriveShowsAnew(const UsbDriveStatus& shown, const UsbDriveStatus& now);

// Everything "Save Sensor Readings and Log" shows of the save and its passes.
struct SaveLogsShown {
    std::string status;     // the save's state
    std::string savedSize;  // bytes of the current file written so far
    std::string fileCount;  // "%d of %d"
    std::string buttonText; // "Cancel" while a file is written, else "Done"
    std::string passes;     // "Iterations:"
    uint32_t blocksDone = 0;
    uint32_t fileBlocks = 0;
    uint32_t fileIndex = 0;
    uint32_t files = 0;
};
SaveLogsShown ShowSaveLogs(const UsbDriveStatus& drive, uint16_t blockSize, uint32_t passes);
// Whether the save fields of `now` differ from the `shown` copy.
bool SaveLogsShowAnew(const UsbDriveStatus& shown, const UsbDriveStatus& now);
