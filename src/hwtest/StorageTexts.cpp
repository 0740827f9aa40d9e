/*
 * Turns the board's byte-packed SDCARD_STATUS and USB_DRIVE_STATUS records into field structs and
 * back. It formats sizes, percentages, states and results as the storage dialogs show them, and it
 * checks test requests before they are built. One offset table per record drives both reading and
 * writing, with Getter or Setter choosing the direction, so moving a field in the table moves it
 * in both directions. The Show functions build every displayed text from one status, and the
 * ShowsAnew functions compare only the fields those texts use, so a caller redraws only when
 * something visible changed.
 */
#include "hwtest/StorageTexts.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "hwtest/MainTestCommand.h"
#include "protocol/RecordText.h"

namespace {

// Field `field` at `offset` of a byte-packed record, in and out.
template <class T> void Get(const uint8_t* bytes, std::size_t offset, T& field) { std::memcpy(&field, bytes + offset, sizeof field); }
// Get and Set copy the field's bytes as they lie, in the host's byte order, and offset plus sizeof
// field must stay inside the record; memcpy keeps unaligned offsets such as 46 readable.
template <class T> void Set(uint8_t* bytes, std::size_t offset, const T& field) { std::memcpy(bytes + offset, &field, sizeof field); }

// Both directions of SDCARD_STATUS from one table of offsets.
template <class Bytes, class Status, class Op> void SdcardFields(Bytes bytes, Status& s, Op op)
{
    // The same call serves both directions: with a const byte pointer and Getter it fills `s`, and
    // with a writable pointer and Setter it reads `s`, which then deduces as const. Each offset's
    // width is that of the struct field passed, so changing a field's type changes how many bytes
    // that offset covers.
    op(bytes, 0, s.maxTestBytes);
    op(bytes, 4, s.testResult);
    op(bytes, 5, s.cardState);
    op(bytes, 6, s.blockSize);
    op(bytes, 8, s.totalBlocks);
    op(bytes, 12, s.freeBlocks);
    op(bytes, 16, s.eventLogBlocks);
    op(bytes, 20, s.eventLogCapacity);
    op(bytes, 24, s.sensorDataBlocks);
    op(bytes, 28, s.sensorDataCapacity);
    op(bytes, 32, s.testBlock);
    op(bytes, 36, s.testProgress);
    op(bytes, 40, s.testIterations);
    op(bytes, 46, s.sensorDataDays);
    op(bytes, 48, s.initProgress);
    op(bytes, 52, s.initProgressMax);
    op(bytes, 56, s.commTries);
    op(bytes, 60, s.commFailures);
    op(bytes, 64, s.infoValid);
}

template <class Bytes, class Status, class Op> void UsbDriveFields(Bytes bytes, Status& s, Op op)
{
    // Same pattern for USB_DRIVE_STATUS; dfuFileName is an 8-character array, so its op copies all
    // 8 bytes at offset 44.
    op(bytes, 0, s.totalClusters);
    op(bytes, 4, s.freeClusters);
    op(bytes, 8, s.clusterSize);
    op(bytes, 10, s.driveState);
    op(bytes, 11, s.testFiles);
    op(bytes, 12, s.testIterations);
    op(bytes, 14, s.logFiles);
    op(bytes, 16, s.errorStep);
    op(bytes, 18, s.testResult);
    op(bytes, 19, s.saveState);
    op(bytes, 20, s.testProgress);
    op(bytes, 24, s.testFileSize);
    op(bytes, 28, s.saveFileCount);
    op(bytes, 32, s.saveFileIndex);
    op(bytes, 36, s.saveFileBlocks);
    op(bytes, 40, s.saveBlocksDone);
    op(bytes, 44, s.dfuFileName);
}

// Getter and Setter are plain functors so that one template table can take either, deducing the
// field type on each call.
struct Getter {
    template <class T> void operator()(const uint8_t* b, std::size_t o, T& f) const { Get(b, o, f); }
};
struct Setter {
    template <class T> void operator()(uint8_t* b, std::size_t o, const T& f) const { Set(b, o, f); }
};

// "%d" or "%d,%03d" of `value` followed by `unit`.
std::string Grouped(uint64_t value, const char* unit)
{
    // At most one group separator is written: 2345 gives "2,345", and values under 1000 are
    // printed bare.
    char text[64];
    if (value >= 1000)
        std::snprintf(text, sizeof text, "%llu,%03llu %s", static_cast<unsigned long long>(value / 1000),
                      static_cast<unsigned long long>(value % 1000), unit);
    else
        std::snprintf(text, sizeof text, "%llu %s", static_cast<unsigned long long>(value), unit);
    return text;
}

// An index past the table falls back to `other`, so an unknown code from the board shows a fixed
// text instead of reading past the array.
template <std::size_t N> std::string TextOf(const std::array<const char*, N>& texts, unsigned index, const char* other)
{
    return index < N ? texts[index] : other;
}

} // namespace

