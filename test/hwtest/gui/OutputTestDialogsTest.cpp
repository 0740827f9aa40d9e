// The relay and MCU pin dialogs, opened from the ribbon on the simulated boards: what the lists
// and check boxes send (the relay card's byte, the main board's 9-byte form, value and mask), what
// they show before and after the board's answer, the system relays the board does not have, and
// the test mode left on every way out of each dialog.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "hwtest/McuPinTest.h"
#include "hwtest/RelayTest.h"
#include "hwtest/gui/DlgSetRelays.h"
#include "hwtest/gui/DlgTestMcuPins.h"
#include "hwtest/gui/DlgTestSystemRelays.h"
#include "sim/BoardContent.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"

namespace {

// Copies a T out of the payload at `offset` with memcpy, so alignment does not matter. A payload
// too short for the value yields a zeroed T, for example At<uint32_t>(p, 4) on a 6-byte payload.
template <class T> T At(const std::vector<uint8_t>& p, std::size_t offset = 0)
{
    T v{};
    if (p.size() >= offset + sizeof v)
        std::memcpy(&v, p.data() + offset, sizeof v);
    return v;
}

// The u32 at the start of every payload of `command` the board received.
std::vector<uint32_t> Words(const CSimulatedBoard& board, uint8_t command)
{
    // Holds one word per received payload in arrival order, so a whole sequence such as {4, 0xFF,
    // 0} can be compared at once.
    std::vector<uint32_t> words;
    for (const auto& p : ReceivedPayloads(board, command))
        words.push_back(At<uint32_t>(p));
    return words;
}

// A user's choice in a list, by keyboard: "Activated" is the item below "Inactive".
void Choose(QComboBox* list, bool activated)
{
    // Down selects "Activated" and Up selects "Inactive", so the change arrives through the
    // keyboard as a user's would.
    list->setFocus();
    QTest::keyClick(list, activated ? Qt::Key_Down : Qt::Key_Up);
}

QStringList LabelTexts(const QWidget& w)
{
    // The labels come in findChildren order, and the tests compare them in that order.
    QStringList texts;
    for (const QLabel* label : w.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// The name prefix picked in SelectBoard, the device type the connection must report, and the
// simulated board whose trace is read.
struct BoardOf {
    const char* prefix;
    int32_t layout;
    BoardKind kind;
};
constexpr BoardOf kMain{"Simulated main board", DEVICE_TYPE_MAIN, BoardKind::Main};
constexpr BoardOf kRelay{"Simulated relay card", DEVICE_TYPE_RELAY, BoardKind::Relay};
constexpr BoardOf kSensor{"Simulated sensor card", DEVICE_TYPE_SENSOR, BoardKind::Sensor};

} // namespace

class OutputTestDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    QList<Asked> m_asked;

    CDevice& Device() { return m_app->Poller()->Device(); }
    CSimulatedBoard& Board(BoardKind kind) { return *m_app->Simulator()->Board(kind); }

    bool Connect(const BoardOf& board)
    {
        // Returns false if the board cannot be selected.
        if (!SelectBoard(*m_app, board.prefix, board.layout))
            return false;
        // Cleared so that Words and ReceivedPayloads see only what the dialog sends.
        Board(board.kind).ClearTrace();
        m_asked.clear(); // whatever connecting brought up is not the dialogs' business
        return true;
    }

    // Triggers ribbon command `id` and runs `drive` on the dialog it opens, which must be a T
    // (any other dialog is closed at once, and the test fails). Whether T opened.
    template <class T> bool RunCommand(int id, std::function<void(T&)> drive)
    {
        QAction* action = m_app->MainFrame()->Commands()->Action(id);
        // UpdateCommands is called on each poll, so enabling follows the connection as soon as it
        // is made.
        if (!action || !WaitFor([&] {
                m_app->MainFrame()->UpdateCommands();
                return action->isEnabled();
            }))
            return false;
        bool opened = false;
        QPointer<QTimer> looking = WhenOpen<QDialog>([&](QDialog& d) {
            // Whatever fails in `drive`, the dialog closes so the command returns.
            struct Closer {
                // Runs on every way out of the callback, including a failed QVERIFY, which returns
                // from the lambda early.
                QDialog& d;
                ~Closer()
                {
                    if (d.isVisible())
                        d.reject();
                }
            } closer{d};
            // A dialog of another type leaves `opened` false and is only closed by the Closer.
            if (T* dialog = qobject_cast<T*>(&d)) {
                opened = true;
                drive(*dialog);
            }
        });
        action->trigger();
        delete looking.data();
        return opened;
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        // Prompts raised by dialogs the ribbon opens are recorded in m_asked instead of shown.
        m_app->MainFrame()->SetPrompt(RecordAsked(m_asked));
    }

    void init() { m_asked.clear(); }

    void RelayCardListsSendTheRelayByteAndFollowTheCard()
    {
        QVERIFY(Connect(kRelay));
        QStringList labels, items;
        QString list3AtOnce;
        std::vector<uint32_t> afterList3, afterAll, afterNone;
        QStringList shownAfterAll, shownAfterNone;
        auto shown = [](CDlgSetRelays& d) {
            QStringList texts;
            for (int relay = 1; relay <= 8; ++relay)
                texts << d.List(relay)->currentText();
            return texts;
        };
        const QStringList allInactive(8, "Inactive"), allActivated(8, "Activated");
        const bool opened = RunCommand<CDlgSetRelays>(ID_SET_RELAYS, [&](CDlgSetRelays& d) {
            labels = LabelTexts(d);
            for (int i = 0; i < d.List(1)->count(); ++i)
                items << d.List(1)->itemText(i);
            QCOMPARE(shown(d), allInactive);
            Choose(d.List(3), true);
            list3AtOnce = d.List(3)->currentText();
            // Waits are not checked here, since they run inside the dialog: a timeout surfaces in
            // the comparisons after the dialog closes.
            WaitFor([&] { return !Words(Board(BoardKind::Relay), CMD_SET_RELAYS).empty(); }, 3000);
            afterList3 = Words(Board(BoardKind::Relay), CMD_SET_RELAYS);
            // Still shown once the card has reported it.
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            QCOMPARE(d.List(3)->currentText(), QString("Activated"));
            d.ActivateAllButton()->click();
            WaitFor([&] { return shown(d) == allActivated && !Device().IsPending(CMD_SET_RELAYS); }, 3000);
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            afterAll = Words(Board(BoardKind::Relay), CMD_SET_RELAYS);
            shownAfterAll = shown(d);
            d.DeactivateAllButton()->click();
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            afterNone = Words(Board(BoardKind::Relay), CMD_SET_RELAYS);
            shownAfterNone = shown(d);
        });
        QVERIFY(opened);
        QCOMPARE(labels, (QStringList{"1:", "2:", "3:", "4:", "5:", "6:", "7:", "8:"}));
        QCOMPARE(items, (QStringList{"Inactive", "Activated"}));
        QCOMPARE(list3AtOnce, QString("Activated"));
        // Relay 3 is bit 2, so its byte is 4; 0xFF is all eight relays and 0 is none, each sent as
        // a separate request.
        QCOMPARE(afterList3, (std::vector<uint32_t>{4}));
        QCOMPARE(afterAll, (std::vector<uint32_t>{4, 0xFF}));
        QCOMPARE(shownAfterAll, allActivated);
        QCOMPARE(afterNone, (std::vector<uint32_t>{4, 0xFF, 0}));
        QCOMPARE(shownAfterNone, allInactive);
        for (const auto& p : ReceivedPayloads(Board(BoardKind::Relay), CMD_SET_RELAYS))
            QCOMPARE(p.size(), std::size_t{4});
        // The test mode is entered when the dialog opens and left with 0 when it closes, one
        // command each.
        QCOMPARE(Words(Board(BoardKind::Relay), CMD_SET_TEST_MODE), (std::vector<uint32_t>{TEST_MODE_RELAYS, 0}));
        QVERIFY(m_asked.isEmpty());
    }

    void SystemRelaysSwitchOnlyWhatTheMainBoardHas()
    {
        QVERIFY(Connect(kMain));
        // Relay cards in slots 3, 6 and 7: system relays 16..23, 40..47 and 48..55.
        constexpr uint64_t kPresent = 0x00FFFF00'00FF0000ull;
        // The slot types are changed only for this test and restored once the dialog has closed.
        Board(BoardKind::Main).Edit([](CBoardModel& m) {
            m.SetCardSlotTypes({CARD_SLOT_SENSOR, CARD_SLOT_SENSOR, CARD_SLOT_RELAY, CARD_SLOT_SENSOR, CARD_SLOT_EMPTY,
                                CARD_SLOT_RELAY, CARD_SLOT_RELAY, CARD_SLOT_EMPTY});
        });
        // Bytes 0..7 of a main board request are the system relay mask, and byte 8 is the main
        // relays. 0xEE marks a payload too short to have byte 8.
        struct Sent {
            uint64_t system;
            uint8_t main;
        };
        auto sent = [&] {
            std::vector<Sent> out;
            for (const auto& p : ReceivedPayloads(Board(BoardKind::Main), CMD_SET_RELAYS))
                out.push_back({At<uint64_t>(p), p.size() >= 9 ? p[8] : uint8_t{0xEE}});
            return out;
        };
        uint64_t enabled = 0;
        QStringList labels, groups;
        QString list6_1AtOnce;
        std::vector<Sent> afterChoices, afterAll, afterNone;
        uint64_t shownAfterAll = 0;
        uint8_t mainShownAfterAll = 0;
        // Bit i is set when system list i shows "Activated".
        auto shownSystem = [](CDlgTestSystemRelays& d) {
            uint64_t bits = 0;
            for (int i = 0; i < kSystemRelayCount; ++i)
                if (d.SystemList(i)->currentText() == "Activated")
                    bits |= uint64_t{1} << i;
            return bits;
        };
        auto shownMain = [](CDlgTestSystemRelays& d) {
            uint8_t bits = 0;
            for (int i = 0; i < kMainRelayCount; ++i)
                if (d.MainList(i)->currentText() == "Activated")
                    bits |= static_cast<uint8_t>(1u << i);
            return bits;
        };
        const bool opened = RunCommand<CDlgTestSystemRelays>(ID_SET_RELAYS, [&](CDlgTestSystemRelays& d) {
            // Only the lists of relays the board has are enabled, so this mask must become
            // kPresent.
            auto enabledMask = [&] {
                uint64_t bits = 0;
                for (int i = 0; i < kSystemRelayCount; ++i)
                    if (d.SystemList(i)->isEnabled())
                        bits |= uint64_t{1} << i;
                return bits;
            };
            WaitFor([&] { return enabledMask() == kPresent; }, 3000);
            enabled = enabledMask();
            labels = LabelTexts(d);
            for (const QGroupBox* g : d.findChildren<QGroupBox*>())
                groups << g->title();
            // Chosen through ParseSystemRelay but read back as list 40, so both must name the same
            // relay.
            Choose(d.SystemList(*ParseSystemRelay("6-1")), true);
            list6_1AtOnce = d.SystemList(40)->currentText();
            WaitFor([&] { return sent().size() == 1; }, 3000);
            Choose(d.MainList(1), true);
            WaitFor([&] { return sent().size() == 2; }, 3000);
            afterChoices = sent();
            d.ActivateAllButton()->click();
            // Waits until the board reports every present relay on, which is all that "Activate
            // All" may switch.
            WaitFor([&] { return Device().Read(&DeviceImage::mainStatus).m_systemRelayStates == kPresent; }, 3000);
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            afterAll = sent();
            shownAfterAll = shownSystem(d);
            mainShownAfterAll = shownMain(d);
            d.DeactivateAllButton()->click();
            WaitFor([&] { return sent().size() == 4; }, 3000);
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            afterNone = sent();
            QCOMPARE(shownSystem(d), uint64_t{0});
            QCOMPARE(shownMain(d), uint8_t{0});
        });
        // Restored for later tests that use the main board.
        Board(BoardKind::Main).Edit([](CBoardModel& m) { m.SetCardSlotTypes(MainCardSlots()); });
        QVERIFY(opened);
        QCOMPARE(enabled, kPresent);
        QCOMPARE(labels.size(), kSystemRelayCount + kMainRelayCount);
        QCOMPARE(labels.front(), QString("1-1:"));
        QVERIFY(labels.contains("6-1:"));
        QCOMPARE(labels[kSystemRelayCount - 1], QString("8-8:"));
        QCOMPARE(labels.mid(kSystemRelayCount), (QStringList{"R1:", "R2:", "R3:", "R4:"}));
        QCOMPARE(groups, (QStringList{"Card Relays", "Main Relays"}));
        QCOMPARE(list6_1AtOnce, QString("Activated"));
        // "6-1:" is bit 40 and leaves the main relays as they were; R2 keeps the system relays.
        QCOMPARE(afterChoices.size(), std::size_t{2});
        QCOMPARE(afterChoices[0].system, uint64_t{1} << 40);
        QCOMPARE(afterChoices[0].main, uint8_t{0});
        QCOMPARE(afterChoices[1].system, uint64_t{1} << 40);
        QCOMPARE(afterChoices[1].main, uint8_t{2});
        // Activate All: the relays the board has and the four main relays, nothing absent.
        QCOMPARE(afterAll.size(), std::size_t{3});
        QCOMPARE(afterAll[2].system, kPresent);
        // 15 sets bits 0..3, which are R1..R4.
        QCOMPARE(afterAll[2].main, uint8_t{15});
        QCOMPARE(shownAfterAll, kPresent);
        QCOMPARE(mainShownAfterAll, uint8_t{15});
        QCOMPARE(afterNone.size(), std::size_t{4});
        QCOMPARE(afterNone[3].system, uint64_t{0});
        QCOMPARE(afterNone[3].main, uint8_t{0});
        QCOMPARE(Words(Board(BoardKind::Main), CMD_SET_TEST_MODE), (std::vector<uint32_t>{TEST_MODE_RELAYS, 0}));
        QVERIFY(m_asked.isEmpty());
    }

    void McuPinBoxesSendValueAndMaskAndShowTheBoard_data()
    {
        QTest::addColumn<int>("board");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("bit");
        QTest::addColumn<QString>("other"); // clicked together with `box`
        // Input pin that follows `box` on the board (-1: none), and whether the board has inputs.
        QTest::addColumn<int>("followingInput");
        QTest::addColumn<bool>("inputs");
        // Each row names a board, a box with its pin bit, a second box clicked together with it,
        // the input pin that follows the box (or -1) and whether the board has inputs.
        QTest::newRow("main") << 0 << "Test Main PCB MCU Pins" << "Cardslot Boot0" << 11 << "Modbus Master DE" << -1 << true;
        QTest::newRow("relay") << 1 << "Test Relay PCB MCU Pins" << "Relay 2" << 1 << "TP 23" << 1 << true;
        QTest::newRow("sensor") << 2 << "Test Sensor PCB MCU Pins" << "TP 11" << 29 << "O2 Gain Boost 3" << -1 << false;
    }

    void McuPinBoxesSendValueAndMaskAndShowTheBoard()
    {
        QFETCH(int, board);
        QFETCH(QString, title);
        QFETCH(QString, box);
        QFETCH(int, bit);
        QFETCH(QString, other);
        QFETCH(int, followingInput);
        QFETCH(bool, inputs);
        // The indexes 0, 1 and 2 select the main board, the relay card and the sensor card.
        const BoardOf& of = board == 0 ? kMain : board == 1 ? kRelay : kSensor;
        QVERIFY(Connect(of));
        const uint32_t type = static_cast<uint32_t>(of.layout);
        // Each request carries a value at offset 0 and a mask at offset 4.
        auto sent = [&] {
            std::vector<std::pair<uint32_t, uint32_t>> out; // value, mask
            for (const auto& p : ReceivedPayloads(Board(of.kind), CMD_SET_MCU_PINS))
                out.emplace_back(At<uint32_t>(p), At<uint32_t>(p, 4));
            return out;
        };
        // For example, bit 11 gives pin 0x800.
        const uint32_t pin = 1u << bit;
        QString shownTitle;
        QStringList boxTexts;
        QString inputBefore, inputAfter;
        bool checkedAtOnce = false, checkedAfter = false, clearedAfter = true;
        int inputFields = -1;
        std::vector<std::pair<uint32_t, uint32_t>> afterClick, afterClear, afterBoth;
        uint32_t reportedAfterBoth = 0;
        bool bothShown = false;
        const bool opened = RunCommand<CDlgTestMcuPins>(ID_BUTTON_TEST_MCU_PINS, [&](CDlgTestMcuPins& d) {
            shownTitle = d.windowTitle();
            for (const QCheckBox* b : d.findChildren<QCheckBox*>())
                boxTexts << b->text();
            // Input fields appear only on boards with inputs, so their count is checked against
            // `inputs`.
            inputFields = static_cast<int>(d.findChildren<QLineEdit*>().size());
            QCheckBox* target = d.OutputBox(bit);
            QVERIFY(target);
            QCOMPARE(target->text(), box);
            QVERIFY(!target->isChecked());
            if (followingInput >= 0)
                inputBefore = d.InputField(followingInput)->text();
            target->click();
            // The box must show the change at once, before the board answers.
            checkedAtOnce = target->isChecked();
            WaitFor([&] { return !sent().empty(); }, 3000);
            afterClick = sent();
            // Read back once the board reports the pin (or half a second on).
            WaitFor([&] { return (ReportedOutputPins(Device(), type) & pin) != 0; }, 3000);
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            checkedAfter = target->isChecked();
            if (followingInput >= 0)
                inputAfter = d.InputField(followingInput)->text();
            target->click();
            WaitFor([&] { return sent().size() == 2; }, 3000);
            afterClear = sent();
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            clearedAfter = !target->isChecked();
            // Two boxes clicked at once: neither change may be lost.
            QCheckBox* second = nullptr;
            for (QCheckBox* b : d.findChildren<QCheckBox*>())
                if (b->text() == other)
                    second = b;
            QVERIFY(second);
            const bool secondWas = second->isChecked();
            target->click();
            second->click();
            // The bit number is taken from the box's object name after its first three characters.
            const uint32_t otherPin = 1u << second->objectName().mid(3).toInt();
            // The target was cleared above, so its click sets the pin. The second box flips, so
            // its pin is wanted only if it was clear.
            const uint32_t wanted = pin | (secondWas ? 0 : otherPin);
            WaitFor([&] { return (ReportedOutputPins(Device(), type) & (pin | otherPin)) == wanted; }, 3000);
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 200);
            afterBoth = sent();
            reportedAfterBoth = ReportedOutputPins(Device(), type) & (pin | otherPin);
            bothShown = target->isChecked() && second->isChecked() == !secondWas;
            QCOMPARE(reportedAfterBoth, wanted);
        });
        QVERIFY(opened);
        QCOMPARE(shownTitle, title);
        QStringList expected;
        // The expected boxes come from the pin table for this board type, in the table's order.
        for (const McuPinCheckBox& b : McuPinCheckBoxes(type))
            expected << QString::fromUtf8(b.text);
        QCOMPARE(boxTexts, expected);
        QCOMPARE(inputFields > 0, inputs);
        QVERIFY(checkedAtOnce);
        // The first request's value and mask are both the pin, so only that pin changes; clearing
        // sends value 0 under the same mask.
        QCOMPARE(afterClick, (std::vector<std::pair<uint32_t, uint32_t>>{{pin, pin}}));
        QVERIFY(checkedAfter);
        QCOMPARE(afterClear.back(), (std::pair<uint32_t, uint32_t>{0, pin}));
        QVERIFY(clearedAfter);
        QVERIFY(bothShown);
        if (followingInput >= 0) {
            // On the relay card, input 1 turns from Low to High once "Relay 2" is set.
            QCOMPARE(inputBefore, QString("Low"));
            QCOMPARE(inputAfter, QString("High"));
        }
        QCOMPARE(Words(Board(of.kind), CMD_SET_TEST_MODE), (std::vector<uint32_t>{TEST_MODE_MCU_PINS, 0}));
        QVERIFY(m_asked.isEmpty());
    }

