// The main frame connected to the simulated controller: the operating-mode rule, the pane
// refresh throttle, layout switching on identity, the clock question, the board actions and
// their questions, lost communication, and notifications that never wait.
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTest>
#include <atomic>
#include <thread>

#include "app/CaptionBar.h"
#include "app/MainFrame.h"
#include "app/NotifyBridge.h"
#include "app/RibbonBar.h"
#include "links/HardwarePoller.h"
#include "panes/gui/PaneDock.h"
#include "sim/FaultPlan.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/Led.h"
#include "widgets/CommandId.h"

namespace {

// One question the frame put to the user: the icon it chose and the full text shown.
struct Question {
    QMessageBox::Icon icon;
    QString text;
};

// Answers the frame's questions from a script and keeps what was asked.
struct ScriptedUser {
    // Every question the frame asked, in the order it asked them, so a test can check both how
    // many were asked and their wording.
    QList<Question> asked;
    // Answers handed out front to back, one per question; a test refills this list before each
    // command it drives.
    QList<QMessageBox::StandardButton> answers;
    // Runs inside each question before it is answered, so a test can post notifications and
    // process events while the frame is still waiting on the user.
    std::function<void()> whileOpen;

    // The returned prompt captures this object by pointer, so the ScriptedUser must stay alive for
    // as long as the frame may still call the prompt.
    CMainFrame::Prompt Prompt()
    {
        // The buttons offered are ignored; the answer comes only from the script.
        return [this](QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons) {
            asked.append({icon, text});
            if (whileOpen)
                whileOpen();
            // Once the script runs out every further question gets Cancel; for example answers
            // {Yes, Cancel} give Yes to the first question and Cancel to the second and to any
            // later one.
            return answers.isEmpty() ? QMessageBox::Cancel : answers.takeFirst();
        };
    }
};

// Walks every command the board received, in order, and keeps the last operating-mode request, so
// the result reflects the most recent tab or button; it is empty when none arrived since the trace
// was last cleared.
std::optional<OPERATING_MODE> LastOperatingMode(const CSimulatedBoard& board)
{
    std::optional<OPERATING_MODE> mode;
    // A payload shorter than one OPERATING_MODE is skipped rather than read past its end.
    for (const Received& r : ReceivedCommands(board))
        if (r.command == CMD_SET_OPERATING_MODE && r.payload.size() >= sizeof(OPERATING_MODE)) {
            OPERATING_MODE m;
            // The bytes are copied into a local struct rather than read in place, which keeps the
            // read free of alignment and aliasing rules.
            std::memcpy(&m, r.payload.data(), sizeof m);
            mode = m;
        }
    return mode;
}

// Counts the device-action commands whose first four payload bytes equal code; payloads shorter
// than four bytes are not counted.
uint32_t DeviceActionsReceived(const CSimulatedBoard& board, uint32_t code)
{
    uint32_t n = 0;
    for (const Received& r : ReceivedCommands(board))
        if (r.command == CMD_DEVICE_ACTION && r.payload.size() >= 4) {
            uint32_t c;
            std::memcpy(&c, r.payload.data(), 4);
            // The comparison adds 1 on a match and 0 otherwise.
            n += c == code;
        }
    return n;
}

// The text of every line edit in the dock; an empty string in the list marks a field not yet
// filled or cleared, which tests use both to wait for live data and to check that it was wiped.
QStringList PaneValues(CPaneDock* dock)
{
    QStringList values;
    for (QLineEdit* field : dock->findChildren<QLineEdit*>())
        values.append(field->text());
    return values;
}

} // namespace

