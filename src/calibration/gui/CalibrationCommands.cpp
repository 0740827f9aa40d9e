/*
 * Registers the Calibrate tab's five commands. The handlers open the matching dialogs. The two
 * adjustment dialogs get the channels chosen for the board, or an empty selection when the context
 * has none, and the 4-20 mA output dialog and both adjustment dialogs send their messages through
 * the context's prompt.
 */
#include "calibration/gui/CalibrationCommands.h"

#include "calibration/CalibrationChannels.h"
#include "calibration/gui/DlgCalibrate420Input.h"
#include "calibration/gui/DlgCalibrate420Output.h"
#include "calibration/gui/DlgCalibrateCalibratedGas.h"
#include "calibration/gui/DlgCalibrateFreshAir.h"
#include "calibration/gui/DlgSelectChannels32.h"
#include "calibration/gui/SelectChannel4.h"
#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

using I = IconId;

// The dialogs' messages go to the user through the window's prompt, which tests answer.
DlgPrompts Prompts(const CommandContext& c)
{
    // When the context has no ask function, a message is dropped. saveFileName is left empty.
    return {.showMessage = [ask = c.ask](const QString& text) {
                if (ask)
                    ask(QMessageBox::Information, text, QMessageBox::Ok);
            },
            .saveFileName = {}};
}

void SelectChannels(const CommandContext& c)
{
    // Without a channel selection in the context, the command does nothing.
    if (!c.calibrationChannels)
        return;
    switch (c.Device().DeviceType()) {
    case DEVICE_TYPE_SENSOR: {
        CSelectChannel4 dialog(c.calibrationChannels->Sensor(), c.window);
        dialog.exec();
        break;
    }
    case DEVICE_TYPE_MAIN: {
        CDlgSelectChannels32 dialog(c.calibrationChannels->Main(), c.window);
        dialog.exec();
        break;
    }
    default: break; // no calibration channels on any other board
    }
}

// The adjustment dialogs read the main board's channel entries fresh before and after them.
template <class Dialog> void Adjust(const CommandContext& c)
{
    CDevice& device = c.Device();
    const bool main = device.DeviceType() == DEVICE_TYPE_MAIN;
    // On a main board, the diagnostics are requested before the dialog opens and again after it
    // closes, so the channel entries are current both times.
    if (main)
        device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
    // `none` lives until the end of this function, so the reference handed to the dialog stays
    // valid through exec.
    const CCalibrationChannels none;
    const CCalibrationChannels& channels = c.calibrationChannels ? *c.calibrationChannels : none;
    Dialog dialog(device, channels.For(device.DeviceType()), c.window);
    dialog.SetPrompts(Prompts(c));
    dialog.exec();
    if (main)
        device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}

void Calibrate420Input(const CommandContext& c)
{
    // This dialog gets no prompts set here.
    CDlgCalibrate420Input dialog(c.Device(), c.window);
    dialog.exec();
}

void Calibrate420Output(const CommandContext& c)
{
    CDlgCalibrate420Output dialog(c.Device(), c.window);
    dialog.SetPrompts(Prompts(c));
    dialog.exec();
}

} // namespace

void RegisterCalibrationCommands(CCommandTable& table)
{
    // clang-format off
    const CommandInfo rows[] = {
        {ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, "Calibrate Channels...", "Calibrate\nChannels...", "Choose the channels that take part in calibration.", I::ChannelSelection, WhenServiceOnMainOrSensor, nullptr, SelectChannels},
        {ID_BUTTON_CALIBRATE_FRESH_AIR, "Fresh Air...", "Fresh Air...", "Adjust the zero of the selected channels in fresh air.", I::FreshAir, WhenServiceOnMainOrSensor, nullptr, Adjust<CDlgCalibrateFreshAir>},
        {ID_BUTTON_CALIBRATE_GAS, "Gas Adjust...", "Gas\nAdjust...", "Adjust the span of the selected channels with calibration gas.", I::GasAdjust, WhenServiceOnMainOrSensor, nullptr, Adjust<CDlgCalibrateCalibratedGas>},
        {ID_BUTTON_CALIBRATE_420_INPUT, "4-20 Input...", "4-20\nInput...", "Adjust the 4-20 mA inputs.", I::Input420, WhenServiceOnMainOrSensor, nullptr, Calibrate420Input},
        {ID_BUTTON_CALIBRATE_420_OUTPUT, "4-20 Output...", "4-20\nOutput...", "Adjust the 4-20 mA outputs.", I::Output420, WhenServiceOnMainOrSensor, nullptr, Calibrate420Output},
    };
    // clang-format on
    for (const CommandInfo& row : rows)
        table.Add(row);
}
