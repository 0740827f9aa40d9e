#pragma once
// CTestModeWatch: the test-mode check every test dialog runs on its 100 ms tick. Each tick
// first looks at the dialog's CTestModeSession; when the board has left the test mode (or the
// connection is gone) the watch stops, shows why with the error icon ("Firmware exited test
// mode. Will exit dialog.") and ends the dialog as cancelled; otherwise it emits Tick() for
// the dialog's own tick work. Leaving the mode is not the dialog's business: whoever entered
// it leaves it when the dialog has ended (RunTestModeDialog).
//
//   m_watch = new CTestModeWatch(*this, session, prompt);
//   connect(m_watch, &CTestModeWatch::Tick, this, &CDlgX::OnTick);
//   m_watch->Start();
#include <QObject>

#include "widgets/CommandTable.h"

class CTestModeSession;
class QDialog;
class QTimer;

class CTestModeWatch final : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    // `prompt` shows the message (an empty one: a message box over the dialog); a dialog whose
    // own work runs on a slower tick checks the mode on that one (`tickMs`).
    CTestModeWatch(QDialog& dialog, CTestModeSession& session, CommandPrompt prompt, int tickMs = kTickMs);

    void Start();
    void Stop();
    bool Running() const;

signals:
    // A tick that found the board still in its test mode.
    void Tick();

private:
    void OnTimer();

    QDialog& m_dialog;
    CTestModeSession& m_session;
    CommandPrompt m_prompt;
    QTimer* m_timer;
};

// `prompt`, or a message box over `parent` when it is empty.
CommandPrompt PromptOrMessageBox(CommandPrompt prompt, QWidget* parent);
