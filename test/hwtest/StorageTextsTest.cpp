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

uint32_t U32At(const MAIN_TEST_COMMAND& r, std::size_t offset)
{
    uint32_t v;
    std::memcpy(&v, r.m_bytes + offset, 4);
    return v;
}

TEST(StorageTexts, SizeTextsInBinaryUnitsWithThousandsGrouped)
{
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
    for (auto [bytes, text] : rows)
        EXPECT_EQ(SizeText(bytes), text) << bytes;
}

TEST(StorageTexts, PercentAndCapacityTexts)
{
    EXPECT_EQ(PercentText(1, 3), " (33%)");
    EXPECT_EQ(PercentText(2, 3), " (67%)");
    EXPECT_EQ(PercentText(1, 2), " (50%)");
    EXPECT_EQ(PercentText(5, 0), "");
    EXPECT_EQ(PercentText(uint64_t{5'000'000} * 512, uint64_t{7'744'512} * 512), " (65%)");
    const std::pair<uint64_t, const char*> capacity[] = {
        {999, "0 KB"}, {1000, "1 KB"}, {1'000'000, "1 MB"}, {999'999'999, "999 MB"},
        {1'234'567'890'123ULL, "1234 GB"}, {uint64_t{1'953'125} * 4096, "8 GB"}};
    for (auto [bytes, text] : capacity)
        EXPECT_EQ(CapacityText(bytes), text) << bytes;
}

TEST(StorageTexts, StateAndResultTexts)
{
    EXPECT_EQ(SdcardStateText(1), "Initializing");
    EXPECT_EQ(SdcardStateText(4), "Disabled");
    EXPECT_EQ(SdcardStateText(9), "Unknown");
    EXPECT_EQ(SdcardResultText(7), "Missing");
    EXPECT_EQ(SdcardResultText(8), "");
    EXPECT_EQ(UsbDriveStateText(7), "Ready");
    EXPECT_EQ(UsbDriveStateText(10), "Unknown State");
    EXPECT_EQ(UsbDriveResultText(9), "Read Close Failure");
    EXPECT_EQ(UsbDriveResultText(11), "");
    EXPECT_EQ(UsbDriveErrorStepText(-1), "");
    EXPECT_EQ(UsbDriveErrorStepText(4), "File Write");
    EXPECT_EQ(UsbDriveErrorStepText(8), "Unknown");
    EXPECT_EQ(UsbDriveErrorStepText(-2), "Unknown");
    EXPECT_EQ(SaveStateText(1, 3), "Writing file 3");
    EXPECT_EQ(SaveStateText(8, 0), "USB Flash drive removed");
    EXPECT_EQ(SaveStateText(9, 0), "");
    UsbDriveStatus drive;
    EXPECT_EQ(DfuFileText(drive), "");
    std::memcpy(drive.dfuFileName, "ABCDEFGH", 8); // eight characters, no 0 byte
    EXPECT_EQ(DfuFileText(drive), "ABCDEFGH.dfu");
}

TEST(StorageTexts, ChecksTheSdcardReadWriteTestInOrder)
{
    SdcardStatus card;
    card.blockSize = 512;
    card.totalBlocks = 104;
    card.maxTestBytes = 65536;
    struct Row {
        uint16_t blockSize;
        uint32_t totalBlocks, iterations, first, blocks;
        const char* message;
    };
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
        const auto request = SdcardReadWriteTestRequest(card, r.iterations, r.first, r.blocks);
        if (r.message) {
            ASSERT_FALSE(request);
            EXPECT_EQ(request.Error().Message(), r.message);
            continue;
        }
        ASSERT_TRUE(request);
        EXPECT_EQ(request->m_bytes[0], MAIN_TEST_SDCARD_READ_WRITE);
        EXPECT_EQ(U32At(*request, 28), uint32_t{r.blockSize} * r.blocks);
        EXPECT_EQ(U32At(*request, 32), r.iterations);
        EXPECT_EQ(U32At(*request, 36), r.first);
    }
}

