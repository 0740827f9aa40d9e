#pragma once
// CDlgTestSystemRelays: a main board's "Set Relays" (test mode 4). The group "Card Relays" holds
// the 64 system relays of the cards, "1-1:".."8-8:" (card, relay), the group "Main Relays" the
// board's own "R1:".."R4:", each list "Inactive" or "Activated". Only the system relays the board
// reports present (MAIN_DIAGNOSTICS, asked for when the dialog opens and on every tick) can be
// chosen; the lists of the others stay disabled until the board has answered, and for good when
// it does not have them. Choosing in a list switches that relay and sends both words
// (CMD_SET_RELAYS, 9-byte form); "Deactivate All" switches every relay off, "Activate All" every
// present system relay and the four main relays on. The lists follow the board on every tick.
#include <QDialog>
#include <array>

#include "hwtest/RelayTest.h"
#include "widgets/CommandTable.h"

class CDlgAnswerWait;
class CTestModeSession;
class CTestModeWatch;
class QComboBox;
class QPushButton;

class CDlgTestSystemRelays final : public QDialog {
    Q_OBJECT
public:
    CDlgTestSystemRelays(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // System relay 0..63 ((card-1) x 8 + relay-1), main relay 0..3.
    QComboBox* SystemList(int index) const { return m_system[index]; }
    QComboBox* MainList(int index) const { return m_main[index]; }
    QPushButton* DeactivateAllButton() const { return m_deactivateAll; }
    QPushButton* ActivateAllButton() const { return m_activateAll; }

private:
    void OnTick();
    void Refresh();

    CSystemRelayTest m_test;
    std::array<QComboBox*, kSystemRelayCount> m_system{};
    std::array<QComboBox*, kMainRelayCount> m_main{};
    QPushButton* m_deactivateAll = nullptr;
    QPushButton* m_activateAll = nullptr;
    CDlgAnswerWait* m_presentWait;
    bool m_presentKnown = false;
    CTestModeWatch* m_watch;
};
