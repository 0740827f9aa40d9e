// What the progress dialog and olvane-cli show for each firmware notification of the main
// board's DFU process and of a card's serial boot-loader process.
#include <gtest/gtest.h>

#include "firmware/FirmwareNotice.h"

namespace {

using Kind = FirmwareNotice::Kind;

// Builds a firmware notification with the code as wParam, lParam as given, and an optional text
// that carries a file name or a failure detail.
Notification Firmware(int64_t code, int64_t lParam, std::string text = {})
{
    return Notification{WM_FIRMWARE_NOTIFY, code, lParam, std::move(text)};
}

// One expected reading: read picks the DFU or the serial boot-loader reader, and caption is empty
// except on Start rows.
struct Row {
    const char* what;
    FirmwareNotice (*read)(const Notification&);
    Notification n;
    Kind kind;
    const char* caption; // Start only
    const char* text;
};

} // namespace

// Start notices take the step count from lParam and put the text's name into the caption. Progress
// notices print lParam as eight upper-case hex digits followed by H. End notices take the result
// from lParam and add ": " and the text only on failure. A finished serial-number read shows no
// text at all.
TEST(FirmwareNotice, TextsOfEveryCodeOfBothProcesses)
{
    // The card's verify failure detail is shown unchanged after "Verify failed: ".
    const char* detail = "Address 0x08000105 has 0x12 instead of 0x34.";
    const Row rows[] = {
        // The main board's DFU process.
        {"dfu erase start", ReadDfuNotify, Firmware(DFU_NOTIFY_ERASE_STARTED, 60), Kind::Start, "Erasing", "Erasing"},
        {"dfu upgrade start", ReadDfuNotify, Firmware(DFU_NOTIFY_UPGRADE_STARTED, 22, "fw"), Kind::Start,
         "Upgrading fw", "Upgrading Firmware"},
        {"dfu verify start", ReadDfuNotify, Firmware(DFU_NOTIFY_VERIFY_STARTED, 10, "fw"), Kind::Start,
         "Verifing fw", "Verifing Firmware"},
        {"dfu mass erase", ReadDfuNotify, Firmware(DFU_NOTIFY_ERASING_MCU, 0), Kind::Progress, "", "Erasing MCU"},
        {"dfu sector", ReadDfuNotify, Firmware(DFU_NOTIFY_ERASING_SECTOR, 0x08004000), Kind::Progress, "",
         "Erasing Firmware 08004000H"},
        {"dfu write", ReadDfuNotify, Firmware(DFU_NOTIFY_WRITING_BLOCK, 0x08000800), Kind::Progress, "",
         "Upgrading Firmware 08000800H"},
        {"dfu verify", ReadDfuNotify, Firmware(DFU_NOTIFY_VERIFYING_BLOCK, 0x080E0000), Kind::Progress, "",
         "Verifying Firmware 080E0000H"},
        {"dfu erase canceled", ReadDfuNotify, Firmware(DFU_NOTIFY_ERASE_ENDED, FIRMWARE_END_CANCELED), Kind::End, "",
         "Erase canceled"},
        {"dfu upgrade failed", ReadDfuNotify, Firmware(DFU_NOTIFY_UPGRADE_ENDED, FIRMWARE_END_FAILED, "08001000H"),
         Kind::End, "", "Upgrade failed: 08001000H"},
        {"dfu verify finished", ReadDfuNotify, Firmware(DFU_NOTIFY_VERIFY_ENDED, FIRMWARE_END_FINISHED), Kind::End, "",
         "Verify finished"},
        {"dfu serial read failed", ReadDfuNotify, Firmware(DFU_NOTIFY_READ_SERIAL_ENDED, FIRMWARE_END_FAILED, "x"),
         Kind::End, "", "Read PCB serial number failed: x"},
        {"dfu serial read finished", ReadDfuNotify, Firmware(DFU_NOTIFY_READ_SERIAL_ENDED, FIRMWARE_END_FINISHED),
         Kind::End, "", ""},
        {"dfu serial write finished", ReadDfuNotify, Firmware(DFU_NOTIFY_WRITE_SERIAL_ENDED, FIRMWARE_END_FINISHED),
         Kind::End, "", "Write PCB serial number finished"},
        // A card's serial boot loader: the same texts under codes of its own.
        {"card erase start", ReadSerialBootNotify, Firmware(SERIAL_BOOT_ERASE_STARTED, 4), Kind::Start, "Erasing",
         "Erasing"},
        {"card upgrade start", ReadSerialBootNotify, Firmware(SERIAL_BOOT_UPGRADE_STARTED, 10, "relay-2.1"),
         Kind::Start, "Upgrading relay-2.1", "Upgrading Firmware"},
        {"card verify start", ReadSerialBootNotify, Firmware(SERIAL_BOOT_VERIFY_STARTED, 10, "relay-2.1"),
         Kind::Start, "Verifing relay-2.1", "Verifing Firmware"},
        {"card mass erase", ReadSerialBootNotify, Firmware(SERIAL_BOOT_ERASING_ALL, 0), Kind::Progress, "",
         "Erasing MCU"},
        {"card pages", ReadSerialBootNotify, Firmware(SERIAL_BOOT_ERASING_PAGES, 0x08000000), Kind::Progress, "",
         "Erasing Firmware 08000000H"},
        {"card write", ReadSerialBootNotify, Firmware(SERIAL_BOOT_WRITING_BLOCK, 0x08000100), Kind::Progress, "",
         "Upgrading Firmware 08000100H"},
        {"card verify", ReadSerialBootNotify, Firmware(SERIAL_BOOT_VERIFYING_BLOCK, 0x0800FF00), Kind::Progress, "",
         "Verifying Firmware 0800FF00H"},
        {"card verify failed", ReadSerialBootNotify, Firmware(SERIAL_BOOT_VERIFY_ENDED, FIRMWARE_END_FAILED, detail),
         Kind::End, "", "Verify failed: Address 0x08000105 has 0x12 instead of 0x34."},
        {"card erase failed", ReadSerialBootNotify, Firmware(SERIAL_BOOT_ERASE_ENDED, FIRMWARE_END_FAILED, "x"),
         Kind::End, "", "Erase failed: x"},
        {"card upgrade canceled", ReadSerialBootNotify, Firmware(SERIAL_BOOT_UPGRADE_ENDED, FIRMWARE_END_CANCELED),
         Kind::End, "", "Upgrade canceled"},
        {"card verify canceled", ReadSerialBootNotify, Firmware(SERIAL_BOOT_VERIFY_ENDED, FIRMWARE_END_CANCELED),
         Kind::End, "", "Verify canceled"},
        {"card erase finished", ReadSerialBootNotify, Firmware(SERIAL_BOOT_ERASE_ENDED, FIRMWARE_END_FINISHED),
         Kind::End, "", "Erase finished"},
        {"card upgrade finished", ReadSerialBootNotify, Firmware(SERIAL_BOOT_UPGRADE_ENDED, FIRMWARE_END_FINISHED),
         Kind::End, "", "Upgrade finished"},
        {"card verify finished", ReadSerialBootNotify, Firmware(SERIAL_BOOT_VERIFY_ENDED, FIRMWARE_END_FINISHED),
         Kind::End, "", "Verify finished"},
        // The main board's codes are not the card's: 8 is nothing to a card, 12 one of its blocks.
        {"dfu code to a card", ReadSerialBootNotify, Firmware(DFU_NOTIFY_WRITING_BLOCK, 0x08000000), Kind::Other, "",
         ""},
        {"dfu end code to a card", ReadSerialBootNotify, Firmware(DFU_NOTIFY_ERASE_ENDED, 0x08000000),
         Kind::Progress, "", "Upgrading Firmware 08000000H"},
        // Only firmware notifications are read.
        {"another message", ReadDfuNotify, Notification{WM_DEVICE_NOTIFY, DFU_NOTIFY_ERASE_STARTED, 0, {}},
         Kind::Other, "", ""},
    };
    // Kind, caption and text are compared for each row, with its label printed on failure.
    for (const Row& row : rows) {
        const FirmwareNotice notice = row.read(row.n);
        EXPECT_EQ(notice.kind, row.kind) << row.what;
        EXPECT_EQ(notice.caption, row.caption) << row.what;
        EXPECT_EQ(notice.text, row.text) << row.what;
    }
}

