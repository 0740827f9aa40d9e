#include "hwtest/gui/BoardTestCommands.h"

#include "hwtest/gui/DlgTestCardSlots.h"
#include "hwtest/gui/DlgTestEthernet.h"
#include "hwtest/gui/DlgTestMemory.h"
#include "hwtest/gui/DlgTestModbus.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "protocol/CommandSet.h"
#include "widgets/CommandId.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

void TestMemory(const CommandContext& c)
{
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
    CDlgTestEthernet dialog(c.Device(), c.window);
    dialog.exec();
}

} // namespace

void RegisterBoardTestCommands(CCommandTable& table)
{
    table.Add({ID_BUTTON_TEST_MEMORY, "Memory...", "Memory...", "Test the main board's memories.", IconId::Memory,
               WhenServiceOnMain, nullptr, TestMemory});
    table.Add({ID_BUTTON_TEST_CARD_SLOTS, "Card Slots...", "Card Slots...", "Test the main board's card slots.",
               IconId::CardSlots, WhenServiceOnMainInTest<6>, nullptr, TestCardSlots});
    table.Add({ID_BUTTON_TEST_MODBUS, "Modbus...", "Modbus...", "Test the main board's Modbus ports.", IconId::Modbus,
               WhenServiceOnMainInTest<8>, nullptr, TestModbus});
    table.Add({ID_ETHERNET_TEST, "Ethernet...", "Ethernet...", "Test the main board's Ethernet port.", IconId::Ethernet,
               WhenServiceOnMain, nullptr, TestEthernet});
}
