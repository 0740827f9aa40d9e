#pragma once
// CDlgSetLeds: "Set LEDs" of every board kind (test mode 2). The check boxes "Heartbeat",
// "Fault" and "Communication" send their bits with CMD_SET_LEDS at each click; "All Off" and
// "All On" send 0 and 0xFFFFFFFF and read the boxes back from the board's m_leds half a second
// later, on a timer (the window stays live). The board kinds differ only in the status record
// m_leds comes from, so one class serves the three. Enter closes it like its close button.
#include <QDialog>
#include <array>

#include "widgets/CommandTable.h"

class CDevice;
class CTestModeSession;
class CTestModeWatch;
class QCheckBox;
class QPushButton;

class CDlgSetLeds final : public QDialog {
    Q_OBJECT
public:
    CDlgSetLeds(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    QCheckBox* CheckBox(int index) const { return m_boxes[index]; }
    QPushButton* AllOffButton() const { return m_allOff; }
    QPushButton* AllOnButton() const { return m_allOn; }

private:
    void OnBoxClicked();
    void SendAll(uint32_t bits);
    // The check boxes from what the board reports.
    void ReadBack();

    CDevice& m_device;
    uint32_t m_deviceType;
    std::array<QCheckBox*, 3> m_boxes{};
    QPushButton* m_allOff;
    QPushButton* m_allOn;
    CTestModeWatch* m_watch;
};
