#pragma once
// CDlgTestMcuPins: "Test Main PCB MCU Pins", "Test Relay PCB MCU Pins" or "Test Sensor PCB MCU
// Pins" (test mode 3). One check box per output pin of the board, in bit order ("Cardslot
// Boot0" is bit 11 of a main board); a click sets that pin alone (CMD_SET_MCU_PINS, value and
// mask) and the boxes show the board's m_outputPins again once it reports the pin, or half a
// second on. The input pins a main board or relay card reports are shown beside them, "High" or
// "Low", as the board reports them on every tick. The board kinds differ only in their pin
// tables and status record, so one class serves the three.
#include <QDialog>
#include <vector>

#include "hwtest/McuPinTest.h"
#include "widgets/CommandTable.h"

class CTestModeSession;
class CTestModeWatch;
class QCheckBox;
class QLineEdit;

class CDlgTestMcuPins final : public QDialog {
    Q_OBJECT
public:
    CDlgTestMcuPins(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // The check box of output pin `bit`, the field of input pin `bit`; null when the board has none.
    QCheckBox* OutputBox(int bit) const;
    QLineEdit* InputField(int bit) const;

private:
    void OnTick();
    void ShowOutputs();
    void ShowInputs();

    CMcuPinTest m_test;
    std::vector<std::pair<int, QCheckBox*>> m_outputs; // bit, box
    std::vector<std::pair<int, QLineEdit*>> m_inputs;  // bit, field
    CTestModeWatch* m_watch;
};
