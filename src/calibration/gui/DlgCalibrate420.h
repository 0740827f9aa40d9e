#pragma once
// CDlgCalibrate420: what the 4-20 mA input and output dialogs share, a thin view over a
// C420Procedure: the seven-column list (rows not in use drawn disabled and refusing clicks),
// Select All, the group with the two points, Save Changes, and the one-second timer. Neither
// dialog has a Cancel button; the close box and Escape close it.
#include <QDialog>
#include <memory>

#include "calibration/Procedure420.h"

class CListCtrlEx;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTimer;
class QVBoxLayout;

class CDlgCalibrate420 : public QDialog {
    Q_OBJECT
public:
    CListCtrlEx* List() const { return m_list; }
    QPushButton* SaveButton() const { return m_save; }
    QPushButton* SelectAllButton() const { return m_selectAll; }
    QRadioButton* PointButton(Point420 point) const { return point == Point420::At4mA ? m_at4mA : m_at20mA; }

protected:
    // The dialog owns the procedure, which has been opened.
    CDlgCalibrate420(std::unique_ptr<C420Procedure> procedure, bool output, QWidget* parent);
    C420Procedure& Procedure420() const { return *m_procedure; }
    // The dialog's own buttons go into this column, above Save Changes.
    QVBoxLayout* Buttons() const { return m_buttons; }
    // Copies the procedure's rows into the list; derived dialogs add their own buttons' state.
    virtual void Show();
    virtual void OnSave() = 0;

private:
    void OnRowClicked(int row);

    std::unique_ptr<C420Procedure> m_procedure;
    CListCtrlEx* m_list;
    QPushButton* m_save;
    QPushButton* m_selectAll;
    QRadioButton* m_at4mA;
    QRadioButton* m_at20mA;
    QVBoxLayout* m_buttons;
    QTimer* m_timer;
};
