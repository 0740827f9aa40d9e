// olvane-cli action: one device action, alarm action or the low-power mode, sent to an
// identified board.
#include <cstdio>

#include "cli/CliDevice.h"
#include "protocol/CommandSet.h"

namespace {

// One action name on the command line, tied to the command byte it sends and the code that goes
// with it.
struct Action {
    const char* name;
    uint8_t command;
    uint32_t code; // device or alarm action code; unused for the operating mode
};

// Names are matched exactly, and the list order is also the order of the usage message. If a name
// appeared twice, the loop in RunAction would settle on its last entry.
constexpr Action kActions[] = {
    {"hang", CMD_DEVICE_ACTION, DEVICE_ACTION_HANG},
    {"reboot", CMD_DEVICE_ACTION, DEVICE_ACTION_REBOOT},
    {"power-down", CMD_DEVICE_ACTION, DEVICE_ACTION_POWER_DOWN},
    {"restore-configuration", CMD_DEVICE_ACTION, DEVICE_ACTION_CONFIGURATION_DEFAULTS},
    {"restore-hardware-settings", CMD_DEVICE_ACTION, DEVICE_ACTION_HARDWARE_DEFAULTS},
    {"reinitialize-all", CMD_DEVICE_ACTION, DEVICE_ACTION_REINITIALIZE_ALL},
    {"reinitialize-keep-settings", CMD_DEVICE_ACTION, DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS},
    {"reset-password", CMD_DEVICE_ACTION, DEVICE_ACTION_RESET_PASSWORD},
    {"clear-errors", CMD_ALARM_ACTION, ALARM_ACTION_CLEAR_ERRORS},
    {"reset-alarms", CMD_ALARM_ACTION, ALARM_ACTION_RESET_ALARMS},
    {"low-power", CMD_SET_OPERATING_MODE, 0},
};

std::string Names()
{
    std::string out;
    for (const auto& a : kActions)
        out += (out.empty() ? "" : ", ") + std::string(a.name);
    return out;
}

// Takes NAME and -d, opens the board, sends the action, and prints "acknowledged" once the
// command's pending flag drops.
int RunAction(CCliArgs& args, const CliGlobals& globals)
{
    const auto name = args.Positional();
    const auto device = args.Value("--device", "-d");
    if (std::string error = args.Finish(); !error.empty())
        return CliFail(CLI_USAGE, error);
    const Action* action = nullptr;
    // If NAME is missing, action stays null, so both missing and unknown names end in the same
    // usage failure with different wording.
    for (const auto& a : kActions)
        if (name && *name == a.name)
            action = &a;
    if (!action)
        return CliFail(CLI_USAGE, (name ? "unknown action '" + *name + "': " : "NAME is required: ") + Names());

    std::unique_ptr<CCliDevice> board;
    // When Open fails, its exit code is passed on unchanged.
    if (int code = CCliDevice::Open(device, globals, kCliAnswerWait, board); code != CLI_OK)
        return code;
    CDevice& dev = board->Device();
    // The command byte chooses the sender. Any command other than a device or alarm action is the
    // low-power operating mode, which does not use code.
    auto raise = [&] {
        return action->command == CMD_DEVICE_ACTION  ? dev.SendDeviceAction(action->code)
               : action->command == CMD_ALARM_ACTION ? dev.SendAlarmAction(action->code)
                                                     : dev.SendOperatingMode(LowPowerOperatingMode());
    };
    // The flag drops with the answer, ACK or ERROR alike.
    if (int code = board->Exchange(action->command, raise, [&] { return !dev.IsPending(action->command); });
        code != CLI_OK)
        return code;
    // Reached only when Exchange returns CLI_OK; any other code returns above without this line.
    std::printf("%s: acknowledged\n", action->name);
    return CLI_OK;
}

} // namespace

// Binds "action" to RunAction together with its usage text.
OLVANE_CLI_COMMAND("action",
                   "action NAME -d DEV\n"
                   "      NAME: hang, reboot, power-down, restore-configuration, restore-hardware-settings,\n"
                   "      reinitialize-all, reinitialize-keep-settings, reset-password, clear-errors,\n"
                   "      reset-alarms, low-power; exit 0 when acknowledged, 1 when refused (the log line\n"
                   "      on stderr)",
                   RunAction);
