/*
 * Shows one Inactive/Activated list per card relay and switches the relays through CCardRelayTest.
 * Every choice and every all-button press is followed by Refresh, and each test-mode tick
 * refreshes too, so the lists show m_test.Shown().
 */
#include "hwtest/gui/DlgSetRelays.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "hwtest/TestModeSession.h"
#include "hwtest/gui/RelayList.h"
#include "hwtest/gui/TestModeWatch.h"

CDlgSetRelays::CDlgSetRelays(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_test(session.Device()), m_watch(new CTestModeWatch(*this, session, std::move(prompt)))
{
    setWindowTitle(tr("Set Relays"));
    auto* form = new QFormLayout;
    for (int relay = 1; relay <= kCardRelayCount; ++relay) {
        QComboBox* list = MakeRelayList(QString("relay%1").arg(relay));
        // activated fires only on a user's choice, not when Refresh sets a list, so a refresh
        // never switches a relay; item 1 means activated.
        connect(list, &QComboBox::activated, this, [this, relay](int index) {
            m_test.Select(relay, index == 1);
            Refresh();
        });
        form->addRow(QString::fromStdString(CardRelayLabel(relay)), list);
        m_lists[relay - 1] = list;
    }
    const RelayAllButtons all = MakeRelayAllButtons(
        this, [this] { m_test.DeactivateAll(); }, [this] { m_test.ActivateAll(); }, [this] { Refresh(); });
    m_deactivateAll = all.deactivateAll;
    m_activateAll = all.activateAll;
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(all.row);
    layout->addWidget(buttons);

    // The lists follow the card: its relays as it reports them on every tick.
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgSetRelays::Refresh);
    Refresh();
    m_watch->Start();
}

void CDlgSetRelays::Refresh()
{
    const uint8_t states = m_test.Shown();
    // Bit i of the shown byte is relay i+1: 0x05 shows relays 1 and 3 activated and the rest
    // inactive.
    for (int i = 0; i < kCardRelayCount; ++i)
        ShowRelayState(m_lists[i], (states >> i & 1) != 0);
}
