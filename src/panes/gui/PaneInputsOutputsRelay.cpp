/*
 * Shows a relay card's input pins (bits 0 to 8) on the left and output pins (bits 0 to 10) on the
 * right, one pair per row, read from the relay status record.
 */
#include "panes/gui/PaneInputsOutputsRelay.h"

#include "protocol/Device.h"
#include "protocol/RecordText.h"
#include "widgets/GroupBoxColor.h"

CPaneInputsOutputsRelay::CPaneInputsOutputsRelay(QWidget* parent) : CPaneInputsOutputs(parent)
{
    m_inputs = AddPins(AddGroup(tr("Inputs"), 0), RelayInputPinLabel, BitRange(0, 8), "input");
    m_outputs = AddPins(AddGroup(tr("Outputs"), 1), RelayOutputPinLabel, BitRange(0, 10), "output");
}

void CPaneInputsOutputsRelay::UpdateValues(CDevice& device)
{
    // Nothing is read before a board is identified, and the fields keep what they showed.
    if (!device.Identified())
        return;
    const RELAY_STATUS s = device.Read(&DeviceImage::relayStatus);
    ShowPins(m_inputs, s.m_inputPins);
    ShowPins(m_outputs, s.m_outputPins);
}

void CPaneInputsOutputsRelay::ClearValues()
{
    ClearPins(m_inputs);
    ClearPins(m_outputs);
}
