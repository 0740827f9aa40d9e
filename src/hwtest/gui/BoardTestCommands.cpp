/*
 * Registers the board-test rows of the command table, each pairing an id, labels, a tip, an icon,
 * an enable predicate and a handler. Five handlers pass RunTestModeDialog a test-mode constant and
 * a factory that builds the test's dialog on the session it supplies. Ethernet and Save Logs
 * instead open a modal dialog on the device directly, with no test mode.
 */
#include "hwtest/gui/BoardTestCommands.h"

#include "hwtest/gui/DlgSaveLogFilesToUsbFlashDrive.h"
#include "hwtest/gui/DlgTestCardSlots.h"
#include "hwtest/gui/DlgTestEthernet.h"
#include "hwtest/gui/DlgTestMemory.h"
#include "hwtest/gui/DlgTestModbus.h"
#include "hwtest/gui/DlgTestSdcard.h"
#include "hwtest/gui/DlgTestUsbFlashDrive.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "protocol/CommandSet.h"
#include "protocol/Records.h"
#include "widgets/CommandId.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

void TestMemory(const CommandContext& c)
{
    // The factory captures the context by reference and passes its confirmation callback and
    // parent window through to the dialog.
    RunTestModeDialog(c, TEST_MODE_MEMORY, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestMemory>(session, c.ask, c.window);
    });
}

void TestCardSlots(const CommandContext& c)
{
    RunTestModeDialog(c, TEST_MODE_CARD_SLOTS, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestCardSlots>(session, c.ask, c.window);
    });
}

void TestModbus(const CommandContext& c)
{
    RunTestModeDialog(c, TEST_MODE_MODBUS, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestModbus>(session, c.ask, c.window);
    });
}

void TestEthernet(const CommandContext& c)
{
    // exec blocks until the dialog closes; the dialog lives on the stack and is destroyed when the
    // handler returns.
    CDlgTestEthernet dialog(c.Device(), c.window);
    dialog.exec();
}

void TestSdcard(const CommandContext& c)
{
    RunTestModeDialog(c, TEST_MODE_SDCARD, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestSdcard>(session, c.ask, c.window);
    });
}

void TestUsbFlashDrive(const CommandContext& c)
{
    RunTestModeDialog(c, TEST_MODE_USB_DRIVE, [&](CTestModeSession& session) {
        return std::make_unique<CDlgTestUsbFlashDrive>(session, c.ask, c.window);
    });
}

// Saving the logs needs no test mode; the board says when it can (a drive to save to).
bool WhenLogsSavable(const CommandState& s)
{
    // Both must hold: service access on a main board, and the save-logs bit set in the board's
    // status flags.
    return WhenServiceOnMain(s) && (s.mainStatusFlags & STATUS_FLAG_SAVE_LOGS) != 0;
}

void SaveLogsToFlashDrive(const CommandContext& c)
{
    CDlgSaveLogFilesToUsbFlashDrive dialog(c.Device(), c.window);
    dialog.exec();
}

} // namespace

void RegisterBoardTestCommands(CCommandTable& table)
{
    // The memory row is enabled by WhenServiceOnMain alone, while the other test-mode rows also
    // name a number through WhenServiceOnMainInTest.
    table.Add({ID_BUTTON_TEST_MEMORY, "Memory...", "Memory...", "Test the main board's memories.", IconId::Memory,
               WhenServiceOnMain, nullptr, TestMemory});
    table.Add({ID_BUTTON_TEST_CARD_SLOTS, "Card Slots...", "Card Slots...", "Test the main board's card slots.",
               IconId::CardSlots, WhenServiceOnMainInTest<6>, nullptr, TestCardSlots});
    table.Add({ID_BUTTON_TEST_MODBUS, "Modbus...", "Modbus...", "Test the main board's Modbus ports.", IconId::Modbus,
               WhenServiceOnMainInTest<8>, nullptr, TestModbus});
    table.Add({ID_ETHERNET_TEST, "Ethernet...", "Ethernet...", "Test the main board's Ethernet port.", IconId::Ethernet,
               WhenServiceOnMain, nullptr, TestEthernet});
    table.Add({ID_BUTTON_TEST_SDCARD, "SD Card...", "SD Card...", "Test the main board's SD card.", IconId::SdCard,
               WhenServiceOnMainInTest<9>, nullptr, TestSdcard});
    table.Add({ID_BUTTON_TEST_USB_FLASH_DRIVE, "USB Drive...", "USB Drive...",
               "Test the main board's USB flash drive port.", IconId::UsbDrive, WhenServiceOnMainInTest<10>, nullptr,
               TestUsbFlashDrive});
    // Save Logs is the only row gated on a status flag rather than on service access alone.
    table.Add({ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE, "Save Logs...", "Save Logs...",
               "Save the board's logs to a USB flash drive.", IconId::SaveLogs, WhenLogsSavable, nullptr,
               SaveLogsToFlashDrive});
}
