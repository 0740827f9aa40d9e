#pragma once
// CDlgTestCardSlots ("Test Main PCB Card Slots"), test mode 6: selects a card slot, drives its
// reset and boot pins and shows what sits in each slot. On every 100 ms tick it refreshes when
// the slot pins, the card-present inputs or the slot types "1:".."8:" have changed (a card
// plugged in shows at once).
#include <QDialog>
#include <array>

#include "hwtest/CommunicationTests.h"
#include "widgets/CommandTable.h"

class CTestModeSession;
class CTestModeWatch;
class CDevice;
class QButtonGroup;
class QCheckBox;
class QLineEdit;

class CDlgTestCardSlots final : public QDialog {
    Q_OBJECT
public:
    CDlgTestCardSlots(CTestModeSession& session, CommandPrompt prompt, QWidget* parent = nullptr);

private:
    void Refresh();
    void OnTick();
    void Send(const MAIN_TEST_COMMAND& request);

    CDevice& m_device;
    CTestModeWatch* m_watch;
    CardSlotView m_shown;
    std::array<uint8_t, kCardSlotCount> m_shownTypes{};
    QButtonGroup* m_slot;
    QCheckBox* m_bootloader;
    QCheckBox* m_reset;
    QLineEdit* m_status;
    std::array<QLineEdit*, kCardSlotCount> m_types{};
};
