#pragma once
// CPaneInputsOutputsSensor ("Sensor PCB Inputs and Outputs"): a sensor card's raw signal
// counts, its three board ADC counts and its output pin levels.
#include <array>

#include "panes/gui/PaneInputsOutputs.h"

class CPaneInputsOutputsSensor final : public CPaneInputsOutputs {
    Q_OBJECT
public:
    explicit CPaneInputsOutputsSensor(QWidget* parent = nullptr);
    void UpdateValues(CDevice& device) override;
    void ClearValues() override;

private:
    std::array<CountField, 16> m_signals;
    std::array<CountField, 3> m_board;
    PinGroup m_outputs;
};
