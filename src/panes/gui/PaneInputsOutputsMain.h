#pragma once
// CPaneInputsOutputsMain ("Main PCB Inputs and Outputs"): the main board's raw ADC counts and
// the levels of its processor's input and output pins.
#include <array>

#include "panes/gui/PaneInputsOutputs.h"

class CPaneInputsOutputsMain final : public CPaneInputsOutputs {
    Q_OBJECT
public:
    explicit CPaneInputsOutputsMain(QWidget* parent = nullptr);
    void UpdateValues(CDevice& device) override;
    void ClearValues() override;

private:
    std::array<CountField, 4> m_adcs;
    PinGroup m_inputs;
    PinGroup m_outputs;
};
