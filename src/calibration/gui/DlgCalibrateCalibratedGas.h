#pragma once
// CDlgCalibrateCalibratedGas, "Adjust Calibrated Gas Settings": sets the span of the checked
// channels with a calibration gas of known concentration (each channel's auto-calibration
// value, which Change Autocal edits).
#include "calibration/gui/DlgCalibrateAdjust.h"

class CDlgCalibrateCalibratedGas final : public CDlgCalibrateAdjust {
    Q_OBJECT
public:
    CDlgCalibrateCalibratedGas(CDevice& device, std::span<const bool> selection, QWidget* parent = nullptr)
        : CDlgCalibrateAdjust(device, AdjustKind::Gas, selection, parent)
    {
    }
};
