/*
 * Adds Adjust Outputs to the shared 4-20 dialog for outputs. End is called from done and from the
 * destructor, so it runs whether the dialog closes by accept or reject, or is destroyed without
 * closing; after a normal close it runs twice. OnAdjust opens the value dialog filled with the
 * shared 4 mA and 20 mA values. It applies the result only when that dialog is accepted.
 */
#include "calibration/gui/DlgCalibrate420Output.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "calibration/gui/DlgAdjust420Output.h"

namespace {

std::unique_ptr<C420Procedure> Opened(CDevice& device)
{
    auto procedure = std::make_unique<COutput420Procedure>(device);
    procedure->Open();
    return procedure;
}

} // namespace

CDlgCalibrate420Output::CDlgCalibrate420Output(CDevice& device, QWidget* parent)
    : CDlgCalibrate420(Opened(device), true, parent), m_adjust(new QPushButton(QStringLiteral("Adjust\nOutputs"), this))
{
    m_adjust->setObjectName("adjustOutputs");
    Buttons()->addWidget(m_adjust);
    connect(m_adjust, &QPushButton::clicked, this, &CDlgCalibrate420Output::OnAdjust);
    Show();
}

// Covers a dialog that is destroyed without going through done.
CDlgCalibrate420Output::~CDlgCalibrate420Output() { Output().End(); }

void CDlgCalibrate420Output::done(int result)
{
    Output().End();
    CDlgCalibrate420::done(result);
}

void CDlgCalibrate420Output::Show()
{
    CDlgCalibrate420::Show();
    m_adjust->setEnabled(Output().CanAdjust());
}

void CDlgCalibrate420Output::OnSave()
{
    Output().Save();
    accept();
}

void CDlgCalibrate420Output::OnAdjust()
{
    // The adjust dialog starts from the values shared for each point and shows its messages with
    // the prompts set by SetPrompts.
    CDlgAdjust420Output dialog(Output().SharedValue(Point420::At4mA), Output().SharedValue(Point420::At20mA), m_prompts,
                               this);
    // A cancelled adjust leaves the procedure's values untouched and skips the redraw.
    if (dialog.exec() != QDialog::Accepted)
        return;
    Output().Adjust(dialog.At4mA(), dialog.At20mA());
    Show();
}
