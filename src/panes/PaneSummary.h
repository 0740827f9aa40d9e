#pragma once
// The interim content of every status pane: the board's run state, its errors and the time of
// the last update, until the full status, inputs/outputs and sensors panes take their place.
#include "panes/DevicePane.h"

class QLabel;

class CPaneSummary final : public CDevicePane {
    Q_OBJECT
public:
    // `boardKind`: the DeviceType whose status record the pane reads; 0 for the connected board's.
    CPaneSummary(int boardKind, QWidget* parent = nullptr);

    void Refresh(const CDevice& device) override;
    void ClearValues() override;

private:
    int m_boardKind;
    QLabel* m_runState;
    QLabel* m_errors;
    QLabel* m_updated;
};