TEST(StorageTexts, FillDaysBecomeHours)
{
    SdcardStatus card;
    card.sensorDataDays = 100;
    const std::pair<double, uint32_t> hours[] = {{1.5, 36}, {0.1, 2}, {100.0, 2400}};
    for (auto [days, expected] : hours) {
        const auto request = SdcardFillTestRequest(card, days);
        ASSERT_TRUE(request) << days;
        EXPECT_EQ(request->m_bytes[0], MAIN_TEST_SDCARD_FILL);
        EXPECT_EQ(U32At(*request, 32), expected) << days;
    }
    EXPECT_EQ(SdcardFillTestRequest(card, 0.05).Error().Message(), "Minimum days is 0.1.");
    EXPECT_EQ(SdcardFillTestRequest(card, 100.5).Error().Message(), "Maximum Days is 100");
}

TEST(StorageTexts, ChecksTheDriveTestAndStopsARunningOne)
{
    UsbDriveStatus drive;
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 0, 3, 100).Error().Message(), "File Size not set.");
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 1000, 0, 100).Error().Message(), "Number of files not set.");
    EXPECT_EQ(UsbDriveTestRequestFor(drive, 1000, 3, 0).Error().Message(), "Iterations not set.");
    auto start = UsbDriveTestRequestFor(drive, 1000000, 3, 100);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->m_bytes[0], MAIN_TEST_USB_DRIVE);
    EXPECT_EQ(U32At(*start, 28), 1000000u);
    EXPECT_EQ(U32At(*start, 32), 100u);
    EXPECT_EQ(start->m_bytes[41], 3);
    drive.testResult = USB_DRIVE_RESULT_TESTING;
    for (uint32_t iterations : {0u, 100u}) {
        auto stop = UsbDriveTestRequestFor(drive, 1000000, 3, iterations);
        ASSERT_TRUE(stop);
        EXPECT_EQ(U32At(*stop, 32), 0u);
    }
}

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
    EXPECT_EQ(raw.m_bytes[6] | raw.m_bytes[7] << 8, 512);
    EXPECT_EQ(raw.m_bytes[46] | raw.m_bytes[47] << 8, 365);
    EXPECT_EQ(raw.m_bytes[64], 1);
    const USB_DRIVE_STATUS rawDrive = UsbDriveStatusRecord(drive);
    EXPECT_EQ(rawDrive.m_bytes[16], 4);
    EXPECT_EQ(rawDrive.m_bytes[40], 39);
    EXPECT_EQ(rawDrive.m_bytes[44], 'O');
}

// Raises one request and waits until the board has answered it and both records are read.
void SendAndRead(CDevice& device, const MAIN_TEST_COMMAND& request)
{
    ASSERT_TRUE(device.Write(CMD_MAIN_TEST, request));
    ASSERT_TRUE(CBoardRig::WaitUntil([&] { return !device.IsPending(CMD_MAIN_TEST); }));
}

UsbDriveStatus Drive(CDevice& device)
{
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

TEST(StorageTexts, TheSimulatedBoardsTestsRunAndEnd)
{
    CBoardRig rig(BoardKind::Main);
    ASSERT_TRUE(rig.WaitReady());
    CDevice& device = rig.Device();
    const SdcardStatus card = Card(device);
    EXPECT_EQ(SdcardStateText(card.cardState), "Ready");
    EXPECT_EQ(SizeText(uint64_t{card.blockSize} * card.totalBlocks), "3,781 MB");

    auto rw = SdcardReadWriteTestRequest(card, 20, 100, 5);
    ASSERT_TRUE(rw);
    SendAndRead(device, *rw);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return Card(device).testResult == 2; }));
    EXPECT_EQ(Card(device).testProgress, 20u);
    EXPECT_EQ(Card(device).testBlock, 100u);

    // The drive test fails where the board is told to.
    rig.Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::UsbDrive, true); });
    auto test = UsbDriveTestRequestFor(Drive(device), 1000, 2, 10);
    ASSERT_TRUE(test);
    SendAndRead(device, *test);
    EXPECT_TRUE(CBoardRig::WaitUntil([&] { return Drive(device).testResult != USB_DRIVE_RESULT_TESTING; }));
    const UsbDriveStatus failed = Drive(device);
    EXPECT_EQ(UsbDriveResultText(failed.testResult), "Write Data Failure");
    EXPECT_EQ(UsbDriveErrorStepText(failed.errorStep), "File Write");

    // Saving the logs goes file by file to the end.
    SendAndRead(device, SaveLogsRequest(true));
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
