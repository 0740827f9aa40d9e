#pragma once
// CPaneInputsOutputsMain ("Main PCB Inputs and Outputs"): the main board's raw ADC counts and
// the levels of its processor's input and output pins.
#include "panes/gui/PaneInputsOutputs.h"

class CPaneInputsOutputsMain final : public CPaneInputsOutputs {
    Q_OBJECT
public:
    explicit CPaneInputsOutputsMain(QWidget* parent = nullptr);
    void UpdateValues(CDevice& device) override;
    void ClearValues() override;

private:
    CountField m_adcBatteryCharge;
    CountField m_adc24V;
    CountField m_adcInternalReference;
    CountField m_adcTemperature;
    PinGroup m_inputs;
    PinGroup m_outputs;
};
