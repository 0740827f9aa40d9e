/*
 * Lays out the touch-screen calibration wizard over CTouchCalibration (m_steps), which talks to
 * the board; the wizard moves its values into fields. CTestModeWatch drives OnTick at the
 * calibration's own tick period, and on a point page each tick passes that page's target to
 * m_steps and shows the latest reading. Leaving a point page goes through LeavePointPage, forward
 * by validatePage or backward by the rewired Back button. Finish starts a CTouchCalibrationSave
 * that OnSaveTick polls until it is no longer busy; while m_save is set, Back and Finish do
 * nothing.
 */
#include "hwtest/gui/WizardCalibrateTouchscreen.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWizardPage>

#include "base/DataExchange.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/CommandSet.h"

namespace {

// These are indexed by PageId, so the page ids must stay 0, 1 and 2 in this order.
const char* const kCaptions[] = {"Calibrate Touch Screen - First Point", "Calibrate Touch Screen - Second Point",
                                 "Calibrate Touch Screen - Finish"};
// The order is slopeX, offsetX, slopeY, offsetY, which matches the values array in OnPageShown.
const char* const kNewFields[] = {"newSlopeX", "newOffsetX", "newSlopeY", "newOffsetY"};

// Every page id other than the first maps to Second, so callers pass only point page ids.
TouchTarget TargetOf(int page) { return page == CWizardCalibrateTouchscreen::FirstPointPage ? TouchTarget::First : TouchTarget::Second; }

QLineEdit* Edit(const char* name, bool readOnly)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setReadOnly(readOnly);
    return edit;
}

// A group of two labelled fields.
QGroupBox* Pair(const QString& title, const QString& first, QLineEdit* a, const QString& second, QLineEdit* b)
{
    auto* box = new QGroupBox(title);
    auto* form = new QFormLayout(box);
    form->addRow(first, a);
    form->addRow(second, b);
    return box;
}

// A point page leaves through the wizard's check (Next); Back is checked by the wizard itself.
class CPointPage final : public QWizardPage {
public:
    CPointPage(CWizardCalibrateTouchscreen& wizard, TouchTarget target) : m_wizard(wizard), m_target(target)
    {
        auto* instruction = new QLabel(target == TouchTarget::First ? "Press the box in the upper left hand corner of the LCD"
                                                                    : "Press the box in the lower right hand corner of the LCD");
        auto* groups = new QHBoxLayout;
        groups->addWidget(Pair("Calibrate Values", "X:", Edit("pointX", true), "Y:", Edit("pointY", true)));
        groups->addWidget(Pair("ADC Readings", "X:", Edit("adcX", true), "Y:", Edit("adcY", true)));
        groups->addWidget(Pair("Coordinates", "X:", Edit("touchX", true), "Y:", Edit("touchY", true)));
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(instruction);
        layout->addLayout(groups);
        layout->addWidget(new QLabel("After pressing box on LCD, click Next."));
    }
    // QWizard calls this on Next, and a false result keeps the wizard on this page.
    bool validatePage() override { return m_wizard.LeavePointPage(m_target, true); }

private:
    CWizardCalibrateTouchscreen& m_wizard;
    TouchTarget m_target;
};

class CFinishPage final : public QWizardPage {
public:
    CFinishPage()
    {
        auto* grid = new QGridLayout;
        grid->addWidget(Pair("Old X", "Slope:", Edit("oldSlopeX", true), "Offset:", Edit("oldOffsetX", true)), 0, 0);
        grid->addWidget(Pair("Old Y", "Slope:", Edit("oldSlopeY", true), "Offset:", Edit("oldOffsetY", true)), 0, 1);
        grid->addWidget(Pair("New X", "Slope:", Edit(kNewFields[0], false), "Offset:", Edit(kNewFields[1], false)), 1, 0);
        grid->addWidget(Pair("New Y", "Slope:", Edit(kNewFields[2], false), "Offset:", Edit(kNewFields[3], false)), 1, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel("The touch screen calibration is finished."));
        layout->addLayout(grid);
    }
};

