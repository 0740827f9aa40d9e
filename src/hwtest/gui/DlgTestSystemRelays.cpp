/*
 * Builds a main board's relay dialog and keeps it in step with the board. The constructor lays out
 * one list per system relay, grouped by card in two grid rows, and one list per main relay. Each
 * choice goes to m_test and is followed at once by Refresh, which redraws every list from the
 * words m_test shows. A system list is enabled only once m_presentKnown is set and its bit is set
 * in the present word. m_presentWait sets m_presentKnown when the diagnostics answer comes; after
 * that the watch's tick refreshes and asks for the diagnostics again.
 */
#include "hwtest/gui/DlgTestSystemRelays.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "hwtest/TestModeSession.h"
#include "hwtest/gui/RelayList.h"
#include "hwtest/gui/TestModeWatch.h"
#include "protocol/CommandSet.h"
#include "widgets/DlgAnswerWait.h"

namespace {

// The eight cards' blocks of lists in two rows of four.
constexpr int kCardsPerRow = 4;

} // namespace

CDlgTestSystemRelays::CDlgTestSystemRelays(CTestModeSession& session, CommandPrompt prompt, QWidget* parent)
    : QDialog(parent), m_test(session.Device()), m_presentWait(new CDlgAnswerWait(session.Device(), this)),
      m_watch(new CTestModeWatch(*this, session, std::move(prompt)))
{
    setWindowTitle(tr("Set Relays"));
    auto* cards = new QGroupBox(tr("Card Relays"));
    auto* cardGrid = new QGridLayout(cards);
    for (int card = 0; card < kSystemRelayCount / 8; ++card) {
        auto* form = new QFormLayout;
        for (int relay = 0; relay < 8; ++relay) {
            // Card 2, relay 5 gives index 21, the list for bit 21 of the system and present words
            // in Refresh.
            const int index = card * 8 + relay;
            QComboBox* list = MakeRelayList(QString("systemRelay%1").arg(index));
            list->setEnabled(false);
            // activated is emitted for the user's choice only, not when the list is set from code;
            // item 1 switches the relay on, any other item off.
            connect(list, &QComboBox::activated, this, [this, index](int item) {
                m_test.SelectSystem(index, item == 1);
                Refresh();
            });
            form->addRow(QString::fromStdString(SystemRelayLabel(index)), list);
            m_system[index] = list;
        }
        // Grid rows 0 and 2; row 1 keeps the two rows of cards apart.
        cardGrid->addLayout(form, card / kCardsPerRow * 2, card % kCardsPerRow);
    }
    cardGrid->setRowMinimumHeight(1, fontMetrics().height() / 2);
    auto* mains = new QGroupBox(tr("Main Relays"));
    auto* mainRow = new QHBoxLayout(mains);
    // The main lists are never disabled: presence gates the system relays only.
    for (int index = 0; index < kMainRelayCount; ++index) {
        QComboBox* list = MakeRelayList(QString("mainRelay%1").arg(index));
        connect(list, &QComboBox::activated, this, [this, index](int item) {
            m_test.SelectMain(index, item == 1);
            Refresh();
        });
        auto* form = new QFormLayout;
        form->addRow(QString::fromStdString(MainRelayLabel(index)), list);
        mainRow->addLayout(form);
        m_main[index] = list;
    }
    const RelayAllButtons all = MakeRelayAllButtons(
        this, [this] { m_test.DeactivateAll(); }, [this] { m_test.ActivateAll(); }, [this] { Refresh(); });
    m_deactivateAll = all.deactivateAll;
    m_activateAll = all.activateAll;
    all.row->addStretch(1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Close)->setDefault(true);
    all.row->addWidget(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cards);
    layout->addWidget(mains);
    layout->addLayout(all.row);

    // Which relays the board has comes with its diagnostics: the lists wait for its answer.
    m_test.RequestDiagnostics();
    m_presentWait->Start(CMD_READ_MAIN_DIAGNOSTICS, [this] {
        m_presentKnown = true;
        Refresh();
    });
    connect(m_watch, &CTestModeWatch::Tick, this, &CDlgTestSystemRelays::OnTick);
    // Before the answer this shows the switched words with every system list disabled, because the
    // present word is taken as 0.
    Refresh();
    m_watch->Start();
}

void CDlgTestSystemRelays::OnTick()
{
    // Refresh shows what the last answer left; the answer to the new request is shown on the next
    // tick.
    Refresh();
    m_test.RequestDiagnostics();
}

void CDlgTestSystemRelays::Refresh()
{
    const uint64_t system = m_test.ShownSystem();
    const uint64_t present = m_presentKnown ? m_test.Present() : 0;
    for (int i = 0; i < kSystemRelayCount; ++i) {
        // Shift binds tighter than &, so this tests bit i; with present 0x0300 only lists 8 and 9
        // are enabled.
        ShowRelayState(m_system[i], (system >> i & 1) != 0);
        m_system[i]->setEnabled((present >> i & 1) != 0);
    }
    const uint8_t main = m_test.ShownMain();
    for (int i = 0; i < kMainRelayCount; ++i)
        ShowRelayState(m_main[i], (main >> i & 1) != 0);
}
