#pragma once
// CDlgSaveLogFilesToUsbFlashDrive ("Save Sensor Readings and Log"), no test mode: the board
// writes its log files from the SD card to the USB flash drive, file by file; the dialog is a
// view of CSaveLogsRun on a 100 ms tick. "Repeat Forever" starts the next save each time one
// ends, until cancelled. The button cancels a save being written ("Cancel") and closes the
// dialog otherwise ("Done"); the close box and Escape cancel a save being written, then close.
#include <QDialog>

#include "hwtest/SaveLogsRun.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

class CDlgSaveLogFilesToUsbFlashDrive final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTickMs = 100;

    explicit CDlgSaveLogFilesToUsbFlashDrive(CDevice& device, QWidget* parent = nullptr);

    const CSaveLogsRun& Run() const { return m_run; }

    void reject() override;

private:
    void OnTick();
    void OnButton();
    void Show(const SaveLogsShown& s);

    CSaveLogsRun m_run;
    QTimer* m_timer;
    QLabel* m_status;
    QProgressBar* m_blocks;
    QLabel* m_savedSize;
    QProgressBar* m_files;
    QLabel* m_fileCount;
    QCheckBox* m_repeat;
    QLineEdit* m_passes;
    QPushButton* m_button;
};