// Integers are shown as plain decimals, and floats as DdxFormatNumber formats them.
QString Number(int32_t value) { return QString::number(value); }

QString Number(float value) { return QString::fromStdString(DdxFormatNumber(value)); }

} // namespace

CWizardCalibrateTouchscreen::CWizardCalibrateTouchscreen(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QWizard(parent), m_session(session), m_steps(session.Device()), m_prompt(PromptOrMessageBox(prompt, this)),
      m_watch(new CTestModeWatch(*this, session, prompt, static_cast<int>(CTouchCalibration::kTickPeriod.count()))),
      m_saveTimer(new QTimer(this))
{
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setPage(FirstPointPage, new CPointPage(*this, TouchTarget::First));
    setPage(SecondPointPage, new CPointPage(*this, TouchTarget::Second));
    setPage(FinishPage, new CFinishPage);
    // Back leaves a point page only with its point set, as Next does.
    QAbstractButton* back = button(QWizard::BackButton);
    // The built-in connection is removed, or a click would run QWizard::back before OnBack could
    // refuse it.
    disconnect(back, SIGNAL(clicked()), this, SLOT(back()));
    connect(back, &QAbstractButton::clicked, this, &CWizardCalibrateTouchscreen::OnBack);
    connect(this, &QWizard::currentIdChanged, this, &CWizardCalibrateTouchscreen::OnPageShown);
    connect(m_watch, &CTestModeWatch::Tick, this, &CWizardCalibrateTouchscreen::OnTick);
    m_saveTimer->setInterval(kSaveTickMs);
    connect(m_saveTimer, &QTimer::timeout, this, &CWizardCalibrateTouchscreen::OnSaveTick);
    m_watch->Start();
}

QLineEdit* CWizardCalibrateTouchscreen::Field(int id, const char* name) const
{
    return page(id) ? page(id)->findChild<QLineEdit*>(name) : nullptr;
}

void CWizardCalibrateTouchscreen::OnPageShown(int id)
{
    if (id < FirstPointPage || id > FinishPage)
        return; // the wizard's reset on closing
    setWindowTitle(kCaptions[id]);
    if (id == FinishPage) {
        const TOUCH_SCREEN_CALIBRATION old = m_steps.OldCalibration();
        // With no fit, the new fields show zeros; accept writes nothing in that case.
        const TOUCH_SCREEN_CALIBRATION fit = m_steps.NewCalibration().value_or(TOUCH_SCREEN_CALIBRATION{});
        Field(id, "oldSlopeX")->setText(Number(old.m_slopeX));
        Field(id, "oldOffsetX")->setText(Number(old.m_offsetX));
        Field(id, "oldSlopeY")->setText(Number(old.m_slopeY));
        Field(id, "oldOffsetY")->setText(Number(old.m_offsetY));
        const float values[] = {fit.m_slopeX, fit.m_offsetX, fit.m_slopeY, fit.m_offsetY};
        for (int i = 0; i < 4; ++i)
            Field(id, kNewFields[i])->setText(Number(values[i]));
        return;
    }
    // This records the page so that reject knows which point pages were shown.
    m_pointPageShown[id] = true;
    // Readings from an earlier visit to this page are cleared.
    for (const char* name : {"adcX", "adcY", "touchX", "touchY"})
        Field(id, name)->clear();
    ShowPoint(id);
    // Only after the fields are filled is the board asked to draw this page's target.
    m_steps.ShowTarget(TargetOf(id));
}

void CWizardCalibrateTouchscreen::ShowPoint(int id)
{
    const TouchPoint point = m_steps.Point(TargetOf(id));
    Field(id, "pointX")->setText(Number(point.adcX));
    Field(id, "pointY")->setText(Number(point.adcY));
}

void CWizardCalibrateTouchscreen::OnTick()
{
    const int id = currentId();
    // The finish page gets no calibration tick, though the watch has already checked the mode.
    if (id != FirstPointPage && id != SecondPointPage)
        return;
    m_steps.Tick(TargetOf(id));
    const TouchReading& r = m_steps.LastReading();
    ShowPoint(id);
    // While there is no press, the reading fields stay blank instead of keeping old numbers.
    Field(id, "adcX")->setText(r.pressed ? Number(r.adcX) : QString());
    Field(id, "adcY")->setText(r.pressed ? Number(r.adcY) : QString());
    Field(id, "touchX")->setText(r.pressed ? Number(r.x) : QString());
    Field(id, "touchY")->setText(r.pressed ? Number(r.y) : QString());
}

bool CWizardCalibrateTouchscreen::LeavePointPage(TouchTarget target, bool forward)
{
    const std::optional<CError> refused = m_steps.CheckLeave(target, forward);
    if (!refused)
        return true;
    // Points that give no line are refused as a fault, a point not yet pressed as a reminder.
    const auto icon = refused->Message() == kPointsAlignedText ? QMessageBox::Warning : QMessageBox::NoIcon;
    m_prompt(icon, QString::fromStdString(refused->Message()), QMessageBox::Ok);
    return false;
}

void CWizardCalibrateTouchscreen::OnBack()
{
    // Back does nothing while the fit is being written.
    if (m_save)
        return;
    // Only the second point page is checked on Back. The first page shows no Back button, and the
    // finish page goes back unchecked.
    if (currentId() == SecondPointPage && !LeavePointPage(TouchTarget::Second, false))
        return;
    back();
}

void CWizardCalibrateTouchscreen::accept()
{
    if (m_save)
        return; // the write is under way
    if (currentId() != FinishPage)
        return;
    // The fields must read as numbers; the board gets the fit, whatever they say.
    for (const char* name : kNewFields) {
        QLineEdit* field = Field(FinishPage, name);
        if (!DdxScanNumber(field->text().toStdString())) {
            m_prompt(QMessageBox::Warning, kDdxEnterNumber, QMessageBox::Ok);
            // The first field that does not scan gets the focus and its text is selected; the
            // typed values are never sent.
            field->setFocus();
            field->selectAll();
            return;
        }
    }
    const std::optional<TOUCH_SCREEN_CALIBRATION> fit = m_steps.NewCalibration();
    if (!fit)
        return; // the second page lets no such points through
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // EndSave restores this cursor on every way out of the write, whether it succeeded, failed or
    // was cancelled.
    m_save.emplace(m_session.Device(), *fit);
    m_saveTimer->start();
    // The first poll runs at once rather than after kSaveTickMs, and it may finish the write and
    // accept straight away.
    OnSaveTick();
}

void CWizardCalibrateTouchscreen::OnSaveTick()
{
    if (!m_save)
        return;
    m_save->Tick();
    if (m_save->Busy())
        return;
    // The error is copied out before EndSave destroys m_save.
    const std::optional<CError> error = m_save->Error();
    EndSave();
    if (error) {
        m_prompt(QMessageBox::Critical, QString::fromStdString(error->Message()), QMessageBox::Ok);
        return; // the wizard stays: Finish again or Cancel
    }
    m_steps.ShowNormalScreen();
    // The watch stops before QWizard::accept so it does not tick the session while the wizard
    // closes.
    m_watch->Stop();
    QWizard::accept();
}

void CWizardCalibrateTouchscreen::EndSave()
{
    if (!m_save)
        return;
    m_save.reset();
    m_saveTimer->stop();
    QApplication::restoreOverrideCursor();
}

void CWizardCalibrateTouchscreen::reject()
{
    // A write under way is dropped and no longer polled.
    EndSave();
    m_watch->Stop();
    // A board that has left the mode (or is gone) shows its normal screen already.
    if (m_session.Active())
        for (bool shown : m_pointPageShown)
            if (shown)
                m_steps.ShowNormalScreen();
    QWizard::reject();
}

void CalibrateTouchScreen(const CommandContext& c)
{
    // The result is not used, because a failure to enter the mode has already been shown.
    RunTestModeDialog(c, TEST_MODE_LCD, [&](CTestModeSession& session) {
        return std::make_unique<CWizardCalibrateTouchscreen>(session, c.ask, c.window);
    });
}
