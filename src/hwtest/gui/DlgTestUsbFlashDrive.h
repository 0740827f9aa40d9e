#pragma once
// CDlgTestUsbFlashDrive ("Test USB Flash Drive"), test mode 10: the drive on the main board's
// USB host port, the sizes of the logs a save would write, and the board's file write/read test
// on the drive. It shows USB_DRIVE_STATUS (and the SD card's log sizes) once the board has
// answered (bounded), then whenever a watched drive field changes, on the 100 ms tick that also
// checks the test mode. The one button starts a test and stops a running one; the edits show
// the board's last test parameters after each refresh.
#include <QDialog>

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

class CDlgTestUsbFlashDrive final : public QDialog {
    Q_OBJECT
public:
    CDlgTestUsbFlashDrive(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // The board's drive has been shown once: the button acts from here on.
    bool Opened() const { return m_opened; }

private:
    bool ReadControls();
    void ShowMembers();
    void Refresh();
    void OnTick();
    void OnButton();

    CDevice& m_device;
    CommandPrompt m_prompt;
    CTestModeWatch* m_watch;
    CDlgAnswerWait* m_answer;
    bool m_opened = false;
    UsbDriveStatus m_shown;
    // The edits' members: the board's last test parameters after each refresh.
    uint32_t m_iterations = 100;
    uint32_t m_files = 3;
    uint32_t m_fileSize = 1000000;

    QLineEdit* m_status;
    QLineEdit* m_error;
    QLineEdit* m_logSize;
    QLineEdit* m_totalCapacity;
    QLineEdit* m_freeCapacity;
    QLineEdit* m_sensorSize;
    QLineEdit* m_dfuFile;
    QLineEdit* m_logFiles;
    QLineEdit* m_testStatus;
    QLineEdit* m_iterationsEdit;
    QLineEdit* m_filesEdit;
    QLineEdit* m_fileSizeEdit;
    QProgressBar* m_progress;
    QLabel* m_progressText;
    QPushButton* m_button;
};
