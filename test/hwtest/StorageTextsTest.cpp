// The storage tests' texts and checks: sizes, percentages and capacities in 64 bits, the state
// and result texts, the request checks in their order; and the records as the simulated main
// board reports them while its tests run.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "hwtest/MainTestCommand.h"
#include "hwtest/StorageTexts.h"
#include "protocol/Device.h"
#include "test/hwtest/HwTestRig.h"

namespace {

using namespace std::chrono_literals;

// Copies four bytes of the request, starting at `offset`, into a uint32_t in the host's byte
// order. memcpy avoids reading through a pointer that may be misaligned.
uint32_t U32At(const MAIN_TEST_COMMAND& r, std::size_t offset)
{
    uint32_t v;
    std::memcpy(&v, r.m_bytes + offset, 4);
    return v;
}

// Sizes below 10,000 of a unit stay in that unit, with thousands grouped. From 10,000 the next
// binary unit is used and the value is truncated: 10,000 bytes / 1024 = 9.77 gives "9 KB", and
// 9,999,999 / 1024 = 9765.6 gives "9,765 KB".
TEST(StorageTexts, SizeTextsInBinaryUnitsWithThousandsGrouped)
{
    // The last two rows overflow 32 bits. 7,744,512 × 512 = 3,965,190,144 bytes, and / 1,048,576 =
    // 3781.5 gives "3,781 MB". (2^32 − 1) × 4096 / 2^30 = 16383.99 gives "16,383 GB".
    const std::pair<uint64_t, const char*> rows[] = {
        {0, "0 bytes"},
        {999, "999 bytes"},
        {2345, "2,345 bytes"},
        {9999, "9,999 bytes"},
        {10000, "9 KB"},
        {9'999'999, "9,765 KB"},
        {10'000'000, "9 MB"},
        {1'048'576'000, "1,000 MB"},
        {9'999'999'999ULL, "9,536 MB"},
        {10'737'418'240ULL, "10 GB"},
        // past 4 GiB blocks x block size: 7,744,512 blocks of 512 bytes and a 2 TB drive
        {uint64_t{7'744'512} * 512, "3,781 MB"},
        {uint64_t{4'294'967'295} * 4096, "16,383 GB"},
    };
    // The byte count is streamed with a failure, so a failing row names its input.
    for (auto [bytes, text] : rows)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(StorageTexts, PercentAndCapacityTexts)
{
    // PercentText rounds to the nearest whole percent: 1/3 = 33.3 gives 33 and 2/3 = 66.7 gives
    // 67.
    EXPECT_EQ(PercentText(1, 3), " (33%)");
    EXPECT_EQ(PercentText(2, 3), " (67%)");
    EXPECT_EQ(PercentText(1, 2), " (50%)");
    // A zero total yields an empty string rather than a division.
    EXPECT_EQ(PercentText(5, 0), "");
    // 5,000,000 / 7,744,512 = 64.6% rounds to 65. These are the free and total blocks of ReadyCard
    // below.
    EXPECT_EQ(PercentText(uint64_t{5'000'000} * 512, uint64_t{7'744'512} * 512), " (65%)");
    // CapacityText uses decimal units, truncated and not grouped. 999 bytes gives "0 KB",
    // 1,234,567,890,123 gives "1234 GB", and 1,953,125 × 4096 = 8,000,000,000 gives "8 GB".
    const std::pair<uint64_t, const char*> capacity[] = {
        {999, "0 KB"}, {1000, "1 KB"}, {1'000'000, "1 MB"}, {999'999'999, "999 MB"},
        {1'234'567'890'123ULL, "1234 GB"}, {uint64_t{1'953'125} * 4096, "8 GB"}};
    for (auto [bytes, text] : capacity)
        EXPECT_EQ(CapacityText(bytes), text) << bytes;
}

TEST(StorageTexts, StateAndResultTexts)
{
    // Each code outside a table gets its own fallback: "Unknown" for card states and error steps,
    // "Unknown State" for drive states, and an empty string for results and save states.
    EXPECT_EQ(SdcardStateText(1), "Initializing");
    EXPECT_EQ(SdcardStateText(4), "Disabled");
    EXPECT_EQ(SdcardStateText(9), "Unknown");
    EXPECT_EQ(SdcardResultText(7), "Missing");
    EXPECT_EQ(SdcardResultText(8), "");
    EXPECT_EQ(UsbDriveStateText(7), "Ready");
    EXPECT_EQ(UsbDriveStateText(10), "Unknown State");
    EXPECT_EQ(UsbDriveResultText(9), "Read Close Failure");
    EXPECT_EQ(UsbDriveResultText(11), "");
    // An error step of -1 means no step and shows nothing. Any other out-of-range value, -2
    // included, shows "Unknown".
    EXPECT_EQ(UsbDriveErrorStepText(-1), "");
    EXPECT_EQ(UsbDriveErrorStepText(4), "File Write");
    EXPECT_EQ(UsbDriveErrorStepText(8), "Unknown");
    EXPECT_EQ(UsbDriveErrorStepText(-2), "Unknown");
    // The second argument is the file number, which only the writing state puts into its text.
    EXPECT_EQ(SaveStateText(1, 3), "Writing file 3");
    EXPECT_EQ(SaveStateText(8, 0), "USB Flash drive removed");
    EXPECT_EQ(SaveStateText(9, 0), "");
    UsbDriveStatus drive;
    // A default status shows no firmware file text at all, not a bare ".dfu".
    EXPECT_EQ(DfuFileText(drive), "");
    std::memcpy(drive.dfuFileName, "ABCDEFGH", 8); // eight characters, no 0 byte
    EXPECT_EQ(DfuFileText(drive), "ABCDEFGH.dfu");
}

TEST(StorageTexts, ChecksTheSdcardReadWriteTestInOrder)
{
    // maxTestBytes stays 65536 for every row. blockSize and totalBlocks are set again from each
    // row before the call.
    SdcardStatus card;
    card.blockSize = 512;
    card.totalBlocks = 104;
    card.maxTestBytes = 65536;
    struct Row {
        uint16_t blockSize;
        uint32_t totalBlocks, iterations, first, blocks;
        const char* message;
    };
    // Each row expects the message that SdcardReadWriteTestRequest returns for that input, or
    // nullptr where a request is built.
    const Row rows[] = {
        {512, 104, 10, 100, 0, "Number of blocks not set."},
        {512, 104, 10, 100, 5, "Number of blocks exceeds capacity of SD Card."},
        {512, 105, 10, 100, 5, nullptr},
        // the sum of first block and blocks does not wrap around
        {512, 105, 10, 0xFFFFFFFFu, 5, "Number of blocks exceeds capacity of SD Card."},
        {512, 1000, 10, 0, 200, "Maximum test block size is 128."},
        {0, 1000, 10, 0, 200, nullptr}, // block size 0: no maximum
        {512, 1000, 0, 0, 5, "Iterations not set."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.blockSize << " " << r.totalBlocks << " " << r.first << "+" << r.blocks);
        card.blockSize = r.blockSize;
        card.totalBlocks = r.totalBlocks;
        // On failure the result carries an error; otherwise it dereferences to a
        // MAIN_TEST_COMMAND.
        const auto request = SdcardReadWriteTestRequest(card, r.iterations, r.first, r.blocks);
        if (r.message) {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.Error().Message(), r.message);
            continue;
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->m_bytes[0], MAIN_TEST_SDCARD_READ_WRITE);
        // Offset 28 holds the byte count, not the block count. 512 × 5 = 2560, and with block size
        // 0 the field is 0. Offset 32 holds the iterations and offset 36 the first block.
        EXPECT_EQ(U32At(*request, 28), uint32_t{r.blockSize} * r.blocks);
        EXPECT_EQ(U32At(*request, 32), r.iterations);
        EXPECT_EQ(U32At(*request, 36), r.first);
    }
}

TEST(StorageTexts, FillDaysBecomeHours)
{
    SdcardStatus card;
    card.sensorDataDays = 100;
    // Days times 24 gives the hours sent: 1.5 gives 36, 0.1 gives 2.4 and is sent as 2, and 100
    // gives 2400.
    const std::pair<double, uint32_t> hours[] = {{1.5, 36}, {0.1, 2}, {100.0, 2400}};
    for (auto [days, expected] : hours) {
        const auto request = SdcardFillTestRequest(card, days);
        ASSERT_TRUE(request) << days;
        EXPECT_EQ(request->m_bytes[0], MAIN_TEST_SDCARD_FILL);
        EXPECT_EQ(U32At(*request, 32), expected) << days;
    }
    // The lower bound is 0.1 day. The upper bound in the message matches the card's sensorDataDays
    // of 100 here.
    EXPECT_EQ(SdcardFillTestRequest(card, 0.05).Error().Message(), "Minimum days is 0.1.");
    EXPECT_EQ(SdcardFillTestRequest(card, 100.5).Error().Message(), "Maximum Days is 100");
}

TEST(StorageTexts, ChecksTheDriveTestAndStopsARunningOne)
{
    UsbDriveStatus drive;
    // Each call has exactly one zero argument, so each message belongs to one rule.
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 0, 3, 100).Error().Message(), "File Size not set.");
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 1000, 0, 100).Error().Message(), "Number of files not set.");
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 1000, 3, 0).Error().Message(), "Iterations not set.");
    // A valid start request carries the file size at offset 28, the iterations at 32 and the
    // number of files in the single byte 41.
    auto start = UsbDriveTestRequestFor(drive, 1000000, 3, 100);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->m_bytes[0], MAIN_TEST_USB_DRIVE);
    EXPECT_EQ(U32At(*start, 28), 1000000u);
    EXPECT_EQ(U32At(*start, 32), 100u);
    EXPECT_EQ(start->m_bytes[41], 3);
    // Once the drive reports a test running, the same call builds a stop request with 0
    // iterations. This holds even when the iterations passed are 0, which is an error for a start.
    drive.testResult = USB_DRIVE_RESULT_TESTING;
    for (uint32_t iterations : {0u, 100u}) {
        auto stop = UsbDriveTestRequestFor(drive, 1000000, 3, iterations);
        ASSERT_TRUE(stop);
        EXPECT_EQ(U32At(*stop, 32), 0u);
    }
}

