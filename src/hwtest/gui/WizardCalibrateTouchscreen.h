#pragma once
// CWizardCalibrateTouchscreen: the main board's touch-screen calibration (test mode 7), a thin
// view of CTouchCalibration. Two point pages have the board draw a target near the upper left
// and the lower right corner and take the ADC readings of a press on each (250 ms tick); the
// finish page shows the board's calibration beside the fit and Finish writes the fit into bytes
// 48 to 63 of the board's own hardware settings (CTouchCalibrationSave), then returns the LCD to
// its normal screen. Cancel returns the LCD to its normal screen once per point page shown.
// The test mode is checked on every tick, on every page; leaving the mode is the runner's.
#include <QWizard>
#include <array>
#include <optional>

#include "hwtest/TouchCalibration.h"
#include "widgets/CommandTable.h"

class CTestModeSession;
class CTestModeWatch;
class QLineEdit;
class QTimer;

class CWizardCalibrateTouchscreen final : public QWizard {
    Q_OBJECT
public:
    enum PageId { FirstPointPage = 0, SecondPointPage = 1, FinishPage = 2 };
    // How often Finish looks at the write it waits for.
    static constexpr int kSaveTickMs = 20;

    CWizardCalibrateTouchscreen(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    const CTouchCalibration& Steps() const { return m_steps; }
    // A text field of a page by its object name: pointX, pointY, adcX, adcY, touchX, touchY on
    // the point pages; oldSlopeX, oldOffsetX, oldSlopeY, oldOffsetY and new... on the finish page.
    QLineEdit* Field(int page, const char* name) const;

    // Finish: the fields are checked, the fit is written and the LCD shows its normal screen;
    // the wizard stays open, with the reason shown, when the write fails.
    void accept() override;
    // Cancel, Escape, the close box, the board leaving the mode.
    void reject() override;

    // Leaving a point page: whether it may be left; when not, the reason has been shown.
    bool LeavePointPage(TouchTarget target, bool forward);

private:
    void OnPageShown(int id);
    void OnBack();
    void OnTick();
    void OnSaveTick();
    void ShowPoint(int page);
    void EndSave();

    CTestModeSession& m_session;
    CTouchCalibration m_steps;
    CommandPrompt m_prompt;
    CTestModeWatch* m_watch;
    QTimer* m_saveTimer;
    std::optional<CTouchCalibrationSave> m_save;
    std::array<bool, 2> m_pointPageShown{};
};

// The ribbon's "Touch Screen...": the wizard in test mode 7.
void CalibrateTouchScreen(const CommandContext& context);
