/*
 * Runs a test dialog from a ribbon command: it enters the mode, shows the dialog modal, then
 * leaves the mode. SettleWithWindowLive ticks the session until it stops settling, from a nested
 * event loop that repaints while user input waits. CLeaveGuard leaves the mode either when the
 * main window gets its close event or after the dialog's exec has returned; it rejects an open
 * dialog first so exec unwinds. The session lives on RunTestModeDialog's stack and outlives both
 * the dialog and the guard.
 */
#include "hwtest/gui/TestDialogRunner.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "hwtest/gui/TestModeWatch.h"

namespace {

void ShowError(const CommandPrompt& prompt, const CTestModeSession& session)
{
    // Error() is dereferenced without a check, so this is only called after the session reported a
    // failed enter or leave.
    prompt(QMessageBox::Critical, QString::fromStdString(session.Error()->Message()), QMessageBox::Ok);
}

// Leaves the mode once: when the main window is about to close (before it stops the poller) or
// when the dialog has ended.
class CLeaveGuard final : public QObject {
public:
    CLeaveGuard(CTestModeSession& session, CommandPrompt prompt, QWidget* window)
        : m_session(session), m_prompt(std::move(prompt)), m_window(window)
    {
        if (m_window)
            m_window->installEventFilter(this);
    }
    ~CLeaveGuard() override
    {
        if (m_window)
            m_window->removeEventFilter(this);
    }

    void Watch(QDialog* dialog) { m_dialog = dialog; }

    void Leave()
    {
        // With the session already Closed, a second call does nothing, so the window-close path
        // and the path after exec can both run.
        if (m_session.State() == TestSessionState::Closed)
            return;
        m_session.Leave();
        if (SettleWithWindowLive(m_session, m_prompt) == TestSessionEvent::LeaveFailed)
            ShowError(m_prompt, m_session);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            // Rejecting ends the dialog's exec. Returning false below still lets the window handle
            // its own close event.
            if (m_dialog)
                m_dialog->reject();
            Leave();
        }
        return false;
    }

private:
    CTestModeSession& m_session;
    CommandPrompt m_prompt;
    QPointer<QWidget> m_window;
    QPointer<QDialog> m_dialog;
};

} // namespace

TestSessionEvent SettleWithWindowLive(CTestModeSession& session, const CommandPrompt& prompt)
{
    TestSessionEvent last = TestSessionEvent::None;
    auto step = [&] {
        last = session.Tick();
        if (last == TestSessionEvent::Warning) {
            // The wait cursor is lifted while the warning is shown and set again afterwards.
            QApplication::restoreOverrideCursor();
            prompt(QMessageBox::Warning, QString::fromStdString(session.Warning()->Message()), QMessageBox::Ok);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        }
    };
    QApplication::setOverrideCursor(Qt::WaitCursor);
    {
        QEventLoop loop;
        QTimer timer;
        timer.setInterval(static_cast<int>(kSettlePeriod.count()));
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
            step();
            if (!session.Settling())
                loop.quit();
        });
        // The first tick runs at once, and the loop starts only when that tick left the session
        // still settling.
        step();
        if (session.Settling()) {
            timer.start();
            // Excluding user input lets paint and timer events run while clicks and keys wait
            // until the loop has quit.
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    QApplication::restoreOverrideCursor();
    // A loop returns at once while the program quits; the board is asked all the same.
    if (session.Settling())
        last = TickUntilSettled(session, [&](const CError& warning) {
            prompt(QMessageBox::Warning, QString::fromStdString(warning.Message()), QMessageBox::Ok);
        });
    return last;
}

bool RunTestModeDialog(const CommandContext& context, uint32_t mode, const TestDialogFactory& make)
{
    const CommandPrompt prompt = PromptOrMessageBox(context.ask, context.window);
    CTestModeSession session(context.Device(), mode);
    session.Enter();
    // Any event but Entered shows the session's error, and no dialog is opened.
    if (SettleWithWindowLive(session, prompt) != TestSessionEvent::Entered) {
        ShowError(prompt, session);
        return false;
    }
    CLeaveGuard guard(session, prompt, context.window);
    {
        // The dialog, and with it its child watch, is destroyed at the end of this block, before
        // the mode is left.
        std::unique_ptr<QDialog> dialog = make(session);
        guard.Watch(dialog.get());
        dialog->exec();
    }
    // This runs however the dialog ended, and it returns at once when the window's close has
    // already left the mode.
    guard.Leave();
    return true;
}