// Each status is written into its raw record and read back, and must compare equal. totalBlocks
// 0x01020304 has four distinct bytes, so a swapped byte order would show.
TEST(StorageTexts, RecordsReadBackWhatTheyCarry)
{
    SdcardStatus card;
    card.maxTestBytes = 65536;
    card.testResult = 2;
    card.cardState = 3;
    card.blockSize = 512;
    card.totalBlocks = 0x01020304;
    card.sensorDataDays = 365;
    card.commFailures = 7;
    card.infoValid = 1;
    EXPECT_EQ(ReadSdcardStatus(SdcardStatusRecord(card)), card);
    UsbDriveStatus drive;
    drive.clusterSize = 4096;
    drive.errorStep = 4;
    drive.saveBlocksDone = 39;
    std::memcpy(drive.dfuFileName, "OLV0203", 7);
    EXPECT_EQ(ReadUsbDriveStatus(UsbDriveStatusRecord(drive)), drive);
    // The offsets of a few fields, against the layout's table.
    const SDCARD_STATUS raw = SdcardStatusRecord(card);
    // The two-byte fields are little-endian: the low byte comes first, at offsets 6 and 46.
    EXPECT_EQ(raw.m_bytes[6] | raw.m_bytes[7] << 8, 512);
    EXPECT_EQ(raw.m_bytes[46] | raw.m_bytes[47] << 8, 365);
    EXPECT_EQ(raw.m_bytes[64], 1);
    const USB_DRIVE_STATUS rawDrive = UsbDriveStatusRecord(drive);
    EXPECT_EQ(rawDrive.m_bytes[16], 4);
    EXPECT_EQ(rawDrive.m_bytes[40], 39);
    // The firmware file name starts at offset 44, so its first character 'O' lands there.
    EXPECT_EQ(rawDrive.m_bytes[44], 'O');
}

