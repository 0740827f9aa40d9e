/*
 * Registers the two channel commands, both enabled under WhenServiceOnMainOrSensor. Each opens its
 * dialog modally with the device, the shared gas tables, the data folder and the window.
 */
#include "config/gui/ChannelCommands.h"

#include "config/gui/DlgChannelCalibration.h"
#include "config/gui/DlgChannelSettings.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

void ChannelSettings(const CommandContext& c)
{
    // Both dialogs need the gas tables, so when the context has none the command does nothing.
    if (!c.gasTables)
        return;
    CDlgChannelSettings dialog(c.Device(), *c.gasTables, c.dataFolder, c.window);
    dialog.exec();
}

void ChannelCalibration(const CommandContext& c)
{
    if (!c.gasTables)
        return;
    CDlgChannelCalibration dialog(c.Device(), *c.gasTables, c.dataFolder, c.window);
    dialog.exec();
}

} // namespace

void RegisterChannelCommands(CCommandTable& table)
{
    table.Add({ID_BUTTON_CHANNEL_SETTINGS, "Sensors...", "Sensors...", "Edit the gas range and alarms of the board's channels.",
               IconId::ChannelSettings, WhenServiceOnMainOrSensor, nullptr, ChannelSettings});
    table.Add({ID_BUTTON_SENSOR_CALIBRATE, "Calibration...", "Calibration...",
               "Show and edit the stored calibration data of the channels.", IconId::Calibration,
               WhenServiceOnMainOrSensor, nullptr, ChannelCalibration});
}
