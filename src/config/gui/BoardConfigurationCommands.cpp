/*
 * Adds the ribbon's two board commands to the command table. Each one opens, modally, whichever of
 * its three dialog classes matches the board type the device reports. The dialog gets the device,
 * the data folder and the window from the command context.
 */
#include "config/gui/BoardConfigurationCommands.h"

#include "config/gui/DlgDeviceConfigurationMain.h"
#include "config/gui/DlgDeviceConfigurationRelay.h"
#include "config/gui/DlgDeviceConfigurationSensor.h"
#include "config/gui/DlgHardwareSettingsMain.h"
#include "config/gui/DlgHardwareSettingsRelay.h"
#include "config/gui/DlgHardwareSettingsSensor.h"
#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// The dialog of the board kind the scheduler identified; a wireless card has neither.
template <class Main, class Relay, class Sensor> void OpenFor(const CommandContext& c)
{
    // The type is read when the command runs, not when it is registered, so one registration
    // serves every board kind. Any other type opens nothing.
    switch (c.Device().DeviceType()) {
    case DEVICE_TYPE_MAIN: Main(c.Device(), c.dataFolder, c.window).exec(); break;
    case DEVICE_TYPE_RELAY: Relay(c.Device(), c.dataFolder, c.window).exec(); break;
    case DEVICE_TYPE_SENSOR: Sensor(c.Device(), c.dataFolder, c.window).exec(); break;
    default: break;
    }
}

} // namespace

void RegisterBoardConfigurationCommands(CCommandTable& table)
{
    // Each OpenFor instantiation fixes its three dialog classes at compile time, so the table
    // stores a plain function for each command. Both commands are enabled by the same
    // WhenIdentified condition.
    table.Add({ID_BUTTON_CONFIGURE, "Device...", "Device...", "Edit the board's configuration.", IconId::Configure,
               WhenIdentified, nullptr,
               OpenFor<CDlgDeviceConfigurationMain, CDlgDeviceConfigurationRelay, CDlgDeviceConfigurationSensor>});
    table.Add({ID_BUTTON_HARDWARE_SETTINGS, "Hardware...", "Hardware...", "Edit the board's hardware settings.",
               IconId::Hardware, WhenIdentified, nullptr,
               OpenFor<CDlgHardwareSettingsMain, CDlgHardwareSettingsRelay, CDlgHardwareSettingsSensor>});
}