// A ready card as the simulated board reports one: 512-byte blocks, 3.7 GB.
SdcardStatus ReadyCard()
{
    // The counts are picked so the shown texts are easy to derive. Free space is 2,560,000,000
    // bytes, or 2,441 MB. The event log is 10,485,760 bytes (10 MB, half of 40,960 blocks). Sensor
    // data is 153,600,000 bytes (146 MB, 30% of 1,000,000 blocks).
    SdcardStatus c;
    c.maxTestBytes = 65536;
    c.cardState = SDCARD_STATE_READY;
    c.blockSize = 512;
    c.totalBlocks = 7'744'512;
    c.freeBlocks = 5'000'000;
    c.eventLogBlocks = 20'480;
    c.eventLogCapacity = 40'960;
    c.sensorDataBlocks = 300'000;
    c.sensorDataCapacity = 1'000'000;
    c.testIterations = 1000;
    c.sensorDataDays = 365;
    c.infoValid = 1;
    return c;
}

// Each row changes the ready card and gives the expected texts. The bar's maximum is
// testIterations (1000) except while initializing. A card is busy while testing, while its
// communication is tested (state 2) and while initializing. Stop acts only when busy, and the
// tests only when not.
TEST(StorageShown, SdcardTextsSizesAndWhichControlsAct)
{
    struct Row {
        const char* what;
        void (*change)(SdcardStatus&);
        bool sizesShown;
        const char* result;
        uint32_t progress, progressMax;
        bool busy;
    };
    const Row rows[] = {
        {"ready", [](SdcardStatus&) {}, true, "Idle", 0, 1000, false},
        {"testing", [](SdcardStatus& c) { c.testResult = 1, c.testProgress = 40; }, true, "Testing", 40, 1000, true},
        {"passed", [](SdcardStatus& c) { c.testResult = 2, c.testProgress = 1000; }, true, "Test Passed", 1000, 1000, false},
        {"testing communication", [](SdcardStatus& c) { c.cardState = 2; }, true, "Idle", 0, 1000, true},
        // initialising: the bar follows the initialisation whatever the test's result says
        {"initializing",
         [](SdcardStatus& c) { c.cardState = 1, c.testResult = 2, c.initProgress = 7, c.initProgressMax = 9; }, true,
         "Initializing", 7, 9, true},
        {"disabled, sizes not valid", [](SdcardStatus& c) { c.cardState = 4, c.infoValid = 0; }, false, "Idle", 0, 1000,
         false},
        {"disabled, sizes valid", [](SdcardStatus& c) { c.cardState = 4; }, true, "Idle", 0, 1000, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        SdcardStatus card = ReadyCard();
        r.change(card);
        const SdcardShown s = ShowSdcard(card);
        // Block counts are shown in every case, as plain digits without grouping.
        EXPECT_EQ(s.totalBlocks, "7744512");
        EXPECT_EQ(s.eventLogBlocks, "20480");
        EXPECT_EQ(s.sensorDataBlocks, "300000");
        // Sizes and days are blanked only when infoValid is 0. A disabled card with valid sizes
        // still shows them.
        if (r.sizesShown) {
            EXPECT_EQ(s.totalCapacity, "3,781 MB");
            EXPECT_EQ(s.freeCapacity, "2,441 MB (65%)");
            EXPECT_EQ(s.eventLogSize, "10 MB (50%)");
            EXPECT_EQ(s.sensorDataSize, "146 MB (30%)");
            EXPECT_EQ(s.sensorDataDays, "365");
        } else {
            for (const std::string* blank :
                 {&s.totalCapacity, &s.freeCapacity, &s.eventLogSize, &s.sensorDataSize, &s.sensorDataDays})
                EXPECT_EQ(*blank, "");
        }
        EXPECT_EQ(s.result, r.result);
        EXPECT_EQ(s.progress, r.progress);
        EXPECT_EQ(s.progressMax, r.progressMax);
        EXPECT_EQ(s.busy, r.busy);
        EXPECT_EQ(s.stopEnabled, r.busy);
        EXPECT_EQ(s.testsEnabled, !r.busy);
    }
    SdcardStatus comm = ReadyCard();
    // tries and failures are shown as plain numbers, and a ready card's status reads "Ready".
    comm.commTries = 50;
    comm.commFailures = 3;
    EXPECT_EQ(ShowSdcard(comm).tries, "50");
    EXPECT_EQ(ShowSdcard(comm).failures, "3");
    EXPECT_EQ(ShowSdcard(comm).status, "Ready");
}

TEST(StorageShown, SdcardShowsAnewOnlyForTheWatchedFields)
{
    // Changing any one of these fields from the shown status must call for a new display.
    const std::pair<const char*, void (*)(SdcardStatus&)> watched[] = {
        {"max test bytes", [](SdcardStatus& c) { c.maxTestBytes = 1; }},
        {"result", [](SdcardStatus& c) { c.testResult = 1; }},
        {"state", [](SdcardStatus& c) { c.cardState = 1; }},
        {"block size", [](SdcardStatus& c) { c.blockSize = 1024; }},
        {"total blocks", [](SdcardStatus& c) { ++c.totalBlocks; }},
        {"free blocks", [](SdcardStatus& c) { --c.freeBlocks; }},
        {"event log blocks", [](SdcardStatus& c) { ++c.eventLogBlocks; }},
        {"sensor data blocks", [](SdcardStatus& c) { ++c.sensorDataBlocks; }},
        {"test block", [](SdcardStatus& c) { c.testBlock = 100; }},
        {"test progress", [](SdcardStatus& c) { c.testProgress = 1; }},
        {"init progress", [](SdcardStatus& c) { c.initProgress = 1; }},
        {"init progress max", [](SdcardStatus& c) { c.initProgressMax = 1; }},
        {"tries", [](SdcardStatus& c) { c.commTries = 1; }},
        {"failures", [](SdcardStatus& c) { c.commFailures = 1; }},
    };
    // Changing only one of these must not, although sensorDataDays and infoValid affect what
    // ShowSdcard shows.
    const std::pair<const char*, void (*)(SdcardStatus&)> ignored[] = {
        {"event log capacity", [](SdcardStatus& c) { ++c.eventLogCapacity; }},
        {"sensor data capacity", [](SdcardStatus& c) { ++c.sensorDataCapacity; }},
        {"iterations", [](SdcardStatus& c) { c.testIterations = 5; }},
        {"days", [](SdcardStatus& c) { c.sensorDataDays = 1; }},
        {"info valid", [](SdcardStatus& c) { c.infoValid = 0; }},
    };
    const SdcardStatus shown = ReadyCard();
    // Two identical statuses never call for a new display.
    EXPECT_FALSE(SdcardShowsAnew(shown, shown));
    for (auto [what, change] : watched) {
        SdcardStatus now = shown;
        change(now);
        EXPECT_TRUE(SdcardShowsAnew(shown, now)) << what;
    }
    for (auto [what, change] : ignored) {
        SdcardStatus now = shown;
        change(now);
        EXPECT_FALSE(SdcardShowsAnew(shown, now)) << what;
    }
}

TEST(StorageShown, DurationWrapsAtADay)
{
    // The time is the seconds modulo 86,400, shown as H:MM:SS, and the hours are not zero-padded.
    // 90,061 is 86,400 + 3,661, which gives 1:01:01.
    const std::pair<int64_t, const char*> rows[] = {
        {0, "0:00:00"}, {59, "0:00:59"}, {3725, "1:02:05"}, {86399, "23:59:59"}, {90061, "1:01:01"},
        // past 2^31 seconds the hours still wrap, they do not go negative
        {int64_t{1} << 32, "6:28:16"}};
    for (auto [seconds, text] : rows)
        EXPECT_EQ(DurationText(seconds), text) << seconds;
}

// A ready drive as the simulated board reports one: 8 GB in 4 KB clusters.
UsbDriveStatus ReadyDrive()
{
    // 1,953,125 × 4096 = 8,000,000,000 bytes, which CapacityText shows as "8 GB". The free space
    // of 1,500,000 × 4096 = 6,144,000,000 bytes is shown in binary units as "5,859 MB".
    UsbDriveStatus d;
    d.totalClusters = 1'953'125;
    d.freeClusters = 1'500'000;
    d.clusterSize = 4096;
    d.driveState = USB_DRIVE_STATE_READY;
    d.testFiles = 3;
    d.testIterations = 100;
    d.logFiles = 12;
    std::memcpy(d.dfuFileName, "OLV0203", 7);
    return d;
}

TEST(StorageShown, UsbDriveTextsAndTheOneButton)
{
    struct Row {
        const char* what;
        void (*change)(UsbDriveStatus&);
        bool present;
        const char* button;
        bool buttonEnabled, editsEnabled;
        const char* driveStatus;
        const char* testStatus;
    };
    // "Stop" replaces "Test" while a test runs, and stays enabled. While the drive is writing, the
    // button and the edits are both disabled.
    const Row rows[] = {
        {"ready", [](UsbDriveStatus&) {}, true, "Test", true, true, "Ready", "Idle"},
        {"testing", [](UsbDriveStatus& d) { d.testResult = 1; }, true, "Stop", true, false, "Ready", "Testing"},
        {"writing", [](UsbDriveStatus& d) { d.driveState = 6; }, true, "Test", false, false, "Writing", "Idle"},
        {"no drive", [](UsbDriveStatus& d) { d.driveState = 0; }, false, "Test", false, false, "Missing", "Idle"},
        // the test reporting the drive missing counts as no drive, though the drive state is ready
        {"test says missing", [](UsbDriveStatus& d) { d.testResult = 10; }, false, "Test", false, false, "Ready",
         "Missing"},
        {"failed", [](UsbDriveStatus& d) { d.testResult = 4, d.errorStep = 4; }, true, "Test", true, true, "Ready",
         "Write Data Failure"},
    };
    // The log and sensor sizes come from this card, with no percentage: 10 MB and 146 MB.
    SdcardStatus card = ReadyCard();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        UsbDriveStatus drive = ReadyDrive();
        r.change(drive);
        const UsbDriveShown s = ShowUsbDrive(drive, card);
        EXPECT_EQ(s.present, r.present);
        EXPECT_EQ(s.buttonText, r.button);
        EXPECT_EQ(s.buttonEnabled, r.buttonEnabled);
        EXPECT_EQ(s.editsEnabled, r.editsEnabled);
        EXPECT_EQ(s.driveStatus, r.driveStatus);
        EXPECT_EQ(s.testStatus, r.testStatus);
        EXPECT_EQ(s.error, drive.errorStep == 4 ? "File Write" : "");
        EXPECT_EQ(s.logFiles, "12");
        // the logs' sizes come from the SD card, present drive or not
        EXPECT_EQ(s.logSize, "10 MB");
        EXPECT_EQ(s.sensorSize, "146 MB");
        EXPECT_EQ(s.totalCapacity, r.present ? "8 GB" : "");
        EXPECT_EQ(s.freeCapacity, r.present ? "5,859 MB" : "");
        EXPECT_EQ(s.dfuFile, r.present ? "OLV0203.dfu" : "");
    }
}

