/*
 * Holds the per-tick test-mode check for dialogs and the default prompt. CTestModeWatch is a child
 * of its dialog, so it is destroyed with it. Each timer tick advances the session. On Exited or
 * ConnectionLost it cancels the dialog; otherwise, while the session is active, it emits Tick for
 * the dialog's own work.
 */
#include "hwtest/gui/TestModeWatch.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTimer>

#include "hwtest/TestModeSession.h"

CommandPrompt PromptOrMessageBox(CommandPrompt prompt, QWidget* parent)
{
    if (prompt)
        return prompt;
    return [parent](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons) {
        // The box is titled after the parent window, or after the application when there is no
        // parent.
        QMessageBox box(icon, parent ? parent->windowTitle() : QCoreApplication::applicationName(), text, buttons, parent);
        return static_cast<QMessageBox::StandardButton>(box.exec());
    };
}

CTestModeWatch::CTestModeWatch(QDialog& dialog, CTestModeSession& session, CommandPrompt prompt, int tickMs)
    : QObject(&dialog), m_dialog(dialog), m_session(session), m_prompt(PromptOrMessageBox(std::move(prompt), &dialog)),
      m_timer(new QTimer(this))
{
    m_timer->setInterval(tickMs);
    connect(m_timer, &QTimer::timeout, this, &CTestModeWatch::OnTimer);
}

void CTestModeWatch::Start() { m_timer->start(); }

void CTestModeWatch::Stop() { m_timer->stop(); }

bool CTestModeWatch::Running() const { return m_timer->isActive(); }

void CTestModeWatch::OnTimer()
{
    switch (m_session.Tick()) {
    case TestSessionEvent::Exited:
    case TestSessionEvent::ConnectionLost:
        // The timer stops before the prompt so the prompt's modal loop cannot deliver more
        // timeouts that tick the session again.
        m_timer->stop();
        m_prompt(QMessageBox::Critical, QString::fromStdString(m_session.Error()->Message()), QMessageBox::Ok);
        m_dialog.reject();
        return;
    default: break;
    }
    // Other events, warnings included, fall through here. Tick is emitted only while the session
    // is still active.
    if (m_session.Active())
        emit Tick();
}
