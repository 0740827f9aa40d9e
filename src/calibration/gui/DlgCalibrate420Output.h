#pragma once
// CDlgCalibrate420Output, "Adjust 4-20 Outputs": the board drives every checked output with
// that row's PWM value for the chosen point while the technician measures the loop; Adjust
// Outputs changes the values (CDlgAdjust420Output), Save Changes stores them. The driving ends
// whichever way the dialog closes.
#include "calibration/Output420Procedure.h"
#include "calibration/gui/DlgCalibrate420.h"
#include "widgets/DlgPrompts.h"

class CDevice;

class CDlgCalibrate420Output final : public CDlgCalibrate420 {
    Q_OBJECT
public:
    explicit CDlgCalibrate420Output(CDevice& device, QWidget* parent = nullptr);
    ~CDlgCalibrate420Output() override;

    // The messages of the adjust dialog it opens.
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    const COutput420Procedure& Procedure() const { return static_cast<const COutput420Procedure&>(Procedure420()); }
    QPushButton* AdjustButton() const { return m_adjust; }

    void done(int result) override;

private:
    COutput420Procedure& Output() const { return static_cast<COutput420Procedure&>(Procedure420()); }
    void Show() override;
    void OnSave() override;
    void OnAdjust();

    DlgPrompts m_prompts;
    QPushButton* m_adjust;
};
