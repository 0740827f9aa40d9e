#pragma once
// CDlgTestModbus ("Test MODBUS"), test mode 8: the board's RS-485 loop-back between its Modbus
// master and slave ports; the state and progress follow MAIN_DIAGNOSTICS on the 100 ms tick.
#include <QDialog>

#include "widgets/CommandTable.h"

class CDevice;
class CTestModeSession;
class CTestModeWatch;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CDlgTestModbus final : public QDialog {
    Q_OBJECT
public:
    CDlgTestModbus(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

private:
    void Refresh();
    void OnTick();
    void OnButton();

    CDevice& m_device;
    CommandPrompt m_prompt;
    CTestModeWatch* m_watch;
    int m_iterationsMember = 0;
    uint8_t m_state = 0;
    uint16_t m_maxMessageSize = 0;
    uint32_t m_done = 0;
    QLineEdit* m_status;
    QLineEdit* m_messageSize;
    QLineEdit* m_iterations;
    QProgressBar* m_progress;
    QLabel* m_counter;
    QPushButton* m_button;
};