    void AMcuPinTheBoardRefusesSnapsBack()
    {
        // The main board keeps "Modbus Slave DE" low whatever it is asked.
        QVERIFY(Connect(kMain));
        Board(BoardKind::Main).Edit([](CBoardModel& m) {
            // Every main status the board reports has bit 13 cleared.
            m.SetStatusScript({.main = [](MAIN_STATUS& s) { s.m_outputPins &= ~(1u << 13); }});
        });
        bool checkedAtOnce = false, checkedLater = true;
        const bool opened = RunCommand<CDlgTestMcuPins>(ID_BUTTON_TEST_MCU_PINS, [&](CDlgTestMcuPins& d) {
            d.OutputBox(13)->click();
            checkedAtOnce = d.OutputBox(13)->isChecked();
            WaitFor([&] { return !d.OutputBox(13)->isChecked(); }, 2000);
            checkedLater = d.OutputBox(13)->isChecked();
        });
        Board(BoardKind::Main).Edit([](CBoardModel& m) { m.SetStatusScript({}); });
        QVERIFY(opened);
        QVERIFY(checkedAtOnce);
        QVERIFY2(!checkedLater, "the box shows the board's pin again");
        const auto sent = ReceivedPayloads(Board(BoardKind::Main), CMD_SET_MCU_PINS);
        // The box snaps back from the board's status, and the dialog sends no second request.
        QCOMPARE(sent.size(), std::size_t{1});
        QCOMPARE(At<uint32_t>(sent[0], 0), 1u << 13);
        QCOMPARE(At<uint32_t>(sent[0], 4), 1u << 13);
    }

