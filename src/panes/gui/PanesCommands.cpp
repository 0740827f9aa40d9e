/*
 * Adds the device information command to the command table. When it runs, it opens the information
 * dialog on the connected device, parented to the command's window.
 */
#include "panes/gui/PanesCommands.h"

#include "panes/gui/DlgDeviceInformation.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

void ShowDeviceInformation(const CommandContext& c)
{
    // The dialog lives on the stack, and exec() runs it to its end before the handler returns.
    CDlgDeviceInformation dialog(c.Device(), c.window);
    dialog.exec();
}

} // namespace

void RegisterPanesCommands(CCommandTable& table)
{
    table.Add({ID_BUTTON_DEVICE_INFO, "Device Info...", "Device\nInfo...",
               "Show the identity, firmware and serial number of the connected board.", IconId::DeviceInfo, WhenIdentified,
               nullptr, ShowDeviceInformation});
}
