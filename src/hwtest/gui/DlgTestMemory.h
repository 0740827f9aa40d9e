#pragma once
// CDlgTestMemory ("Test SDRAM Memory"): the memory test of every board (test mode 1), a thin
// view of CMemoryTest. Start stays disabled until the board has reported its test memory (the
// start and end texts then take its range); the test mode is checked on every 100 ms tick,
// running or not; while a test runs the board's result is read every 500 ms.
#include <QDialog>

#include "hwtest/MemoryTest.h"
#include "widgets/CommandTable.h"

class CTestModeSession;
class CTestModeWatch;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CDlgTestMemory final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 500;

    CDlgTestMemory(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    const CMemoryTest& Test() const { return m_test; }

    void reject() override; // Cancel and the close box: a running test is stopped first

private:
    // The controls into settings; the error of a number that does not read.
    std::optional<QString> ReadControls();
    void OnStart();
    void OnStop();
    void OnWatchTick();
    void OnRefreshTick();
    void Refresh();
    void ApplyEnabling();

    CMemoryTest m_test;
    CommandPrompt m_prompt;
    MemoryTestSettings m_settings;
    CTestModeWatch* m_watch;
    QTimer* m_refresh;
    bool m_rangeShown = false;
    QLineEdit* m_start;
    QLineEdit* m_end;
    QLineEdit* m_data;
    QLineEdit* m_iterations;
    QButtonGroup* m_type;
    QButtonGroup* m_access;
    QButtonGroup* m_size;
    QLineEdit* m_errorTotal;
    QLineEdit* m_errorAddress;
    QLineEdit* m_errorData;
    QLabel* m_progressText;
    QProgressBar* m_progress;
    QPushButton* m_startButton;
    QPushButton* m_stopButton;
};
