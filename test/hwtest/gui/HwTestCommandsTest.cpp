// The hardware test area's ribbon commands on the simulated main board. "Set LEDs": the boxes
// start from the board's LEDs, a click sends the boxes' bits, "All On" / "All Off" send every bit
// or none and read the boxes back from the board, and closing leaves test mode 2. "Test Screen":
// code 17 with screen 2 or 1 by the board's status bit 8.
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

#include "hwtest/LedTest.h"
#include "hwtest/gui/DlgSetLeds.h"
#include "widgets/CommandId.h"
#include "test/support/GuiTestSupport.h"

class HwTestCommandsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;

    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }

    std::vector<uint32_t> Received(uint8_t command) { return ReceivedWords(Board(), command); }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = StartOnSimulatedController(*m_folders);
        QVERIFY(m_app);
    }

    void ClicksSendTheBoxesAndAllOnAllOffReadTheBoardBack()
    {
        Board().ClearTrace();
        std::array<bool, 3> initial{}, afterAllOn{}, afterAllOff{};
        bool inMode = false;
        std::vector<uint32_t> sentAfterClicks, sentAfterAllOn, sentAfterAllOff;
        QPointer<QTimer> looking = WhenOpen<CDlgSetLeds>([&](CDlgSetLeds& d) {
            // Whatever fails below, the dialog closes so the command returns.
            struct Closer {
                CDlgSetLeds& d;
                ~Closer() { d.reject(); }
            } closer{d};
            inMode = m_app->Poller()->Device().GetTestState() == TEST_MODE_LEDS;
            for (int i = 0; i < 3; ++i)
                initial[i] = d.CheckBox(i)->isChecked();
            // Heartbeat and Communication lit by the running board: clear Heartbeat, set Fault.
            // A write not yet sent is replaced by the next: the board gets the last state.
            if (d.CheckBox(0)->isChecked())
                d.CheckBox(0)->click();
            d.CheckBox(1)->click();
            WaitFor([&] { return !Received(CMD_SET_LEDS).empty() && Received(CMD_SET_LEDS).back() == (LED_FAULT | LED_COMMUNICATION); }, 3000);
            sentAfterClicks = Received(CMD_SET_LEDS);
            d.AllOnButton()->click();
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 300);
            sentAfterAllOn = Received(CMD_SET_LEDS);
            for (int i = 0; i < 3; ++i)
                afterAllOn[i] = d.CheckBox(i)->isChecked();
            d.AllOffButton()->click();
            QTest::qWait(static_cast<int>(kOutputReadBack.count()) + 300);
            sentAfterAllOff = Received(CMD_SET_LEDS);
            for (int i = 0; i < 3; ++i)
                afterAllOff[i] = d.CheckBox(i)->isChecked();
            QTest::keyClick(&d, Qt::Key_Return); // Enter closes it
        });
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_SET_LEDS);
        QVERIFY(action);
        QVERIFY(WaitFor([&] { return action->isEnabled(); }));
        action->trigger();
        delete looking.data();
        QVERIFY(inMode);
        QCOMPARE(initial, (std::array<bool, 3>{true, false, true}));
        QVERIFY(!sentAfterClicks.empty());
        QCOMPARE(sentAfterClicks.back(), uint32_t{LED_FAULT | LED_COMMUNICATION});
        QCOMPARE(sentAfterAllOn.size(), sentAfterClicks.size() + 1);
        QCOMPARE(sentAfterAllOn.back(), uint32_t{LEDS_ALL_ON});
        QCOMPARE(sentAfterAllOff.size(), sentAfterClicks.size() + 2);
        QCOMPARE(sentAfterAllOff.back(), uint32_t{LEDS_ALL_OFF});
        QCOMPARE(afterAllOn, (std::array<bool, 3>{true, true, true}));
        QCOMPARE(afterAllOff, (std::array<bool, 3>{false, false, false}));
        QVERIFY(WaitFor([&] { return m_app->Poller()->Device().GetTestState() == 0; }));
        QCOMPARE(Received(CMD_SET_TEST_MODE), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
    }

    void TestScreenSwitchesTheLcdByTheBoardsBit()
    {
        // Shown when hidden (screen 2), hidden when shown (screen 1), box 10, 10, 20, 20 both times;
        // the check mark follows the board's status bit 8.
        Board().ClearTrace();
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_BUTTON_LCD_TEST_SCREEN);
        QVERIFY(action);
        for (uint8_t screen : {2, 1}) {
            m_app->MainFrame()->UpdateCommands();
            QVERIFY(WaitFor([&] { return action->isEnabled(); }));
            QCOMPARE(action->isChecked(), screen == 1);
            action->trigger();
            QVERIFY(WaitFor([&] {
                m_app->MainFrame()->UpdateCommands();
                return action->isChecked() == (screen == 2);
            }));
            const auto sent = ReceivedPayloads(Board(), CMD_MAIN_TEST);
            QVERIFY(!sent.empty());
            const std::vector<uint8_t> head(sent.back().begin(), sent.back().begin() + 28);
            std::vector<uint8_t> expected(28, 0);
            expected[0] = 17;
            expected[16] = expected[18] = 10;
            expected[20] = expected[22] = 20;
            expected[27] = screen;
            QCOMPARE(head, expected);
        }
    }

    void cleanupTestCase() { m_app.reset(); }
};

QTEST_MAIN(HwTestCommandsTest)
#include "HwTestCommandsTest.moc"
