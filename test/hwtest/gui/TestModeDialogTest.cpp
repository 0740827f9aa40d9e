// How every test dialog runs, on the simulated main board: the mode entered before the dialog
// opens (and no dialog when the board does not follow), the 100 ms check that closes the dialog
// with the board's text when the board drops out or the connection goes, and the mode left on
// every way out: OK, Cancel, Escape, the close box, the board's loss, the main window closing
// and the program quitting.
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "hwtest/gui/TestDialogRunner.h"
#include "hwtest/gui/TestModeWatch.h"
#include "sim/FaultPlan.h"
#include "test/support/GuiTestSupport.h"

namespace {

// A test dialog at its simplest: the watch, and a count of the ticks it got.
class CProbeDialog final : public QDialog {
    Q_OBJECT
public:
    CProbeDialog(CTestModeSession& session, CommandPrompt prompt, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle("Probe");
        auto* ok = new QPushButton("OK", this);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        m_watch = new CTestModeWatch(*this, session, std::move(prompt));
        connect(m_watch, &CTestModeWatch::Tick, this, [this] { ++ticks; });
        m_watch->Start();
    }
    int ticks = 0;
    CTestModeWatch* m_watch;
};

} // namespace

class TestModeDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    QList<Asked> m_asked;

    CSimulatedBoard& Board(CQelOlvaneApp& app) { return *app.Simulator()->Board(BoardKind::Main); }

    // Runs the probe in test mode 2; `drive` acts on it once it is open. Whether it opened.
    bool RunProbe(CQelOlvaneApp& app, std::function<void(CProbeDialog&)> drive, int* ticks = nullptr)
    {
        const CommandContext c = RecordingContext(app, m_asked);
        QPointer<QTimer> looking = WhenOpen<CProbeDialog>([drive, ticks](CProbeDialog& d) {
            drive(d);
            if (ticks)
                *ticks = d.ticks;
        });
        const bool opened = RunTestModeDialog(c, TEST_MODE_LEDS, [&](CTestModeSession& session) {
            return std::make_unique<CProbeDialog>(session, c.ask, c.window);
        });
        delete looking.data();
        return opened;
    }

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
        Board(*m_app).Edit([](CBoardModel& m) { m.SetTestStateDelay(std::chrono::milliseconds(0)); });
        Board(*m_app).ClearTrace();
    }

    void EveryWayOutOfTheDialogLeavesTheMode_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"OK", "Cancel", "Escape", "close box"})
            QTest::newRow(way) << QString(way);
    }

    void EveryWayOutOfTheDialogLeavesTheMode()
    {
        QFETCH(QString, way);
        CDevice& device = m_app->Poller()->Device();
        bool inModeWhileOpen = false;
        int ticks = 0;
        const bool opened = RunProbe(*m_app, [&](CProbeDialog& d) {
            inModeWhileOpen = device.GetTestState() == TEST_MODE_LEDS;
            QTest::qWait(350);
            if (way == "OK")
                d.findChild<QPushButton*>()->click();
            else if (way == "Cancel")
                d.reject();
            else if (way == "Escape")
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                d.close();
        }, &ticks);
        QVERIFY(opened);
        QVERIFY(inModeWhileOpen);
        QVERIFY2(ticks >= 2, "the dialog's own tick work ran every 100 ms");
        QCOMPARE(device.GetTestState(), uint8_t{0});
        QCOMPARE(ModesReceived(Board(*m_app)), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
        QVERIFY(m_asked.isEmpty());
    }

    void ABoardThatDropsOutClosesTheDialogWithItsText()
    {
        QElapsedTimer shown;
        qint64 closedAfter = -1;
        QVERIFY(RunProbe(*m_app, [&](CProbeDialog& d) {
            Board(*m_app).Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            shown.start();
            WaitFor([&] { return !d.isVisible(); }, 3000);
            closedAfter = shown.elapsed();
            QCOMPARE(d.result(), int(QDialog::Rejected));
        }));
        // The main board pushes its status every 100 ms; the next tick sees it.
        QVERIFY2(closedAfter >= 0 && closedAfter < 400, qPrintable(QString::number(closedAfter)));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
        QCOMPARE(m_asked[0].text, QString("Firmware exited test mode. Will exit dialog."));
        // Still asked to leave.
        QCOMPARE(ModesReceived(Board(*m_app)), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
    }

    void ALostConnectionClosesTheDialogAndTheModeIsLeftOnceTheBoardIsBack()
    {
        std::string error;
        QVERIFY(RunProbe(*m_app, [&](CProbeDialog& d) {
            Board(*m_app).AddFault(*ParseFaultSpec("unplug:600@after=0", BoardKind::Main, error));
            WaitFor([&] { return !d.isVisible(); }, 3000);
        }));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QString("Communication lost with device"));
        QCOMPARE(ModesReceived(Board(*m_app)), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
        uint8_t state = 0xFF;
        Board(*m_app).Inspect([&](const CBoardModel& m) { state = m.StatusRecord(CBoardModel::Clock::now())[6]; });
        QCOMPARE(state, uint8_t{0});
    }

    void NoDialogOpensWhenTheBoardDoesNotFollow()
    {
        Board(*m_app).Edit([](CBoardModel& m) { m.SetTestStateDelay(std::nullopt); });
        bool opened = false;
        QElapsedTimer waited;
        waited.start();
        QVERIFY(!RunProbe(*m_app, [&](CProbeDialog& d) {
            opened = true;
            d.reject();
        }));
        QVERIFY(!opened);
        QVERIFY(waited.elapsed() >= 1000);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
        QCOMPARE(m_asked[0].text, QString("Failed to enter test mode"));
        // The board is told to leave all the same, in case it follows late.
        QVERIFY(WaitFor([&] { return ModesReceived(Board(*m_app)).size() == 2; }));
        QCOMPARE(ModesReceived(Board(*m_app)).back(), 0u);
    }

    void TheMainWindowClosingLeavesTheModeBeforeThePollerStops()
    {
        TestFolders folders; // a second program: its own lock
        auto app = StartOnSimulatedController(folders);
        QVERIFY(app);
        Board(*app).ClearTrace();
        QVERIFY(RunProbe(*app, [&](CProbeDialog&) { app->MainFrame()->close(); }));
        QCOMPARE(ModesReceived(Board(*app)), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
        QVERIFY(m_asked.isEmpty());
    }

    // Last: a program that quits never runs an event loop again.
    void TheProgramQuittingLeavesTheMode()
    {
        Board(*m_app).ClearTrace();
        QVERIFY(RunProbe(*m_app, [&](CProbeDialog&) { QCoreApplication::exit(0); }));
        QCOMPARE(ModesReceived(Board(*m_app)), (std::vector<uint32_t>{TEST_MODE_LEDS, 0}));
        QCOMPARE(m_app->Poller()->Device().GetTestState(), uint8_t{0});
    }

    void cleanupTestCase()
    {
        m_app->MainFrame()->close();
        m_app.reset();
    }
};

OLVANE_GUI_TEST_MAIN(TestModeDialogTest)
#include "TestModeDialogTest.moc"