TEST(StorageShown, UsbDriveShowsAnewOnlyForTheWatchedFields)
{
    const std::pair<const char*, void (*)(UsbDriveStatus&)> watched[] = {
        {"total", [](UsbDriveStatus& d) { ++d.totalClusters; }},
        {"free", [](UsbDriveStatus& d) { --d.freeClusters; }},
        {"cluster size", [](UsbDriveStatus& d) { d.clusterSize = 512; }},
        {"state", [](UsbDriveStatus& d) { d.driveState = 6; }},
        {"log files", [](UsbDriveStatus& d) { ++d.logFiles; }},
        {"error step", [](UsbDriveStatus& d) { d.errorStep = 0; }},
        {"result", [](UsbDriveStatus& d) { d.testResult = 1; }},
        {"progress", [](UsbDriveStatus& d) { d.testProgress = 1; }},
        {"firmware file", [](UsbDriveStatus& d) { d.dfuFileName[7] = 'X'; }},
    };
    // These fields don't call for a new display of the drive; the save state belongs to the
    // save-logs display.
    const std::pair<const char*, void (*)(UsbDriveStatus&)> ignored[] = {
        {"files", [](UsbDriveStatus& d) { d.testFiles = 9; }},
        {"iterations", [](UsbDriveStatus& d) { d.testIterations = 9; }},
        {"file size", [](UsbDriveStatus& d) { d.testFileSize = 9; }},
        {"save state", [](UsbDriveStatus& d) { d.saveState = 1; }},
    };
    const UsbDriveStatus shown = ReadyDrive();
    for (auto [what, change] : watched) {
        UsbDriveStatus now = shown;
        change(now);
        EXPECT_TRUE(UsbDriveShowsAnew(shown, now)) << what;
    }
    for (auto [what, change] : ignored) {
        UsbDriveStatus now = shown;
        change(now);
        EXPECT_FALSE(UsbDriveShowsAnew(shown, now)) << what;
    }
}