class MainFrameTest : public QObject {
    Q_OBJECT
private slots:
    // Clears the per-user settings before each test, so a layout or sensors choice saved by one
    // test cannot shape the next.
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void SetupTabSendsSetupModeUnlessTheBoardIsInSetup()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        QVERIFY(SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        CDevice& device = app.Poller()->Device();
        QVERIFY(WaitFor([&] { return device.GetRunState() == RUN_STATE_RUNNING; }));
        CSimulatedBoard& card = *app.Simulator()->Board(BoardKind::Sensor);
        CMainFrame& frame = *app.MainFrame();

        // Clearing the trace first means LastOperatingMode sees only what the tab change sent.
        card.ClearTrace();
        frame.Ribbon()->SetCurrentTab(frame.SetupTab());
        QVERIFY(WaitFor([&] { return device.GetRunState() == RUN_STATE_SETUP; }));
        const auto setup = LastOperatingMode(card);
        QVERIFY(setup.has_value());
        QCOMPARE(setup->m_mode, uint32_t{OPERATING_MODE_SETUP});
        QCOMPARE(int(setup->m_channelModes[0]), 8); // "Setup and Calibrate": relays deactivated

        // The board already runs in setup when the user picks the Setup tab: nothing goes out.
        {
            // With the ribbon's signals blocked, going back to the first tab sends nothing and the
            // board stays in setup, so the next pick of Setup meets a board already there.
            const QSignalBlocker quiet(frame.Ribbon());
            frame.Ribbon()->SetCurrentTab(0);
        }
        card.ClearTrace();
        frame.Ribbon()->SetCurrentTab(frame.SetupTab());
        // Leaves time for any operating-mode command to arrive before asserting that none did.
        QTest::qWait(400);
        QCOMPARE(CountReceived(card, CMD_SET_OPERATING_MODE), 0);

        // Leaving it asks for running again; Calibrate marks no channel of a sensor card.
        frame.Ribbon()->SetCurrentTab(frame.CalibrateTab());
        QVERIFY(WaitFor([&] { return device.GetRunState() == RUN_STATE_CALIBRATE; }));
        QCOMPARE(LastOperatingMode(card)->m_mode, uint32_t{OPERATING_MODE_CALIBRATE});
        QCOMPARE(int(LastOperatingMode(card)->m_channelModes[0]), 2);
        frame.Ribbon()->SetCurrentTab(0);
        QVERIFY(WaitFor([&] { return device.GetRunState() == RUN_STATE_RUNNING; }));
        QVERIFY(frame.close());
    }

