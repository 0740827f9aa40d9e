#pragma once
// CDlgTestSdcard ("Test SD Card"), test mode 9: the main board's SD card, its capacity and how
// much the event log and the sensor data fill, the board's read/write test and communication
// loop test. It shows the board's SDCARD_STATUS once it has answered (bounded) and then again
// whenever a watched field changes, on the 100 ms tick that also checks the test mode; after a
// request, once the board has taken it and the card has been read after it (bounded).
// "Iterations:" and "Block Number:" show the board's last test parameters after each refresh.
// "Fill SD Card With Data" is shown but never enabled.
#include <QDialog>
#include <chrono>

#include "hwtest/StorageTexts.h"
#include "widgets/CommandTable.h"

class CDevice;
class CDlgAnswerWait;
class CTestModeSession;
class CTestModeWatch;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CDlgTestSdcard final : public QDialog {
    Q_OBJECT
public:
    CDlgTestSdcard(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // The board's status has been shown once: the tests act from here on.
    bool Opened() const { return m_opened; }

private:
    using Clock = std::chrono::steady_clock;

    // The edits into the members; false when one does not read (`quiet`: no message, as on the tick).
    bool ReadControls(bool quiet);
    void ShowMembers();
    void Refresh();
    void OnTick();
    void Send(const MAIN_TEST_COMMAND& request, bool restartsDuration);
    void OnTestReadWrite();
    void OnTestCommunication();
    void OnStop();
    void OnFill();

    CDevice& m_device;
    CommandPrompt m_prompt;
    CTestModeWatch* m_watch;
    CDlgAnswerWait* m_answer;
    bool m_opened = false;
    // The board's record as last shown; its iterations and test block are the edits' members.
    SdcardStatus m_shown;
    uint32_t m_blocks = 5;
    double m_days = 100.0;
    Clock::time_point m_start = Clock::now();
    int64_t m_elapsedSeconds = 0;

    QLineEdit* m_totalBlocks;
    QLineEdit* m_totalCapacity;
    QLineEdit* m_eventLogBlocks;
    QLineEdit* m_sensorDataBlocks;
    QLineEdit* m_status;
    QLineEdit* m_freeCapacity;
    QLineEdit* m_eventLogSize;
    QLineEdit* m_sensorDataSize;
    QLineEdit* m_sensorDataDays;
    QLineEdit* m_result;
    QLineEdit* m_duration;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QLineEdit* m_iterations;
    QLineEdit* m_blockNumber;
    QLineEdit* m_blockCount;
    QPushButton* m_testReadWrite;
    QLineEdit* m_tries;
    QLineEdit* m_failures;
    QPushButton* m_testCommunication;
    QLineEdit* m_daysOfData;
    QPushButton* m_fill;
    QPushButton* m_stop;
};