// For both readers, lParam of a start is the step count, and only an upgrade start, which names a
// file, can be canceled.
TEST(FirmwareNotice, StartsCountStepsAndOfferCancelOnlyWithAFile)
{
    for (auto read : {ReadDfuNotify, ReadSerialBootNotify}) {
        // The readers are compared as function pointers to pick the codes of the matching process.
        const bool dfu = read == ReadDfuNotify;
        const FirmwareNotice erase = read(Firmware(dfu ? int64_t{DFU_NOTIFY_ERASE_STARTED} : int64_t{SERIAL_BOOT_ERASE_STARTED}, 60));
        EXPECT_EQ(erase.steps, 60);
        EXPECT_EQ(erase.phase, FirmwarePhase::Erase);
        EXPECT_FALSE(erase.cancelable);
        const FirmwareNotice upgrade =
            read(Firmware(dfu ? int64_t{DFU_NOTIFY_UPGRADE_STARTED} : int64_t{SERIAL_BOOT_UPGRADE_STARTED}, 22, "fw"));
        EXPECT_EQ(upgrade.steps, 22);
        EXPECT_EQ(upgrade.phase, FirmwarePhase::Upgrade);
        EXPECT_TRUE(upgrade.cancelable);
    }
}

TEST(FirmwareNotice, EndsCarryTheirResultAndDetail)
{
    // A failed serial-number write keeps the device's text as its detail and appends it to the
    // shown text.
    const FirmwareNotice failed = ReadDfuNotify(Firmware(DFU_NOTIFY_WRITE_SERIAL_ENDED, FIRMWARE_END_FAILED,
                                                         "Serial number already exists."));
    EXPECT_TRUE(failed.IsEnd());
    EXPECT_FALSE(failed.Finished());
    EXPECT_EQ(failed.phase, FirmwarePhase::WriteSerial);
    EXPECT_EQ(failed.detail, "Serial number already exists.");
    EXPECT_EQ(failed.text, "Write PCB serial number failed: Serial number already exists.");

    // Only a failure has a detail.
    const FirmwareNotice canceled = ReadSerialBootNotify(Firmware(SERIAL_BOOT_VERIFY_ENDED, FIRMWARE_END_CANCELED, "x"));
    EXPECT_EQ(canceled.detail, "");
    EXPECT_EQ(canceled.result, FIRMWARE_END_CANCELED);
    EXPECT_TRUE(ReadSerialBootNotify(Firmware(SERIAL_BOOT_ERASE_ENDED, FIRMWARE_END_FINISHED)).Finished());

    // FirmwareEndMessage builds the same end text from the phase, result and detail without a
    // notification.
    EXPECT_EQ(FirmwareEndMessage(FirmwarePhase::ReadSerial, FIRMWARE_END_FAILED, "Time-out waiting for the device."),
              "Read PCB serial number failed: Time-out waiting for the device.");
    EXPECT_EQ(FirmwareEndMessage(FirmwarePhase::ReadSerial, FIRMWARE_END_CANCELED, ""),
              "Read PCB serial number canceled");
}