TEST(StorageShown, SaveLogsTextsIn64Bits)
{
    UsbDriveStatus d;
    d.saveState = SAVE_STATE_WRITING;
    d.saveFileCount = 3;
    d.saveFileIndex = 2;
    d.saveFileBlocks = 40;
    d.saveBlocksDone = 20;
    // The saved size is saveBlocksDone times the 512-byte block size passed in. 20 × 512 = 10,240
    // bytes, which is at least 10,000 and so shows "10 KB". The last argument is shown as the
    // count of passes.
    SaveLogsShown s = ShowSaveLogs(d, 512, 4);
    EXPECT_EQ(s.status, "Writing file 2");
    EXPECT_EQ(s.savedSize, "10 KB");
    EXPECT_EQ(s.fileCount, "2 of 3");
    EXPECT_EQ(s.buttonText, "Cancel");
    EXPECT_EQ(s.passes, "4");
    // 4 GiB of one file: the 32-bit product would wrap to 0 bytes
    d.saveBlocksDone = 8'388'608;
    d.saveState = SAVE_STATE_FINISHED;
    s = ShowSaveLogs(d, 512, 5);
    EXPECT_EQ(s.savedSize, "4,096 MB");
    EXPECT_EQ(s.status, "Finished writing log files");
    EXPECT_EQ(s.buttonText, "Done");
    EXPECT_FALSE(SaveLogsShowAnew(d, d));
    UsbDriveStatus other = d;
    other.testProgress = 7; // not a save field
    // SaveLogsShowAnew compares only the save fields, so a new test progress alone is ignored.
    EXPECT_FALSE(SaveLogsShowAnew(d, other));
    other.saveBlocksDone = 1;
    EXPECT_TRUE(SaveLogsShowAnew(d, other));
}

