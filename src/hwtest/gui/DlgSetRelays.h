#pragma once
// CDlgSetRelays: a relay card's "Set Relays" (test mode 4). Lists "1:".."8:" read "Inactive" or
// "Activated" and always show the card's relays (m_relayStates), a relay just switched at once;
// choosing in a list switches that relay alone (CMD_SET_RELAYS, 4-byte form), "Deactivate All"
// and "Activate All" switch the eight.
#include <QDialog>
#include <array>

#include "hwtest/RelayTest.h"
#include "widgets/CommandTable.h"

class CTestModeSession;
class CTestModeWatch;
class QComboBox;
class QPushButton;

class CDlgSetRelays final : public QDialog {
    Q_OBJECT
public:
    CDlgSetRelays(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

    // The list of relay 1..8.
    QComboBox* List(int relay) const { return m_lists[relay - 1]; }
    QPushButton* DeactivateAllButton() const { return m_deactivateAll; }
    QPushButton* ActivateAllButton() const { return m_activateAll; }

private:
    void Refresh();

    CCardRelayTest m_test;
    std::array<QComboBox*, kCardRelayCount> m_lists{};
    QPushButton* m_deactivateAll = nullptr;
    QPushButton* m_activateAll = nullptr;
    CTestModeWatch* m_watch;
};
