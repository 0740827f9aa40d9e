#pragma once
// CDlgCalibrateFreshAir, "Adjust Fresh Air Settings": sets the zero of the checked channels in
// clean air.
#include "calibration/gui/DlgCalibrateAdjust.h"

class CDlgCalibrateFreshAir final : public CDlgCalibrateAdjust {
    Q_OBJECT
public:
    CDlgCalibrateFreshAir(CDevice& device, std::span<const bool> selection, QWidget* parent = nullptr)
        : CDlgCalibrateAdjust(device, AdjustKind::FreshAir, selection, parent)
    {
    }
};
