#pragma once
// CPaneInputsOutputsRelay ("Relay PCB Inputs and Outputs"): a relay card's pin levels.
#include "panes/gui/PaneInputsOutputs.h"

class CPaneInputsOutputsRelay final : public CPaneInputsOutputs {
    Q_OBJECT
public:
    explicit CPaneInputsOutputsRelay(QWidget* parent = nullptr);
    void UpdateValues(CDevice& device) override;
    void ClearValues() override;

private:
    PinGroup m_inputs;
    PinGroup m_outputs;
};
