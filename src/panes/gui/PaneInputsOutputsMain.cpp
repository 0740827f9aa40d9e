/*
 * Shows the main board's four raw ADC counts and the levels of its input and output pins, all
 * taken from one read of the main status record on each update. The ADCs and inputs share the left
 * column and the outputs sit on the right, two pairs to a row.
 */
#include "panes/gui/PaneInputsOutputsMain.h"

#include "protocol/Device.h"
#include "protocol/RecordText.h"
#include "widgets/GroupBoxColor.h"

CPaneInputsOutputsMain::CPaneInputsOutputsMain(QWidget* parent) : CPaneInputsOutputs(parent)
{
    CGroupBoxColor* adcs = AddGroup(tr("ADCs"), 0);
    m_adcBatteryCharge = AddCount(adcs, tr("Battery Charge:"), "adcBatteryCharge");
    m_adc24V = AddCount(adcs, tr("24 V:"), "adc24V");
    m_adcInternalReference = AddCount(adcs, tr("Internal Reference:"), "adcInternalReference");
    m_adcTemperature = AddCount(adcs, tr("Temperature:"), "adcTemperature");
    // Inputs are listed in this order rather than by bit number, and bits whose label is empty are
    // left out.
    m_inputs = AddPins(AddGroup(tr("Inputs"), 0), MainInputPinLabel, {0, 5, 1, 2, 3, 6, 4}, "input", 2);
    // The output candidates are bits 0 to 13 followed by 18, 19 and 20, seventeen in all; bits 14
    // to 17 get no field.
    std::vector<int> outputs = BitRange(0, 13);
    for (int bit : {18, 19, 20})
        outputs.push_back(bit);
    m_outputs = AddPins(AddGroup(tr("Outputs"), 1), MainOutputPinLabel, outputs, "output", 2);
}

void CPaneInputsOutputsMain::UpdateValues(CDevice& device)
{
    // All six values come from this one read, so they describe the same record.
    const MAIN_STATUS s = device.Read(&DeviceImage::mainStatus);
    ShowCount(m_adcBatteryCharge, s.m_adcBatteryCharge);
    ShowCount(m_adc24V, s.m_adc24V);
    ShowCount(m_adcInternalReference, s.m_adcInternalReference);
    ShowCount(m_adcTemperature, s.m_adcTemperature);
    ShowPins(m_inputs, s.m_inputPins);
    ShowPins(m_outputs, s.m_outputPins);
}

void CPaneInputsOutputsMain::ClearValues()
{
    // Clearing each count also resets its last shown value, so the first update after contact
    // returns rewrites every field.
    for (CountField* adc : {&m_adcBatteryCharge, &m_adc24V, &m_adcInternalReference, &m_adcTemperature})
        ClearCount(*adc);
    ClearPins(m_inputs);
    ClearPins(m_outputs);
}
