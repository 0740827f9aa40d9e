#pragma once
// CDlgCalibrate420Input, "Adjust 4-20 Inputs": the technician feeds 4 mA (then 20 mA) into the
// checked inputs and takes their present counts with the set button; Save Changes stores them.
// Nothing reaches the board otherwise.
#include "calibration/Input420Procedure.h"
#include "calibration/gui/DlgCalibrate420.h"

class CDevice;

class CDlgCalibrate420Input final : public CDlgCalibrate420 {
    Q_OBJECT
public:
    explicit CDlgCalibrate420Input(CDevice& device, QWidget* parent = nullptr);

    const CInput420Procedure& Procedure() const { return static_cast<const CInput420Procedure&>(Procedure420()); }
    QPushButton* SetButton() const { return m_set; }

private:
    void Show() override;
    void OnSave() override;

    QPushButton* m_set;
};