SdcardStatus ReadSdcardStatus(const SDCARD_STATUS& record)
{
    SdcardStatus s;
    // The struct starts from its defaults, and then every listed field is overwritten from the
    // record.
    SdcardFields(record.m_bytes, s, Getter{});
    return s;
}

SDCARD_STATUS SdcardStatusRecord(const SdcardStatus& status)
{
    // Bytes not covered by the table stay zero from the value-initialised record.
    SDCARD_STATUS r{};
    SdcardFields(r.m_bytes, status, Setter{});
    return r;
}

UsbDriveStatus ReadUsbDriveStatus(const USB_DRIVE_STATUS& record)
{
    UsbDriveStatus s;
    UsbDriveFields(record.m_bytes, s, Getter{});
    return s;
}

USB_DRIVE_STATUS UsbDriveStatusRecord(const UsbDriveStatus& status)
{
    USB_DRIVE_STATUS r{};
    UsbDriveFields(r.m_bytes, status, Setter{});
    return r;
}

std::string SizeText(uint64_t v)
{
    // Example: 12,345 bytes passes the first bound, shifts right by 10 to 12 and shows "12 KB";
    // 5,000,000 gives 4882, shown as "4,882 KB"; 10,000,000 is past the KB bound and shifts by 20
    // to 9, shown as "9 MB". The shifts truncate and never round.
    if (v < 10000)
        return Grouped(v, "bytes");
    if (v <= 9'999'999)
        return Grouped(v >> 10, "KB");
    if (v <= 9'999'999'999ULL)
        return Grouped(v >> 20, "MB");
    return Grouped(v >> 30, "GB");
}

std::string PercentText(uint64_t part, uint64_t whole)
{
    // A zero whole gives an empty string, which also avoids dividing by zero.
    if (whole == 0)
        return {};
    char text[32];
    // Adding half the whole rounds to the nearest percent: 1 of 3 gives (100+1)/3 = 33, and 2 of 3
    // gives (200+1)/3 = 67.
    std::snprintf(text, sizeof text, " (%llu%%)", static_cast<unsigned long long>((part * 100 + whole / 2) / whole));
    return text;
}

std::string CapacityText(uint64_t v)
{
    char text[32];
    // Decimal units, truncated: 15,500,000,000 bytes shows "15 GB", and 999,999 shows "999 KB".
    if (const uint64_t g = v / 1'000'000'000; g > 0)
        std::snprintf(text, sizeof text, "%llu GB", static_cast<unsigned long long>(g));
    else if (const uint64_t m = v / 1'000'000; m > 0)
        std::snprintf(text, sizeof text, "%llu MB", static_cast<unsigned long long>(m));
    else
        std::snprintf(text, sizeof text, "%llu KB", static_cast<unsigned long long>(v / 1000));
    return text;
}

std::string SdcardResultText(uint8_t result)
{
    static constexpr std::array<const char*, 8> kTexts{"Idle",    "Testing",   "Test Passed", "Aborted",
                                                       "Failure", "Timed Out", "Corrupted",   "Missing"};
    // A result beyond the table shows as empty.
    return TextOf(kTexts, result, "");
}

std::string SdcardStateText(uint8_t state)
{
    static constexpr std::array<const char*, 5> kTexts{"Unknown", "Initializing", "Testing Communication", "Ready",
                                                       "Disabled"};
    return TextOf(kTexts, state, "Unknown");
}

std::string UsbDriveStateText(uint8_t state)
{
    static constexpr std::array<const char*, 10> kTexts{"Missing", "Connecting", "Mounted", "Activating",
                                                        "Scanning Files", "Reading", "Writing", "Ready",
                                                        "Disconnected", "Error"};
    return TextOf(kTexts, state, "Unknown State");
}

std::string UsbDriveResultText(uint8_t result)
{
    static constexpr std::array<const char*, 11> kTexts{
        "Idle",      "Testing",           "Test Passed", "Write Open Failure", "Write Data Failure", "Write Close Failure",
        "Read Open Failure", "Read Data Failure", "Corrupted", "Read Close Failure", "Missing"};
    return TextOf(kTexts, result, "");
}

std::string UsbDriveErrorStepText(int8_t step)
{
    static constexpr std::array<const char*, 8> kTexts{"Link",      "Mount",     "Disk Info", "File Open",
                                                       "File Write", "File Read", "File Seek", "File Close"};
    if (step == -1)
        return {};
    // -1 means no failing step and shows nothing; any other negative value, or 8 and above, shows
    // "Unknown".
    return step < 0 ? "Unknown" : TextOf(kTexts, static_cast<unsigned>(step), "Unknown");
}

std::string SaveStateText(uint8_t state, uint32_t fileIndex)
{
    // The writing state returns here, so the empty text at index 1 of the table below is never
    // reached for it.
    if (state == SAVE_STATE_WRITING)
        return "Writing file " + std::to_string(static_cast<int>(fileIndex));
    static constexpr std::array<const char*, 9> kTexts{"Idle",
                                                       "",
                                                       "Finished writing log files",
                                                       "Writing log files canceled",
                                                       "Failed to open log file",
                                                       "Failed to read SD card file",
                                                       "Failed to write log file",
                                                       "Failed to close log file",
                                                       "USB Flash drive removed"};
    return TextOf(kTexts, state, "");
}

std::string DfuFileText(const UsbDriveStatus& status)
{
    const std::string name = FixedText(status.dfuFileName);
    // An empty name stays empty instead of becoming ".dfu" alone.
    return name.empty() ? std::string() : name + ".dfu";
}

CResult<MAIN_TEST_COMMAND> SdcardReadWriteTestRequest(const SdcardStatus& card, uint32_t iterations,
                                                      uint32_t firstBlock, uint32_t blocks)
{
    // The size is computed in 64 bits before the checks, so blocks times block size cannot wrap;
    // the same holds for firstBlock plus blocks below.
    const uint64_t size = uint64_t{card.blockSize} * blocks;
    if (blocks == 0)
        return CError("Number of blocks not set.");
    if (uint64_t{firstBlock} + blocks > card.totalBlocks)
        return CError("Number of blocks exceeds capacity of SD Card.");
    // The blockSize guard keeps the division defined. Example: a block size of 512, a limit of
    // 65,536 bytes and 200 blocks make 102,400 bytes, giving the message "Maximum test block size
    // is 128.".
    if (size > card.maxTestBytes && card.blockSize > 0)
        return CError("Maximum test block size is " + std::to_string(card.maxTestBytes / card.blockSize) + ".");
    if (iterations == 0)
        return CError("Iterations not set.");
    // The cast cannot truncate: a nonzero block size has just held size to maxTestBytes, a 32-bit
    // value, and a zero block size makes size 0.
    return SdcardReadWriteRequest(static_cast<uint32_t>(size), iterations, firstBlock);
}

CResult<MAIN_TEST_COMMAND> SdcardFillTestRequest(const SdcardStatus& card, double days)
{
    // The comparison is negated so that a NaN entry also fails here.
    if (!(days >= 0.1))
        return CError("Minimum days is 0.1.");
    if (days > card.sensorDataDays)
        return CError("Maximum Days is " + std::to_string(card.sensorDataDays));
    // Rounds to the nearest hour: 0.1 days is 2.4 hours, plus 0.5 gives 2.9, cast to 2; 2.03 days
    // gives 49.22, cast to 49.
    return SdcardFillRequest(static_cast<uint32_t>(days * 24 + 0.5));
}

CResult<MAIN_TEST_COMMAND> UsbDriveTestRequestFor(const UsbDriveStatus& drive, uint32_t fileSize, uint32_t files,
                                                  uint32_t iterations)
{
    if (fileSize == 0)
        return CError("File Size not set.");
    if (files == 0)
        return CError("Number of files not set.");
    // While the drive reports a running test, the same button stops it, so the request carries 0
    // iterations whatever the edit holds, and an empty iterations edit is not an error then.
    if (drive.testResult == USB_DRIVE_RESULT_TESTING)
        iterations = 0;
    else if (iterations == 0)
        return CError("Iterations not set.");
    return UsbDriveTestRequest(fileSize, iterations, static_cast<uint8_t>(files));
}

std::string DurationText(int64_t seconds)
{
    char text[32];
    // The hours wrap at 24: 90,061 seconds give 25 % 24 = 1 hour, 1 minute and 1 second, shown as
    // "1:01:01".
    std::snprintf(text, sizeof text, "%d:%02d:%02d", static_cast<int>(seconds / 3600 % 24),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return text;
}

bool SdcardBusy(const SdcardStatus& card)
{
    // Initialising and testing communication count as busy, alongside a running test.
    return card.testResult == SDCARD_RESULT_TESTING || card.cardState == SDCARD_STATE_INITIALIZING ||
           card.cardState == SDCARD_STATE_TESTING_COMMUNICATION;
}

SdcardShown ShowSdcard(const SdcardStatus& c)
{
    SdcardShown s;
    s.busy = SdcardBusy(c);
    s.status = SdcardStateText(c.cardState);
    s.totalBlocks = std::to_string(c.totalBlocks);
    s.eventLogBlocks = std::to_string(c.eventLogBlocks);
    s.sensorDataBlocks = std::to_string(c.sensorDataBlocks);
    // Sizes and days stay blank only when the card is disabled and says its figures are invalid; a
    // card in any other state shows them whatever infoValid holds.
    if (!(c.cardState == SDCARD_STATE_DISABLED && c.infoValid == 0)) {
        const uint64_t block = c.blockSize;
        // The block size is widened first so that every product is a 64-bit byte count.
        s.freeCapacity = SizeText(block * c.freeBlocks) + PercentText(c.freeBlocks, c.totalBlocks);
        s.totalCapacity = SizeText(block * c.totalBlocks);
        s.eventLogSize = SizeText(block * c.eventLogBlocks) + PercentText(c.eventLogBlocks, c.eventLogCapacity);
        s.sensorDataSize = SizeText(block * c.sensorDataBlocks) + PercentText(c.sensorDataBlocks, c.sensorDataCapacity);
        s.sensorDataDays = std::to_string(c.sensorDataDays);
    }
    const bool initializing = c.cardState == SDCARD_STATE_INITIALIZING;
    s.result = initializing ? std::string("Initializing") : SdcardResultText(c.testResult);
    s.stopEnabled = s.busy;
    s.testsEnabled = !s.busy;
    // During initialisation the bar follows the card's init counters instead of the test
    // iterations, and the result reads "Initializing".
    s.progress = initializing ? c.initProgress : c.testProgress;
    s.progressMax = initializing ? c.initProgressMax : c.testIterations;
    s.tries = std::to_string(c.commTries);
    s.failures = std::to_string(c.commFailures);
    return s;
}

bool SdcardShowsAnew(const SdcardStatus& a, const SdcardStatus& b)
{
    auto watched = [](const SdcardStatus& s) {
        // Tuples compare field by field, so any listed difference redraws; the capacities,
        // iteration count, days and infoValid are left out, so a change in those alone does not.
        return std::tuple(s.maxTestBytes, s.testResult, s.cardState, s.blockSize, s.totalBlocks, s.freeBlocks,
                          s.eventLogBlocks, s.sensorDataBlocks, s.testBlock, s.testProgress, s.initProgress,
                          s.initProgressMax, s.commTries, s.commFailures);
    };
    return watched(a) != watched(b);
}

UsbDriveShown ShowUsbDrive(const UsbDriveStatus& d, const SdcardStatus& card)
{
    UsbDriveShown s;
    s.logFiles = std::to_string(d.logFiles);
    // A drive counts as present unless either the drive state or the test result says missing; the
    // capacities and the DFU name are filled only then.
    s.present = d.driveState != USB_DRIVE_STATE_MISSING && d.testResult != USB_DRIVE_RESULT_MISSING;
    s.testStatus = UsbDriveResultText(d.testResult);
    const bool testing = d.testResult == USB_DRIVE_RESULT_TESTING;
    const bool ready = s.present && d.driveState == USB_DRIVE_STATE_READY;
    s.buttonText = testing ? "Stop" : "Test";
    s.buttonEnabled = ready;
    s.editsEnabled = ready && !testing;
    s.progress = d.testProgress;
    s.progressMax = d.testIterations;
    s.driveStatus = UsbDriveStateText(d.driveState);
    s.error = UsbDriveErrorStepText(d.errorStep);
    // The log and sensor sizes come from the SD card's record, not the drive's, so they show even
    // with no drive present.
    s.logSize = SizeText(uint64_t{card.blockSize} * card.eventLogBlocks);
    s.sensorSize = SizeText(uint64_t{card.blockSize} * card.sensorDataBlocks);
    if (s.present) {
        s.freeCapacity = SizeText(uint64_t{d.clusterSize} * d.freeClusters);
        s.totalCapacity = CapacityText(uint64_t{d.clusterSize} * d.totalClusters);
        s.dfuFile = DfuFileText(d);
    }
    return s;
}

bool UsbDriveShowsAnew(const UsbDriveStatus& a, const UsbDriveStatus& b)
{
    // The name is compared through DfuFileText, so two records whose shown file texts match count
    // as equal there.
    auto watched = [](const UsbDriveStatus& s) {
        return std::tuple(s.totalClusters, s.freeClusters, s.clusterSize, s.driveState, s.logFiles, s.errorStep,
                          s.testResult, s.testProgress, DfuFileText(s));
    };
    return watched(a) != watched(b);
}

SaveLogsShown ShowSaveLogs(const UsbDriveStatus& d, uint16_t blockSize, uint32_t passes)
{
    SaveLogsShown s;
    s.status = SaveStateText(d.saveState, d.saveFileIndex);
    // The saved size counts SD card blocks, so the caller passes the card's block size; a zero
    // block size shows "0 bytes".
    s.savedSize = SizeText(uint64_t{blockSize} * d.saveBlocksDone);
    s.blocksDone = d.saveBlocksDone;
    s.fileBlocks = d.saveFileBlocks;
    s.fileIndex = d.saveFileIndex;
    s.files = d.saveFileCount;
    s.fileCount = std::to_string(d.saveFileIndex) + " of " + std::to_string(d.saveFileCount);
    // The button reads "Cancel" only while the state is SAVE_STATE_WRITING, and "Done" in every
    // other state.
    s.buttonText = d.saveState == SAVE_STATE_WRITING ? "Cancel" : "Done";
    s.passes = std::to_string(passes);
    return s;
}

bool SaveLogsShowAnew(const UsbDriveStatus& a, const UsbDriveStatus& b)
{
    auto watched = [](const UsbDriveStatus& s) {
        // Only the save fields count, so drive or test changes during a save do not redraw the
        // save dialog.
        return std::tuple(s.saveFileCount, s.saveFileIndex, s.saveFileBlocks, s.saveBlocksDone, s.saveState);
    };
    return watched(a) != watched(b);
}