    void TenStatusNotificationsWithin300msRefreshThePanesOnce()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(false));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        // The first main-board pane is the status pane, which the default layout shows.
        CPaneDock* status = frame.Panes(DEVICE_TYPE_MAIN)[0];
        QVERIFY(status->isVisible());
        const int before = status->RefreshCount();
        for (int i = 0; i < 10; ++i)
            PostNotify(&frame, WM_DEVICE_NOTIFY, DEVICE_NOTIFY_STATUS);
        // Delivers all ten posted notifications; only the first may refresh the pane, the other
        // nine fall inside the 300 ms window.
        QCoreApplication::processEvents();
        QCOMPARE(status->RefreshCount(), before + 1);
        // 350 ms is past the window, so the next notification refreshes again and the count
        // reaches before + 2.
        QTest::qWait(350);
        PostNotify(&frame, WM_DEVICE_NOTIFY, DEVICE_NOTIFY_STATUS);
        QCoreApplication::processEvents();
        QCOMPARE(status->RefreshCount(), before + 2);
        QVERIFY(frame.close());
    }

    void IdentityOfAnotherKindSwitchesLayoutAndSensorsCombo()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        // Nine entries: index 0 and one per group of four sensors, 1 through 8.
        QCOMPARE(frame.SensorsCombo()->count(), 9);
        QCOMPARE(frame.SensorsCombo()->itemText(1), QString("Sensors 1A-1D"));
        QCOMPARE(frame.SensorsCombo()->itemText(8), QString("Sensors 8A-8D"));
        // Kept to prove that switching layout leaves the window where it was.
        const QRect position = frame.geometry();

        QVERIFY(SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        QCOMPARE(frame.SensorsCombo()->count(), 2);
        QCOMPARE(frame.SensorsCombo()->itemText(0), QString("Hide Sensors"));
        QCOMPARE(frame.SensorsCombo()->itemText(1), QString("Show Sensors"));
        for (CPaneDock* pane : frame.Panes(DEVICE_TYPE_SENSOR))
            QVERIFY(pane->isVisible());
        QVERIFY(!frame.Panes(DEVICE_TYPE_MAIN)[0]->isVisible());
        QVERIFY(!frame.Panes(DEVICE_TYPE_MAIN)[1]->isVisible());
        QCOMPARE(frame.geometry(), position);
        // Leaving the main board saved its layout into the per-user settings.
        QVERIFY(!QSettings("QEL", "QelOlvane").value("LAYOUT__MAIN").toByteArray().isEmpty());

        // Choice 0 hides the sensors pane and is remembered for the layout.
        frame.SensorsCombo()->setCurrentIndex(0);
        // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
        emit frame.SensorsCombo()->activated(0);
        QVERIFY(!frame.Panes(DEVICE_TYPE_SENSOR)[2]->isVisible());

        QVERIFY(SelectBoard(app, "Simulated relay card", DEVICE_TYPE_RELAY));
        // A relay card offers a single entry, and the sensor pane stays hidden meanwhile.
        QCOMPARE(frame.SensorsCombo()->count(), 1);
        QVERIFY(!frame.Panes(DEVICE_TYPE_SENSOR)[2]->isVisible());
        QVERIFY(frame.Panes(DEVICE_TYPE_RELAY)[0]->isVisible());
        QVERIFY(SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        // Back on the sensor card, the choice made earlier is restored.
        QCOMPARE(frame.SensorsCombo()->currentIndex(), 0);
        QVERIFY(frame.close());
        // Closing writes the device type into the program's own ini file in the test folders,
        // apart from the per-user settings cleared by init.
        QCOMPARE(QSettings(folders.SettingsPath(), QSettings::IniFormat).value("Global/DeviceType").toInt(), 2);
    }

    void ClockQuestionIsAskedOnceAndYesSetsTheClock()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CSimulatedBoard& board = *app.Simulator()->Board(BoardKind::Main);
        // Marks the simulated board's clock as unset so the next identity read reports it.
        board.Edit([](CBoardModel& m) { m.SetClockSet(false, CBoardModel::Clock::now(), 0); });

        ScriptedUser user;
        user.answers = {QMessageBox::Yes};
        // While the question is open the board asks again: no second question.
        user.whileOpen = [&] {
            PostNotify(&frame, WM_DEVICE_NOTIFY, DEVICE_NOTIFY_CLOCK_NOT_SET);
            QCoreApplication::processEvents();
        };
        frame.SetPrompt(user.Prompt());
        board.ClearTrace();
        app.Poller()->Device().Reset(); // the identity is read again and reports the clock unset
        QVERIFY(WaitFor([&] { return !user.asked.isEmpty(); }));
        // The clock command proves the Yes answer was acted on.
        QVERIFY(WaitFor([&] { return CountReceived(board, CMD_SET_CLOCK) > 0; }));
        // One question only, although the board asked a second time while the first was open.
        QCOMPARE(user.asked.size(), 1);
        QCOMPARE(user.asked[0].text, QString("Real time clock is not set.\n\nSet it now?"));
        QVERIFY(frame.close());
    }

    void BoardActionsAskWhatTheyMustAndSendTheirCodes()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        // The board actions are driven only once the device reports service access, and
        // UpdateCommands then refreshes which commands are allowed.
        QVERIFY(WaitFor([&] { return app.Poller()->Device().ServiceAccess(); }));
        CSimulatedBoard& board = *app.Simulator()->Board(BoardKind::Main);
        ScriptedUser user;
        frame.SetPrompt(user.Prompt());
        frame.UpdateCommands();

        // Reinitialize: Cancel at the first question sends nothing; Yes then No keeps the settings.
        user.answers = {QMessageBox::Cancel};
        frame.OnCommand(ID_BUTTON_REINITIALIZE);
        // Cancel at the first question ends the command there.
        QCOMPARE(user.asked.size(), 1);
        user.answers = {QMessageBox::Yes, QMessageBox::Cancel};
        frame.OnCommand(ID_BUTTON_REINITIALIZE);
        // This round asks two questions, so the factory-defaults question is the third in the
        // list, at index 2.
        QCOMPARE(user.asked.size(), 3);
        QCOMPARE(user.asked[2].text, QString("Do you also want to change settings to factory defaults?"));
        // Waits before checking that neither cancelled round sent a device action.
        QTest::qWait(300);
        QCOMPARE(CountReceived(board, CMD_DEVICE_ACTION), 0);
        user.answers = {QMessageBox::Yes, QMessageBox::No};
        frame.OnCommand(ID_BUTTON_REINITIALIZE);
        // Yes then No sends the keep-settings reinitialize code exactly once.
        QVERIFY(WaitFor([&] { return DeviceActionsReceived(board, DEVICE_ACTION_REINITIALIZE_KEEP_SETTINGS) == 1; }));
        // Index 0 is still the first question of the first round.
        QCOMPARE(user.asked[0].text, QString("Reinitialize will reset the device to factory defaults. Do you want to continue?"));

        // Reset password: the question does not quote any password.
        user.asked.clear();
        user.answers = {QMessageBox::No};
        frame.OnCommand(ID_BUTTON_RESET_PASSWORD);
        QCOMPARE(user.asked.size(), 1);
        // No run of three or more digits and no quotation mark appears in the question.
        QVERIFY(!user.asked[0].text.contains(QRegularExpression("[0-9]{3,}")));
        QVERIFY(!user.asked[0].text.contains("\""));
        user.answers = {QMessageBox::Yes};
        frame.OnCommand(ID_BUTTON_RESET_PASSWORD);
        QVERIFY(WaitFor([&] { return DeviceActionsReceived(board, DEVICE_ACTION_RESET_PASSWORD) == 1; }));

        // The alarm actions and low power go out as their commands.
        frame.OnCommand(ID_BUTTON_RESET_ALARMS);
        QVERIFY(WaitFor([&] { return CountReceived(board, CMD_ALARM_ACTION) == 1; }));
        frame.OnCommand(ID_BUTTON_SET_LOW_POWER);
        QVERIFY(WaitFor([&] {
            const auto m = LastOperatingMode(board);
            // The last operating-mode request must be low power with channel 31 set to mode 7.
            return m && m->m_mode == OPERATING_MODE_LOW_POWER && m->m_channelModes[31] == 7;
        }));

        // A command whose rule says no does nothing, even when called directly.
        frame.OnCommand(ID_BUTTON_CLEAR_ERRORS); // no error bits on the board
        QTest::qWait(200);
        // Still one alarm action: clearing errors sent nothing.
        QCOMPARE(CountReceived(board, CMD_ALARM_ACTION), 1);

        // The boot loader of a main board on HID is started by hand.
        user.asked.clear();
        frame.OnCommand(ID_BUTTON_BOOTLOADER_START);
        // Starting the boot loader only tells the user what to do by hand, in one message.
        QCOMPARE(user.asked.size(), 1);
        QCOMPARE(user.asked[0].text, QString("Power down Olvane. Press and hold BOOT0 button while powering up Olvane."));
        QVERIFY(frame.close());
    }

    void LostCommunicationClearsThePanesAndLogsOnce()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CPaneDock* status = frame.Panes(DEVICE_TYPE_MAIN)[0];
        // Waits until every field of the status pane shows a value, so clearing can be told apart
        // from never filling.
        QVERIFY(WaitFor([&] { return !PaneValues(status).contains(QString()); }));

        app.Simulator()->Board(BoardKind::Main)->Stop(); // unplugged
        QVERIFY(WaitFor([&] { return frame.ConnectionImage() == CONNECTION_LOST; }));
        QCOMPARE(frame.CaptionBar()->ConnectionText(), QString("Communication lost"));
        QTest::qWait(300); // the poller keeps reporting the loss
        for (const QString& v : PaneValues(status))
            QCOMPARE(v, QString());
        QFile log(folders.LogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // Exactly one log line, although the poller keeps reporting the loss.
        QCOMPARE(log.readAll().count("Communication lost with device"), 1);
        QVERIFY(frame.close());
    }

    // Every way the contact ends leaves the panes of the board that was shown empty and dark,
    // as lost communication does: nothing on screen passes for live values.
    void EveryEndOfTheConnectionEmptiesThePanes_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("None") << "none";
        QTest::newRow("another device") << "another";
        QTest::newRow("a port that never answers") << "silent";
        QTest::newRow("unplug") << "unplug";
    }

    void EveryEndOfTheConnectionEmptiesThePanes()
    {
        QFETCH(QString, end);
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        CHardwarePoller& poller = *app.Poller();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        const auto panes = frame.Panes(DEVICE_TYPE_MAIN);
        for (CPaneDock* pane : panes)
            QVERIFY2(WaitFor([&] { return !PaneValues(pane).contains(QString()) || pane == panes[2]; }), qPrintable(pane->objectName()));
        auto* stableAdc = panes[2]->findChild<QLineEdit*>("tile0_stableAdc");
        // The stable ADC field has its own palette once colored by quality, and losing contact
        // must drop that palette again.
        QVERIFY(WaitFor([&] { return stableAdc->testAttribute(Qt::WA_SetPalette); })); // coloured by its quality
        QVERIFY(panes[0]->findChild<CLed*>("ledAlive")->Lit());

        // Returns the first device-list entry that starts with prefix, since rfind from position 0
        // matches only at the start; an empty string when none does.
        auto entry = [&](const std::string& prefix) {
            for (const std::string& e : poller.DeviceList())
                if (e.rfind(prefix, 0) == 0)
                    return e;
            return std::string();
        };
        if (end == "none") {
            // Selecting an empty port ends the connection without choosing another device.
            poller.SelectPort({});
        } else if (end == "another") {
            poller.SelectPort(entry("Simulated relay card"));
        } else if (end == "silent") {
            std::string error;
            // The sensor board gets a no-answer fault before it is picked, so its port stays open
            // but silent.
            app.Simulator()->Board(BoardKind::Sensor)->AddFault(*ParseFaultSpec("no-answer", BoardKind::Sensor, error));
            poller.SelectPort(entry("Simulated sensor card"));
        } else {
            app.Simulator()->Board(BoardKind::Main)->Stop();
        }
        QVERIFY(WaitFor([&] { return frame.ConnectionImage() != CONNECTION_COMMUNICATING; }));
        // Only a board of another kind switches the layout, here to the relay card's.
        if (end == "another")
            QVERIFY(WaitFor([&] { return frame.Layout() == DEVICE_TYPE_RELAY; }));
        QTest::qWait(500); // whatever the old board still had on its way has arrived
        for (CPaneDock* pane : panes)
            for (QLineEdit* field : pane->findChildren<QLineEdit*>())
                QVERIFY2(field->text().isEmpty(), qPrintable(pane->objectName() + " " + field->objectName() + ": " + field->text()));
        for (CLed* led : panes[0]->findChildren<CLed*>())
            QVERIFY2(!led->Lit(), qPrintable(led->objectName()));
        QVERIFY(!stableAdc->testAttribute(Qt::WA_SetPalette));
        // The other ends keep the main board's layout shown, now empty.
        if (end != "another")
            QCOMPARE(frame.Layout(), int32_t{DEVICE_TYPE_MAIN}); // the board's place stays
        QVERIFY(frame.close());
    }

    // Posting is all a notifier ever does: it returns while the user-interface thread is busy,
    // and the frame closes (stopping the poller) while notifications are in flight.
    void NotificationsNeverWaitAndExitNeverHangs()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CMainFrame& frame = *app.MainFrame();
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        // The bridge posts notifications to the frame from any thread.
        CNotifyBridge bridge(&frame);
        std::atomic<bool> done{false};
        std::thread poster([&] {
            // 20000 posts from a second thread while this thread sleeps without running its event
            // loop; a Post that waited on the user-interface thread would never let done turn
            // true.
            for (int i = 0; i < 20000; ++i)
                bridge.Post(Notification{WM_DEVICE_NOTIFY, DEVICE_NOTIFY_STATUS, 0, {}});
            done = true;
        });
        // This thread does not run its event loop meanwhile.
        const auto start = std::chrono::steady_clock::now();
        // The wait is bounded at ten seconds, so a blocked poster fails the check rather than
        // hanging the test.
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        poster.join();
        QVERIFY(done);
        bridge.Detach();

        QElapsedTimer timer;
        timer.start();
        // Closing must stop the poller, not leave it stuck, and finish within the poller stop
        // limit.
        QVERIFY(frame.close());
        QVERIFY(!app.Poller()->Started());
        QVERIFY(!app.PollerStuck());
        QVERIFY(timer.elapsed() < CQelOlvaneApp::kPollerStopSeconds * 1000);
    }
};

OLVANE_GUI_TEST_MAIN(MainFrameTest)
#include "MainFrameTest.moc"
