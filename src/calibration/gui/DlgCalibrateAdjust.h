#pragma once
// CDlgCalibrateAdjust: what the fresh-air and the gas adjustment dialogs share, a thin view over
// CAdjustProcedure. The list shows the procedure's rows (a channel that does not take part is
// drawn disabled and refuses clicks), the 100 ms timer ticks the procedure, and the buttons call
// its actions; the start button, Select All and Change Autocal wait while it is busy. Whichever
// way the dialog closes, the procedure takes its way out.
#include <QDialog>
#include <memory>
#include <span>

#include "calibration/AdjustProcedure.h"
#include "widgets/DlgPrompts.h"

class CDevice;
class CListCtrlEx;
class QPushButton;
class QTimer;

class CDlgCalibrateAdjust : public QDialog {
    Q_OBJECT
public:
    ~CDlgCalibrateAdjust() override;

    // The messages it shows ("Select one or more channels to ...", the auto-cal ones).
    void SetPrompts(DlgPrompts prompts) { m_prompts = std::move(prompts); }
    const CAdjustProcedure& Procedure() const { return *m_procedure; }
    CListCtrlEx* List() const { return m_list; }
    QPushButton* StartButton() const { return m_start; }
    QPushButton* SelectAllButton() const { return m_selectAll; }
    QPushButton* ChangeAutocalButton() const { return m_changeAutocal; } // the gas dialog's only

    void done(int result) override;

protected:
    CDlgCalibrateAdjust(CDevice& device, AdjustKind kind, std::span<const bool> selection, QWidget* parent);

private:
    void OnTick();
    void OnRowClicked(int row);
    void OnSelectAll();
    void OnStart();
    void OnChangeAutocal();
    // Copies the procedure's rows and state into the list and the buttons.
    void Show();

    std::unique_ptr<CAdjustProcedure> m_procedure;
    DlgPrompts m_prompts;
    CListCtrlEx* m_list;
    QPushButton* m_start;
    QPushButton* m_selectAll;
    QPushButton* m_changeAutocal = nullptr;
    QTimer* m_timer;
};
