/*
 * Drives the main board's card slots in test mode. The slot radios, Bootloader and Reset each send
 * a CMD_MAIN_TEST request, but the controls are redrawn from the device image rather than from the
 * click. Refresh copies the status pins and the diagnostics' slot types into m_shown and
 * m_shownTypes and onto the controls. OnTick compares the current image with those copies, redraws
 * only on a difference, and asks for fresh diagnostics for a later tick.
 */
#include "hwtest/gui/DlgTestCardSlots.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "hwtest/MainTestCommand.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"
#include "protocol/RecordText.h"

CDlgTestCardSlots::CDlgTestCardSlots(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_watch(new CTestModeWatch(*this, session, std::move(prompt)))
{
    setWindowTitle("Test Main PCB Card Slots");
    auto* slotBox = new QGroupBox("Card Slot");
    auto* slotLayout = new QGridLayout(slotBox);
    m_slot = new QButtonGroup(this);
    // Slots are numbered from 0 in button ids and object names and from 1 in the labels, four to a
    // grid row: slot 5 (id 4) sits in row 1, column 0.
    for (int i = 0; i < kCardSlotCount; ++i) {
        auto* radio = new QRadioButton(QString::number(i + 1));
        radio->setObjectName(QString("slot%1").arg(i));
        m_slot->addButton(radio, i);
        slotLayout->addWidget(radio, i / 4, i % 4);
    }
    m_bootloader = new QCheckBox("Bootloader");
    m_bootloader->setObjectName("bootloader");
    m_reset = new QCheckBox("Reset");
    m_reset->setObjectName("reset");
    m_status = new QLineEdit;
    m_status->setReadOnly(true);
    m_status->setObjectName("cardSlotStatus");
    auto* pins = new QFormLayout;
    pins->addRow(m_bootloader);
    pins->addRow(m_reset);
    pins->addRow("Card Slot Status:", m_status);
    auto* slotsBox = new QGroupBox("Card Slots");
    auto* slotsForm = new QFormLayout(slotsBox);
    for (int i = 0; i < kCardSlotCount; ++i) {
        m_types[i] = new QLineEdit;
        m_types[i]->setReadOnly(true);
        m_types[i]->setObjectName(QString("type%1").arg(i));
        slotsForm->addRow(QString("%1:").arg(i + 1), m_types[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(slotBox);
    layout->addLayout(pins);
    layout->addWidget(slotsBox);
    layout->addWidget(buttons);

    connect(m_slot, &QButtonGroup::idClicked, this,
            [this](int slot) { Send(SelectCardSlotRequest(static_cast<uint32_t>(slot))); });
    connect(m_bootloader, &QCheckBox::clicked, this, [this](bool on) {
        Send(MainTestRequest(on ? MAIN_TEST_CARD_BOOT_RAISE : MAIN_TEST_CARD_BOOT_LOWER));
    });
    connect(m_reset, &QCheckBox::clicked, this, [this](bool on) {
        Send(MainTestRequest(on ? MAIN_TEST_CARD_RESET_HOLD : MAIN_TEST_CARD_RESET_RELEASE));
    });
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestCardSlots::OnTick);
    Refresh();
    m_watch->Start();
}

void CDlgTestCardSlots::Send(const MAIN_TEST_COMMAND& request)
{
    // The controls show the board's pins again once it has answered (the tick sees the change).
    m_device.Write(CMD_MAIN_TEST, request);
}

void CDlgTestCardSlots::Refresh()
{
    const MAIN_STATUS s = m_device.Read(&DeviceImage::mainStatus);
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    m_shown = ReadCardSlotView(s.m_outputPins, s.m_inputPins);
    std::copy(std::begin(d.m_cardSlotTypes), std::end(d.m_cardSlotTypes), m_shownTypes.begin());
    // setChecked emits neither clicked nor idClicked, so redrawing from the board sends nothing
    // back.
    m_slot->button(m_shown.slot)->setChecked(true);
    m_reset->setChecked(m_shown.reset);
    m_bootloader->setChecked(m_shown.bootloader);
    m_status->setText(QString::fromStdString(CardSlotStatusText(m_shown)));
    for (int i = 0; i < kCardSlotCount; ++i)
        m_types[i]->setText(QString::fromUtf8(CardSlotTypeText(m_shownTypes[i])));
}

void CDlgTestCardSlots::OnTick()
{
    const MAIN_STATUS s = m_device.Read(&DeviceImage::mainStatus);
    const MAIN_DIAGNOSTICS d = m_device.Read(&DeviceImage::mainDiagnostics);
    // std::equal compares all kCardSlotCount stored types with the diagnostics' array, so a change
    // in any one slot redraws the whole view.
    const bool typesChanged = !std::equal(m_shownTypes.begin(), m_shownTypes.end(), std::begin(d.m_cardSlotTypes));
    if (ReadCardSlotView(s.m_outputPins, s.m_inputPins) != m_shown || typesChanged)
        Refresh();
    // The read is requested after the comparison, so its answer is what the next tick compares.
    m_device.RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
}
