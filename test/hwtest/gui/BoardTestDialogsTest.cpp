// The memory and Ethernet test dialogs against the simulated main board: the memory test waits
// for the board's memory before Start is possible, runs, refuses a range outside the memory with
// its text and sends nothing, stops the board's test on Cancel, and closes when the board drops
// out of the mode while no test runs; the Ethernet dialog shows the board's fields and pings it
// off the user-interface thread.
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "hwtest/gui/DlgTestCardSlots.h"
#include "hwtest/gui/DlgTestEthernet.h"
#include "hwtest/gui/DlgTestMemory.h"
#include "hwtest/gui/DlgTestModbus.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "test/support/EchoSocket.h"
#include "test/support/GuiTestSupport.h"

namespace {

// Returns the memory-test payloads in the order the board received them.
std::vector<std::vector<uint8_t>> MemoryRequests(const CSimulatedBoard& board)
{
    return ReceivedPayloads(board, CMD_MEMORY_TEST);
}

} // namespace

// All test slots share one application started on the simulated controller; m_asked records each
// message the recording context shows, and init clears it before every slot.
class BoardTestDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    QList<Asked> m_asked;

    // The simulator's main board, which every slot here acts on.
    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }

    // Runs the memory dialog in its test mode; `drive` acts on it once it is open.
    bool RunMemory(std::function<void(CDlgTestMemory&)> drive)
    {
        return RunTestDialog<CDlgTestMemory>(RecordingContext(*m_app, m_asked), TEST_MODE_MEMORY, std::move(drive));
    }

    // Both look up a child by object name; Text dereferences the result, so a misnamed field
    // crashes instead of failing the check.
    static QString Text(QWidget& d, const char* name) { return d.findChild<QLineEdit*>(name)->text(); }
    static QPushButton* Button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(name); }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = StartOnSimulatedController(*m_folders);
        QVERIFY(m_app);
    }

    void init()
    {
        m_asked.clear();
        // This undoes the memory failure that the cancel test switches on, and clearing the trace
        // means each slot counts only its own requests.
        Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::Memory, false); });
        Board().ClearTrace();
    }

    void MemoryTestWaitsForTheBoardThenRuns()
    {
        // This starts as true, so if the dialog never opens and the lambda never runs, the check
        // below fails.
        bool startEnabledAtOnce = true;
        QVERIFY(RunMemory([&](CDlgTestMemory& d) {
            startEnabledAtOnce = Button(d, "start")->isEnabled();
            QVERIFY(WaitFor([&] { return Button(d, "start")->isEnabled(); }, 3000));
            QCOMPARE(Text(d, "startAddress"), QString("C0000000"));
            QCOMPARE(Text(d, "endAddress"), QString("C01FFFFF"));
            d.findChild<QLineEdit*>("iterations")->setText("5");
            Button(d, "start")->click();
            // Straight after the click Start is disabled and Stop is enabled, before the board has
            // answered.
            QVERIFY(!Button(d, "start")->isEnabled());
            QVERIFY(Button(d, "stop")->isEnabled());
            QVERIFY(WaitFor([&] { return !d.Test().Running(); }, 5000));
            QVERIFY(WaitFor([&] { return Button(d, "start")->isEnabled(); }, 2000));
            QCOMPARE(Text(d, "errorTotal"), QString("0"));
            QVERIFY(!d.findChild<QProgressBar*>()->isVisible());
            d.reject();
        }));
        QVERIFY2(!startEnabledAtOnce, "Start waits for the board's memory");
        QVERIFY(m_asked.isEmpty());
        const auto sent = MemoryRequests(Board());
        QCOMPARE(sent.size(), std::size_t{1});
        uint32_t words[4];
        // In the request payload word 0 is the start address, word 1 the end, word 3 the iteration
        // count, and byte 16 is 1 for this run.
        std::memcpy(words, sent[0].data(), sizeof words);
        QCOMPARE(words[0], 0xC0000000u);
        QCOMPARE(words[1], 0xC01FFFFFu);
        QCOMPARE(words[3], 5u);
        QCOMPARE(sent[0][16], uint8_t{1});
    }

    void MemoryRangeOutsideTheBoardIsRefusedWithItsText()
    {
        QVERIFY(RunMemory([&](CDlgTestMemory& d) {
            QVERIFY(WaitFor([&] { return Button(d, "start")->isEnabled(); }, 3000));
            // C0200000 is one past the end C01FFFFF, so it is refused, and the next attempt fails
            // on the non-hex G instead.
            d.findChild<QLineEdit*>("endAddress")->setText("C0200000");
            Button(d, "start")->click();
            d.findChild<QLineEdit*>("endAddress")->setText("C01FFFFF");
            d.findChild<QLineEdit*>("startAddress")->setText("G0000000");
            Button(d, "start")->click();
            d.reject();
        }));
        QCOMPARE(m_asked.size(), 2);
        QCOMPARE(m_asked[0].text, QString("End address must not be greater than C01FFFFF."));
        QCOMPARE(m_asked[1].text, QString("Start Address is not a valid HEX number."));
        // Neither refusal sends anything to the board.
        QVERIFY(MemoryRequests(Board()).empty());
    }

    void CancelDuringARunStopsTheBoardsTestAndShowsErrors()
    {
        // With the memory failure on, the run reports an error at C0001234 with data 2345.
        Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::Memory, true); });
        QVERIFY(RunMemory([&](CDlgTestMemory& d) {
            QVERIFY(WaitFor([&] { return Button(d, "start")->isEnabled(); }, 3000));
            d.findChild<QLineEdit*>("iterations")->setText("100000");
            d.findChild<QAbstractButton*>("accessSize1")->click(); // 16 bit
            Button(d, "start")->click();
            QVERIFY(WaitFor([&] { return Text(d, "errorAddress") == "C0001234"; }, 3000));
            QCOMPARE(Text(d, "errorData"), QString("2345"));
            QVERIFY(d.findChild<QLabel*>("progressText")->text().contains(" iterations of 100000"));
            Button(d, "cancel")->click();
        }));
        const auto sent = MemoryRequests(Board());
        // Cancel adds a second request after the start, with byte 16 set to 3 and byte 18 set to
        // 1.
        QCOMPARE(sent.size(), std::size_t{2});
        QCOMPARE(sent[1][16], uint8_t{3});
        QCOMPARE(sent[1][18], uint8_t{1});
    }

    void ABoardThatDropsOutClosesTheIdleMemoryDialog()
    {
        bool closed = false;
        QVERIFY(RunMemory([&](CDlgTestMemory& d) {
            QVERIFY(WaitFor([&] { return Button(d, "start")->isEnabled(); }, 3000));
            Board().Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            // Nothing is running here, so only the session's tick can notice that the board has
            // left the mode and close the dialog.
            closed = WaitFor([&] { return !d.isVisible(); }, 3000);
        }));
        QVERIFY2(closed, "no test was running, and still the tick noticed");
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QString("Firmware exited test mode. Will exit dialog."));
    }

    void ModbusLoopBackUpToTheMaximumAndStopWhileTesting()
    {
        const CommandContext c = RecordingContext(*m_app, m_asked);
        // WhenOpen watches for the dialog through a timer; the QPointer becomes null if that timer
        // is already gone, so the delete below is harmless in either case.
        QPointer<QTimer> looking = WhenOpen<CDlgTestModbus>([&](CDlgTestModbus& d) {
            QVERIFY(WaitFor([&] { return Text(d, "status") == "Idle"; }, 3000));
            // 257 is refused with the message checked below, and nothing is sent for it; 256 is
            // the largest size accepted.
            d.findChild<QLineEdit*>("messageSize")->setText("257");
            d.findChild<QLineEdit*>("iterations")->setText("40");
            Button(d, "test")->click();
            d.findChild<QLineEdit*>("messageSize")->setText("256");
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Text(d, "status") == "Test Passed"; }, 5000));
            QCOMPARE(d.findChild<QLabel*>("counter")->text(), QString("40"));
            d.findChild<QLineEdit*>("iterations")->setText("9999999");
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Button(d, "test")->text() == "Stop"; }, 3000));
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Text(d, "status") == "Idle"; }, 3000));
            d.reject();
        });
        QVERIFY(RunTestModeDialog(c, TEST_MODE_MODBUS, [&](CTestModeSession& session) {
            return std::make_unique<CDlgTestModbus>(session, c.ask, c.window);
        }));
        delete looking.data();
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QString("Maximum message size is 256."));
        std::vector<std::pair<uint32_t, uint32_t>> sent; // size, iterations
        // Every Modbus request carries 24 in byte 0, with the message size at offset 28 and the
        // iteration count at offset 32.
        for (const auto& p : ReceivedPayloads(Board(), CMD_MAIN_TEST)) {
            QCOMPARE(p[0], uint8_t{24});
            uint32_t v[2];
            std::memcpy(v, p.data() + 28, 8);
            sent.emplace_back(v[0], v[1]);
        }
        // The stopped run adds a third request with an iteration count of 0.
        QCOMPARE(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{256, 40}, {256, 9999999}, {256, 0}}));
    }

    void CardSlotsDriveThePinsAndFollowTheSlotTypes()
    {
        const CommandContext c = RecordingContext(*m_app, m_asked);
        QPointer<QTimer> looking = WhenOpen<CDlgTestCardSlots>([&](CDlgTestCardSlots& d) {
            // Slot 2 reads Relay from the model's initial slot types before anything is clicked.
            QVERIFY(WaitFor([&] { return Text(d, "type2") == "Relay"; }, 3000));
            d.findChild<QAbstractButton*>("slot2")->click();
            QVERIFY(WaitFor([&] { return Text(d, "cardSlotStatus") == "Relay Card"; }, 3000));
            d.findChild<QAbstractButton*>("reset")->click();
            QVERIFY(WaitFor([&] { return Text(d, "cardSlotStatus") == "Card is Reset"; }, 3000));
            d.findChild<QAbstractButton*>("reset")->click();
            QVERIFY(WaitFor([&] { return Text(d, "cardSlotStatus") == "Relay Card"; }, 3000));
            // A card plugged into slot 8 alone (no pin changes): its field follows.
            Board().Edit([](CBoardModel& m) {
                auto types = m.SelfTests().CardSlotTypes();
                // Index 7 backs the field named type7; only the type changes, so the dialog must
                // pick it up without any pin activity.
                types[7] = 1;
                m.SelfTests().SetCardSlotTypes(types);
            });
            QVERIFY(WaitFor([&] { return Text(d, "type7") == "Sensor"; }, 3000));
            d.reject();
        });
        QVERIFY(RunTestModeDialog(c, TEST_MODE_CARD_SLOTS, [&](CTestModeSession& session) {
            return std::make_unique<CDlgTestCardSlots>(session, c.ask, c.window);
        }));
        delete looking.data();
        std::vector<std::pair<int, uint32_t>> sent;
        for (const auto& p : ReceivedPayloads(Board(), CMD_MAIN_TEST)) {
            uint32_t slot = 0;
            std::memcpy(&slot, p.data() + 40, 4);
            sent.emplace_back(p[0], slot);
        }
        // One request is sent per click, in click order: 19 selects slot 2, and the two reset
        // clicks send 20 and then 21 with slot 0.
        QCOMPARE(sent, (std::vector<std::pair<int, uint32_t>>{{19, 2}, {20, 0}, {21, 0}}));
        QVERIFY(m_asked.isEmpty());
        // The slot type is put back so that later slots see the board as it was.
        Board().Edit([](CBoardModel& m) {
            auto types = m.SelfTests().CardSlotTypes();
            types[7] = 0;
            m.SelfTests().SetCardSlotTypes(types);
        });
    }

    void EthernetShowsTheBoardAndPingsItOffTheUiThread()
    {
        // This dialog is built directly on the poller's device and does not run inside a test-mode
        // session.
        CDlgTestEthernet d(m_app->Poller()->Device(), m_app->MainFrame());
        d.show();
        QVERIFY(WaitFor([&] { return Text(d, "ipAddress") == "127.0.0.1"; }, 3000));
        QCOMPARE(Text(d, "subnetMask"), QString("255.0.0.0"));
        Button(d, "readMac")->click();
        QVERIFY(WaitFor([&] { return Text(d, "macAddress") == "02:4F:4C:00:01:17"; }, 3000));
        // Read MAC sends a main-test request with 18 in byte 0, and it is the last request the
        // board received.
        QCOMPARE(ReceivedPayloads(Board(), CMD_MAIN_TEST).back().at(0), uint8_t{18});
        // The echo needs either a ping socket or a raw socket, and without one the rest of the
        // slot is skipped.
        if (!EchoSocketAllowed())
            QSKIP("neither a ping socket nor a raw socket is allowed here");
        // The spy is attached before the click so that an early EchoDone is not missed.
        QSignalSpy done(&d, &CDlgTestEthernet::EchoDone);
        Button(d, "test")->click();
        // The click has returned while the echo is still out: it runs on its own thread.
        QVERIFY(d.EchoPending());
        QVERIFY(!Button(d, "test")->isEnabled());
        QVERIFY(done.wait(2000));
        QVERIFY(WaitFor([&] { return Text(d, "status") == "Success!"; }, 3000));
        QVERIFY(Button(d, "test")->isEnabled());
    }

    void cleanupTestCase()
    {
        // The main frame is closed before the application is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }
};

OLVANE_GUI_TEST_MAIN(BoardTestDialogsTest)
#include "BoardTestDialogsTest.moc"
