/*
 * Gives the user three LED check boxes and two all-at-once buttons for a board in test mode. A box
 * click sends the mask of every checked box. The all buttons send a fixed mask and read the boxes
 * back after a delay. The constructor reads the boxes back once before the test-mode watch starts.
 */
#include "hwtest/gui/DlgSetLeds.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "hwtest/LedTest.h"
#include "hwtest/TestModeSession.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/Device.h"

CDlgSetLeds::CDlgSetLeds(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_device(session.Device()), m_deviceType(session.Device().DeviceType()),
      m_allOff(new QPushButton(tr("All Off"), this)), m_allOn(new QPushButton(tr("All On"), this)),
      m_watch(new CTestModeWatch(*this, session, std::move(prompt)))
{
    setWindowTitle(tr("Set LEDs"));
    auto* layout = new QVBoxLayout(this);
    for (std::size_t i = 0; i < kLedCheckBoxes.size(); ++i) {
        m_boxes[i] = new QCheckBox(QString::fromUtf8(kLedCheckBoxes[i].text), this);
        connect(m_boxes[i], &QCheckBox::clicked, this, &CDlgSetLeds::OnBoxClicked);
        layout->addWidget(m_boxes[i]);
    }
    auto* all = new QHBoxLayout;
    all->addWidget(m_allOff);
    all->addWidget(m_allOn);
    layout->addLayout(all);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Enter closes the dialog, whichever control has the focus.
    for (QPushButton* b : {m_allOff, m_allOn})
        b->setAutoDefault(false);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    connect(m_allOff, &QPushButton::clicked, this, [this] { SendAll(LEDS_ALL_OFF); });
    connect(m_allOn, &QPushButton::clicked, this, [this] { SendAll(LEDS_ALL_ON); });

    ReadBack();
    m_watch->Start();
}

void CDlgSetLeds::OnBoxClicked()
{
    // The boxes are what was asked for; they are not read back.
    uint32_t bits = 0;
    // Each click sends the whole mask, not only the clicked box, so the board gets every checked
    // LED each time.
    for (std::size_t i = 0; i < kLedCheckBoxes.size(); ++i)
        if (m_boxes[i]->isChecked())
            bits |= kLedCheckBoxes[i].bit;
    SendLeds(m_device, bits);
}

void CDlgSetLeds::SendAll(uint32_t bits)
{
    SendLeds(m_device, bits);
    // The read-back waits kOutputReadBack.count() milliseconds so the board can report the new
    // state; with this dialog as the context, the call is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(static_cast<int>(kOutputReadBack.count()), this, &CDlgSetLeds::ReadBack);
}

void CDlgSetLeds::ReadBack()
{
    // setChecked does not emit clicked, so reading the boxes back never sends a command.
    const uint8_t leds = ReportedLeds(m_device, m_deviceType);
    for (std::size_t i = 0; i < kLedCheckBoxes.size(); ++i)
        m_boxes[i]->setChecked((leds & kLedCheckBoxes[i].bit) != 0);
}
