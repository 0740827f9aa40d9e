/*
 * Builds the board-action rows of the ribbon and adds them to a command table. Each row pairs a
 * command id, its texts and its icon with two more parts: a rule that reads a CommandState
 * snapshot to decide when the command is enabled, and a handler that runs with a CommandContext.
 * The plain actions send one device or alarm action code to the board. The two factory resets
 * first ask the user through the context's ask function and send nothing unless the answers say to
 * go on.
 */
#include "app/BoardCommands.h"

#include <QObject>

#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

// An identified board with errorFlags 0 has nothing to clear, so the command stays disabled until
// at least one error flag is set.
bool WhenErrorsReported(const CommandState& s) { return s.identified && s.errorFlags != 0; }

// The relay and sensor cards hold no alarms of their own.
bool WhenAlarmsHeld(const CommandState& s)
{
    // Any other layout value passes once the board is identified, including 0.
    return s.identified && s.layout != DEVICE_TYPE_RELAY && s.layout != DEVICE_TYPE_SENSOR;
}

bool WhenServiceAccess(const CommandState& s) { return s.serviceAccess; }

// The code is captured by value, so each row's handler keeps sending its own code after this
// function returns.
CommandHandler DeviceActionCommand(uint32_t code)
{
    return [code](const CommandContext& c) { c.Device().SendDeviceAction(code); };
}

CommandHandler AlarmActionCommand(uint32_t code)
{
    return [code](const CommandContext& c) { c.Device().SendAlarmAction(code); };
}

// Asks two questions in turn. Only Yes to the first goes on. The second picks between resetting
// the settings as well (Yes) and keeping them (No).
void Reinitialize(const CommandContext& c)
{
    if (c.ask(QMessageBox::Question, QObject::tr("Reinitialize will reset the device to factory defaults. Do you want to continue?"),
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) != QMessageBox::Yes)
        return;
    const auto answer = c.ask(QMessageBox::Question, QObject::tr("Do you also want to change settings to factory defaults?"),
                              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Cancel, or any answer other than Yes or No, falls through both branches and sends nothing.
    if (answer == QMessageBox::Yes)
        c.Device().SendDeviceAction(DEVICE_ACTION_REINITIALIZE_ALL);
    else if (answer == QMessageBox::No)
        c.Device().SendDeviceAction(DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS);
}

void ResetPassword(const CommandContext& c)
{
    // The factory password is never shown: anyone who can see the screen could use it.
    if (c.ask(QMessageBox::Question, QObject::tr("Reset the device password to its factory default?"),
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel) == QMessageBox::Yes)
        c.Device().SendDeviceAction(DEVICE_ACTION_RESET_PASSWORD);
}

} // namespace

// The rows array is local to this call, so whatever Add needs from a row it must keep itself.
// WhenIdentified and WhenServiceOnMain come from the table's header, next to this file's own
// rules.
void RegisterBoardCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        {ID_BUTTON_REBOOT, "Reboot", "Reboot", "Restart the board's firmware.", I::Reboot, WhenIdentified, nullptr, DeviceActionCommand(DEVICE_ACTION_REBOOT)},
        {ID_BUTTON_HANG_DEVICE, "Hang", "Hang", "Make the board stop answering, to test its watchdog.", I::Hang, WhenIdentified, nullptr, DeviceActionCommand(DEVICE_ACTION_HANG)},
        {ID_BUTTON_POWER_DOWN, "Power Down", "Power Down", "Switch the board off.", I::PowerDown, WhenIdentified, nullptr, DeviceActionCommand(DEVICE_ACTION_POWER_DOWN)},
        {ID_BUTTON_SET_LOW_POWER, "Low Power", "Low Power", "Put the board and all its channels into low-power mode.", I::LowPower,
         WhenServiceAccess, nullptr, [](const CommandContext& c) { c.Device().SendOperatingMode(LowPowerOperatingMode()); }},
        {ID_BUTTON_CLEAR_ERRORS, "Clear Errors", "Clear Errors", "Clear the error conditions the board reports.", I::ClearErrors,
         WhenErrorsReported, nullptr, AlarmActionCommand(ALARM_ACTION_CLEAR_ERRORS)},
        {ID_BUTTON_RESET_ALARMS, "Reset Alarms", "Reset Alarms", "Reset the latched alarms of the controller.", I::ResetAlarms,
         WhenAlarmsHeld, nullptr, AlarmActionCommand(ALARM_ACTION_RESET_ALARMS)},
        {ID_BUTTON_REINITIALIZE, "Reinitialize...", "Reinitialize...", "Reset the controller to its factory defaults.", I::Reinitialize,
         WhenServiceOnMain, nullptr, Reinitialize},
        {ID_BUTTON_RESET_PASSWORD, "Reset Password...", "Reset\nPassword...", "Reset the controller's password to its factory default.", I::ResetPassword,
         WhenServiceOnMain, nullptr, ResetPassword},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
