/*
 * Adds the set button to the shared 4-20 dialog for inputs. A click has the input procedure take
 * the present point, clears the list's selection and redraws. Show keeps the button's caption and
 * enabled state in step with the procedure. Save Changes saves and then closes the dialog as
 * Accepted.
 */
#include "calibration/gui/DlgCalibrate420Input.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/ListCtrlEx.h"

namespace {

// Opens the procedure before the base constructor receives it, because the base expects an opened
// procedure.
std::unique_ptr<C420Procedure> Opened(CDevice& device)
{
    auto procedure = std::make_unique<CInput420Procedure>(device);
    procedure->Open();
    return procedure;
}

} // namespace

CDlgCalibrate420Input::CDlgCalibrate420Input(CDevice& device, QWidget* parent)
    : CDlgCalibrate420(Opened(device), false, parent), m_set(new QPushButton(this))
{
    m_set->setObjectName("setCalibration");
    Buttons()->addWidget(m_set);
    connect(m_set, &QPushButton::clicked, this, [this] {
        static_cast<CInput420Procedure&>(Procedure420()).TakePoint();
        List()->clearSelection(); // the check stays
        Show();
    });
    Show();
}

void CDlgCalibrate420Input::Show()
{
    CDlgCalibrate420::Show();
    m_set->setText(CListCtrlEx::ButtonText(Procedure().TakePointText()));
    // The button works only while the procedure says a point can be taken.
    m_set->setEnabled(Procedure().CanTakePoint());
}

void CDlgCalibrate420Input::OnSave()
{
    // Saving comes before accept, so the dialog closes only after Save has been called.
    static_cast<CInput420Procedure&>(Procedure420()).Save();
    accept();
}
