/*
 * Registers the Hardware Test command, which puts the board into its hardware test mode and runs
 * the peripheral dialog of either a sensor card or a main board.
 */
#include "hwtest/gui/PeripheralTestCommands.h"

#include "hwtest/gui/DlgTestHardwareMain.h"
#include "hwtest/gui/DlgTestHardwareSensor.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "widgets/CommandRules.h"
#include "widgets/CommandTable.h"

namespace {

void TestPeripherals(const CommandContext& c)
{
    // The enabling rule admits a main board or a sensor card only.
    const bool sensorCard = c.Device().DeviceType() == DEVICE_TYPE_SENSOR;
    // The explicit unique_ptr<QDialog> return type lets both branches return one type; any board
    // other than a sensor card gets the main board's dialog.
    RunTestModeDialog(c, TEST_MODE_HARDWARE, [&](CTestModeSession& session) -> std::unique_ptr<QDialog> {
        if (sensorCard)
            return std::make_unique<CDlgTestHardwareSensor>(session, c.ask, c.window);
        return std::make_unique<CDlgTestHardwareMain>(session, c.ask, c.window);
    });
}

} // namespace

void RegisterPeripheralTestCommands(CCommandTable& table)
{
    table.Add({ID_BUTTON_TEST_PERIPHERALS, "Hardware Test...", "Hardware\nTest...", "Exercise the board's peripherals.",
               IconId::Peripherals, WhenServiceOnMainOrSensor, nullptr, TestPeripherals});
}