// Raises one request and waits until the board has answered it and both records are read.
void SendAndRead(CDevice& device, const MAIN_TEST_COMMAND& request)
{
    // An ASSERT failing here returns from this helper only. The calling test goes on with its next
    // line.
    ASSERT_TRUE(device.Write(CMD_MAIN_TEST, request));
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_MAIN_TEST); }));
}

UsbDriveStatus Drive(CDevice& device)
{
    // A fresh read is asked for on each call, and the record is decoded only once that read is no
    // longer pending. After a timeout it still returns what the image holds.
    device.RequestRead(CMD_READ_USB_DRIVE_STATUS);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_READ_USB_DRIVE_STATUS); }));
    return ReadUsbDriveStatus(device.Read(&DeviceImage::usbDriveStatus));
}

SdcardStatus Card(CDevice& device)
{
    device.RequestRead(CMD_READ_SDCARD_STATUS);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_READ_SDCARD_STATUS); }));
    return ReadSdcardStatus(device.Read(&DeviceImage::sdcardStatus));
}

// One run against the simulated main board: a passing read-write test, an injected drive failure,
// then a full save of the logs.
TEST(StorageTexts, TheSimulatedBoardsTestsRunAndEnd)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    CDevice& device = rig.Device();
    const SdcardStatus card = Card(device);
    EXPECT_EQ(SdcardStateText(card.cardState), "Ready");
    EXPECT_EQ(SizeText(uint64_t{card.blockSize} * card.totalBlocks), "3,781 MB");

    // The test covers 20 iterations over the five blocks 100 to 104. Its end shows as result 2,
    // the progress equal to the iterations, and the test block equal to the first block.
    auto rw = SdcardReadWriteTestRequest(card, 20, 100, 5);
    ASSERT_TRUE(rw);
    SendAndRead(device, *rw);
    // Each Card call reads the status again, so the wait sees the board's progress.
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return Card(device).testResult == 2; }));
    EXPECT_EQ(Card(device).testProgress, 20u);
    EXPECT_EQ(Card(device).testBlock, 100u);

    // The drive test fails where the board is told to.
    rig.Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::UsbDrive, true); });
    // The request is built from a freshly read drive status. A drive not yet testing gets a start
    // request, not a stop.
    auto test = UsbDriveTestRequestFor(Drive(device), 1000, 2, 10);
    ASSERT_TRUE(test);
    SendAndRead(device, *test);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return Drive(device).testResult != USB_DRIVE_RESULT_TESTING; }));
    const UsbDriveStatus failed = Drive(device);
    EXPECT_EQ(UsbDriveResultText(failed.testResult), "Write Data Failure");
    EXPECT_EQ(UsbDriveErrorStepText(failed.errorStep), "File Write");

    // Saving the logs goes file by file to the end.
    SendAndRead(device, SaveLogsRequest(true));
    // These are the file indices seen while writing. Polling can miss a file, so only two distinct
    // files are required.
    std::set<uint32_t> files;
    EXPECT_TRUE(CBoardRig::WaitUntil([&] {
        const UsbDriveStatus d = Drive(device);
        if (d.saveState == SAVE_STATE_WRITING)
            files.insert(d.saveFileIndex);
        return d.saveState == SAVE_STATE_FINISHED;
    }));
    EXPECT_GE(files.size(), 2u);
    EXPECT_EQ(SaveStateText(Drive(device).saveState, 0), "Finished writing log files");
}

} // namespace