    void EveryWayOutLeavesTheTestMode_data()
    {
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("way");
        const struct {
            const char* name;
            int board;
            int command;
        } dialogs[] = {
            {"system relays", 0, ID_SET_RELAYS},
            {"main pins", 0, ID_BUTTON_TEST_MCU_PINS},
            {"card relays", 1, ID_SET_RELAYS},
            {"relay pins", 1, ID_BUTTON_TEST_MCU_PINS},
            {"sensor pins", 2, ID_BUTTON_TEST_MCU_PINS},
        };
        // Five dialogs times five ways out gives twenty-five rows.
        for (const auto& dialog : dialogs)
            for (const char* way : {"Close", "Escape", "Enter", "close box", "board drops out"})
                QTest::newRow(qPrintable(QString("%1, %2").arg(dialog.name, way)))
                    << dialog.board << dialog.command << QString(way);
    }

    void EveryWayOutLeavesTheTestMode()
    {
        QFETCH(int, board);
        QFETCH(int, command);
        QFETCH(QString, way);
        const BoardOf& of = board == 0 ? kMain : board == 1 ? kRelay : kSensor;
        QVERIFY(Connect(of));
        const uint32_t mode = command == ID_SET_RELAYS ? TEST_MODE_RELAYS : TEST_MODE_MCU_PINS;
        bool inMode = false;
        qint64 closedAfter = -1;
        const bool opened = RunCommand<QDialog>(command, [&](QDialog& d) {
            inMode = Device().GetTestState() == mode;
            // The timer starts only after this pause, so it measures the way out alone.
            QTest::qWait(250);
            QElapsedTimer since;
            since.start();
            if (way == "Close") {
                for (QPushButton* b : d.findChildren<QPushButton*>())
                    if (b->text() == "Close")
                        b->click();
            } else if (way == "Escape") {
                QTest::keyClick(&d, Qt::Key_Escape);
            } else if (way == "Enter") {
                // From a list or box, the focus where a user left it.
                if (auto* list = d.findChild<QComboBox*>())
                    list->setFocus();
                // Return goes to whatever holds the focus, or to the dialog if nothing does.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d, Qt::Key_Return);
            } else if (way == "close box") {
                d.close();
            } else {
                // The board leaves the test mode by itself; the dialog must show the critical
                // message and close.
                Board(of.kind).Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            }
            WaitFor([&] { return !d.isVisible(); }, 3000);
            closedAfter = since.elapsed();
        });
        QVERIFY(opened);
        QVERIFY(inMode);
        // Each way out must close the dialog within a second.
        QVERIFY2(closedAfter >= 0 && closedAfter < 1000, qPrintable(QString::number(closedAfter)));
        if (way == "board drops out") {
            QCOMPARE(m_asked.size(), 1);
            QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
            QCOMPARE(m_asked[0].text, QString("Firmware exited test mode. Will exit dialog."));
        } else {
            QVERIFY(m_asked.isEmpty());
        }
        QVERIFY(WaitFor([&] { return Device().GetTestState() == 0; }, 3000));
        // The board receives exactly one enter and one exit command, even when it dropped the test
        // mode itself.
        QCOMPARE(Words(Board(of.kind), CMD_SET_TEST_MODE), (std::vector<uint32_t>{mode, 0}));
    }

    void cleanupTestCase()
    {
        // The main frame is closed before the application is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }
};

OLVANE_GUI_TEST_MAIN(OutputTestDialogsTest)
#include "OutputTestDialogsTest.moc"
