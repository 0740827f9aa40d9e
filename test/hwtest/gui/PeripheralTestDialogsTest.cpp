// "Hardware Test..." on the simulated main board and sensor card, opened from the ribbon: the
// bytes each control sends (speaker frequency with the volume in byte 3, an edit sent by Enter
// and refused out of range, Play, the switches and radio groups; the sensor card's slider,
// switches and OVP reset), what the window shows back, the sensor card's dialog closing when the
// card drops out of the mode, and every way out leaving test mode 5.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <cstring>

#include "hwtest/gui/DlgTestHardwareMain.h"
#include "hwtest/gui/DlgTestHardwareSensor.h"
#include "widgets/CommandId.h"
#include "test/support/GuiTestSupport.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A request of `size` bytes: `code` in byte 0, then `fields` (offset, width, value) little-endian.
struct Field {
    // Byte index in the request where the value starts; the request must be long enough for offset
    // plus width.
    int offset;
    int width;
    uint32_t value;
};
// Builds the exact bytes a test expects the board to take. For example, Request(n,
// MAIN_TEST_SPEAKER, {{10, 2, 2000}}) puts 0xD0 at byte 10 and 0x07 at byte 11, because 2000 is
// 0x07D0.
Bytes Request(std::size_t size, uint8_t code, std::initializer_list<Field> fields = {})
{
    // Zero-filled, so any byte not named in `fields` is expected to be 0 when compared with what
    // the board took.
    Bytes b(size, 0);
    b[0] = code;
    for (const Field& f : fields)
        std::memcpy(b.data() + f.offset, &f.value, static_cast<std::size_t>(f.width));
    return b;
}
// Sized as the whole command structure, so an expected request and a received payload compare byte
// for byte over the same length.
Bytes MainRequest(uint8_t code, std::initializer_list<Field> fields = {}) { return Request(sizeof(MAIN_TEST_COMMAND), code, fields); }
Bytes SensorRequest(uint8_t code, std::initializer_list<Field> fields = {}) { return Request(sizeof(SENSOR_TEST_COMMAND), code, fields); }

// Focus first, so the key press goes to a focused edit. setText alone only changes the text, and
// the Return click is what makes the dialog act on it.
void TypeAndEnter(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class PeripheralTestDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    // Owns the application under test for the whole test case and is destroyed in cleanupTestCase.
    std::unique_ptr<CQelOlvaneApp> m_app;
    // The messages the main frame raised, as RecordAsked collects them. Tests clear it before they
    // act and then check its count, text and icon.
    QList<Asked> m_asked;

    // The simulator's board of that kind, whose model the tests edit and whose trace they read.
    CSimulatedBoard& Board(BoardKind kind) { return *m_app->Simulator()->Board(kind); }
    CDevice& Device() { return m_app->Poller()->Device(); }

    // Selects the simulated board and waits until the device is running with service access. Only
    // then does it clear the board's trace and the recorded messages, so the traffic and messages
    // from connecting are not counted against the test.
    void UseBoard(BoardKind kind)
    {
        QVERIFY(SelectBoard(*m_app, kind == BoardKind::Main ? "Simulated main board" : "Simulated sensor card",
                            kind == BoardKind::Main ? DEVICE_TYPE_MAIN : DEVICE_TYPE_SENSOR));
        QVERIFY(WaitFor([&] { return Device().GetRunState() == RUN_STATE_RUNNING && Device().ServiceAccess(); }));
        Board(kind).ClearTrace();
        m_asked.clear();
    }

    // Runs "Hardware Test..." from the ribbon; `drive` acts on dialog T once it is open and must
    // close it. Whether the dialog opened.
    template <class T> bool RunFromRibbon(std::function<void(T&)> drive)
    {
        // Set from inside the drive, so the caller can tell a dialog that never opened from one
        // that opened and closed.
        bool opened = false;
        // Armed before the trigger, because the command does not return until the dialog has
        // closed. The drive therefore runs from the event loop while the dialog is open.
        QPointer<QTimer> looking = WhenOpen<T>([&](T& d) {
            opened = true;
            drive(d);
            // Whatever the drive did, the command must return.
            if (d.isVisible())
                d.reject();
        });
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_BUTTON_TEST_PERIPHERALS);
        // Refreshes the command states on each poll, because the action is enabled only once the
        // frame has re-evaluated them against the device. A missing action, or one that never
        // becomes enabled, returns false without triggering.
        if (!action || !WaitFor([&] {
                m_app->MainFrame()->UpdateCommands();
                return action->isEnabled();
            }))
            return false;
        action->trigger();
        // The QPointer reads null if the timer has already gone, and deleting null does nothing.
        delete looking.data();
        return opened;
    }

    // Reads the first 4 bytes of each set-test-mode payload as a host-order word, in arrival
    // order. Entering hardware test and leaving it gives {TEST_MODE_HARDWARE, 0}.
    std::vector<uint32_t> ModesReceived(BoardKind kind)
    {
        std::vector<uint32_t> modes;
        for (const auto& p : ReceivedPayloads(Board(kind), CMD_SET_TEST_MODE)) {
            uint32_t m = 0;
            std::memcpy(&m, p.data(), 4);
            modes.push_back(m);
        }
        return modes;
    }

    // The test requests of `command` the board has taken, as it took them.
    std::vector<Bytes> TestRequests(BoardKind kind, uint8_t command)
    {
        // Filled inside Inspect, which hands over the board's model. Requests keep the order in
        // which the board took them.
        std::vector<Bytes> out;
        Board(kind).Inspect([&](const CBoardModel& m) {
            for (const auto& r : m.TestRequests())
                if (r.command == command)
                    out.push_back(r.payload);
        });
        return out;
    }

    // Those the board has taken since the first `since`.
    std::vector<Bytes> SentSince(BoardKind kind, uint8_t command, std::size_t since)
    {
        const auto all = TestRequests(kind, command);
        // Clamps `since`, so a count beyond the list gives an empty result instead of an iterator
        // past the end. With 3 requests, since = 1 gives the last two and since = 5 gives none.
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(since, all.size())), all.end()};
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        // Routes the frame's messages into m_asked, where each test reads what would have been
        // shown.
        m_app->MainFrame()->SetPrompt(RecordAsked(m_asked));
    }

    // Runs before every test function and gives both boards a zero test-state delay, so changes of
    // test mode take no simulated time.
    void init()
    {
        for (BoardKind kind : {BoardKind::Main, BoardKind::Sensor})
            Board(kind).Edit([](CBoardModel& m) { m.SetTestStateDelay(std::chrono::milliseconds(0)); });
    }

    // The rows run in order on one open dialog, and each row builds on the state the earlier rows
    // left. The volume set first is why every speaker request carries 30 in byte 3. The duration
    // of 250 typed earlier is what Play sends. The 0 left in the duration edit is why Strobe is
    // refused until Charger restores 250.
    void MainBoardControlsSendTheirRequests()
    {
        UseBoard(BoardKind::Main);
        using D = CDlgTestHardwareMain;
        // One control action with what must follow it: the requests, any refusal text, and a
        // condition the window must reach.
        struct Row {
            const char* what;
            std::function<void(D&)> act;
            std::vector<Bytes> sent;      // what the board receives, in order
            QString refusal;              // the message instead, when refused
            std::function<bool(D&)> shown; // what the window shows once the board has answered
        };
        // Both helpers look the widget up by object name and click it, so a radio or check box
        // goes through its normal clicked path.
        const auto radio = [](D& d, const char* name) { d.findChild<QRadioButton*>(name)->click(); };
        const auto box = [](D& d, const char* name) { d.findChild<QCheckBox*>(name)->click(); };
        // Worked case for the first row: volume 30 typed gives a speaker request with 30 in byte 3
        // and 2000 in bytes 10–11. That 2000 is the frequency the dialog opened with, which the
        // driver checks before the rows run.
        const Row rows[] = {
            {"volume 30 typed, Enter", [](D& d) { TypeAndEnter(d.Edit(D::SPEAKER_VOLUME), "30"); },
             {MainRequest(MAIN_TEST_SPEAKER, {{3, 1, 30}, {10, 2, 2000}})}, {},
             [](D& d) { return d.Slider(D::SPEAKER_VOLUME)->value() == 30 && d.Shown().speakerVolume == 30; }},
            {"speaker frequency slider at 440", [](D& d) { d.Slider(D::SPEAKER_FREQUENCY)->setValue(440); },
             {MainRequest(MAIN_TEST_SPEAKER, {{3, 1, 30}, {10, 2, 440}})}, {},
             [](D& d) { return d.Edit(D::SPEAKER_FREQUENCY)->text() == "440" && d.Shown().speakerFrequency == 440; }},
            {"backlight level 150 typed, Enter", [](D& d) { TypeAndEnter(d.Edit(D::BACKLIGHT_LEVEL), "150"); }, {},
             "Enter a number between 0 and 100.", [](D& d) { return d.Slider(D::BACKLIGHT_LEVEL)->value() == 80; }},
            {"backlight level 40 typed, Enter", [](D& d) { TypeAndEnter(d.Edit(D::BACKLIGHT_LEVEL), "40"); },
             {MainRequest(MAIN_TEST_BACKLIGHT_LEVEL, {{2, 1, 40}})}, {},
             [](D& d) { return d.Slider(D::BACKLIGHT_LEVEL)->value() == 40 && d.Shown().backlightLevel == 40; }},
            {"the same level again sends nothing", [](D& d) { TypeAndEnter(d.Edit(D::BACKLIGHT_LEVEL), "40"); }, {}, {},
             [](D& d) { return d.Shown().backlightLevel == 40; }},
            {"duration typed, Enter: only checked", [](D& d) { TypeAndEnter(d.DurationEdit(), "250"); }, {}, {},
             [](D& d) { return d.DurationEdit()->text() == "250"; }},
            {"Play", [](D& d) { d.findChild<QPushButton*>("play")->click(); },
             {MainRequest(MAIN_TEST_PLAY_SOUND, {{10, 2, 440}, {12, 4, 250}})}, {}, [](D&) { return true; }},
            {"Play with duration 0 is refused",
             [](D& d) {
                 // Set without Enter, so the edit holds 0 unchecked until Play checks it. The
                 // refusal then leaves focus in that edit.
                 d.DurationEdit()->setText("0");
                 d.findChild<QPushButton*>("play")->click();
             },
             {}, "Enter a number between 1 and 60000.", [](D& d) { return d.DurationEdit()->hasFocus(); }},
            {"a switch is refused while an edit is out of range", [box](D& d) { box(d, "strobe"); }, {},
             "Enter a number between 1 and 60000.", [](D& d) { return !d.findChild<QCheckBox*>("strobe")->isChecked(); }},
            {"Charger checked",
             [box](D& d) {
                 // Put back without Enter, which is enough for the switch that follows to be
                 // accepted.
                 d.DurationEdit()->setText("250");
                 box(d, "charger");
             },
             {MainRequest(MAIN_TEST_CHARGER, {{8, 2, 10000}})}, {},
             [](D& d) { return d.Slider(D::CHARGER_FREQUENCY)->value() == 10000 && d.Edit(D::CHARGER_FREQUENCY)->text() == "10000"; }},
            {"Backlight cleared", [box](D& d) { box(d, "backlight"); }, {MainRequest(MAIN_TEST_BACKLIGHT_OFF)}, {},
             [](D& d) { return !d.Shown().backlight; }},
            {"OVP Reset pulsing", [radio](D& d) { radio(d, "ovpResetPulsing"); }, {MainRequest(MAIN_TEST_OVP_RESET_PULSING)}, {},
             [](D& d) { return d.Shown().ovpReset == ALARM_OUTPUT_PULSING; }},
            {"Strobe checked", [box](D& d) { box(d, "strobe"); }, {MainRequest(MAIN_TEST_STROBE_ON)}, {},
             [](D& d) { return d.Shown().strobe; }},
            {"Buzzer on", [radio](D& d) { radio(d, "buzzerOn"); }, {MainRequest(MAIN_TEST_BUZZER_ON)}, {},
             [](D& d) { return d.Shown().buzzer == ALARM_OUTPUT_ON; }},
            {"Buzzer off", [radio](D& d) { radio(d, "buzzerOff"); }, {MainRequest(MAIN_TEST_BUZZER_OFF)}, {},
             [](D& d) { return d.Shown().buzzer == ALARM_OUTPUT_OFF; }},
        };
        // A failing QVERIFY or QCOMPARE in this lambda only returns from the lambda. RunFromRibbon
        // then rejects the still-visible dialog, and the test function reports the failure.
        QVERIFY(RunFromRibbon<D>([&](D& d) {
            QCOMPARE(Device().GetTestState(), uint8_t{TEST_MODE_HARDWARE});
            // What the simulated board starts with.
            QVERIFY(WaitFor([&] { return d.Slider(D::BACKLIGHT_LEVEL)->value() == 80; }, 2000));
            QCOMPARE(d.Edit(D::SPEAKER_FREQUENCY)->text(), QString("2000"));
            for (const Row& row : rows) {
                const std::string what = row.what;
                // Counted before acting, so SentSince sees only what this row caused.
                const std::size_t before = TestRequests(BoardKind::Main, CMD_MAIN_TEST).size();
                m_asked.clear();
                row.act(d);
                // With nothing expected, the wait below passes at once. The pause instead gives a
                // stray request time to arrive, so the exact comparison can catch it.
                if (row.sent.empty())
                    QTest::qWait(400); // a tick or more: anything sent would be out by now
                // Waits until at least the expected number of requests has arrived. The exact
                // comparison after it then fails on extra, missing or differing bytes.
                QVERIFY2(WaitFor([&] { return SentSince(BoardKind::Main, CMD_MAIN_TEST, before).size() >= row.sent.size(); }, 3000),
                         what.c_str());
                QVERIFY2(SentSince(BoardKind::Main, CMD_MAIN_TEST, before) == row.sent, what.c_str());
                // No refusal text means no message at all. A refusal means exactly one message,
                // with that text.
                QVERIFY2(row.refusal.isEmpty() ? m_asked.isEmpty() : m_asked.size() == 1 && m_asked[0].text == row.refusal,
                         what.c_str());
                QVERIFY2(WaitFor([&] { return row.shown(d); }, 2000), what.c_str());
            }
            // The window comes to hold what the board reports.
            QVERIFY(WaitFor([&] { return d.Shown() == MainHardwareStateOf(Device().Read(&DeviceImage::mainDiagnostics)); }, 2000));
        }));
        // After the dialog closes, the board has taken exactly two mode changes: into hardware
        // test and back to 0.
        QCOMPARE(ModesReceived(BoardKind::Main), (std::vector<uint32_t>{TEST_MODE_HARDWARE, 0}));
    }

    // Each row must produce exactly one request. In the expected bytes, byte 1 holds the output
    // number and bytes 2–3 hold the value.
    void SensorCardControlsSendTheirRequests()
    {
        UseBoard(BoardKind::Sensor);
        using D = CDlgTestHardwareSensor;
        struct Row {
            const char* what;
            std::function<void(D&)> act;
            Bytes sent;
            std::function<bool(D&)> shown;
        };
        const Row rows[] = {
            {"slider 7 at 8192", [](D& d) { d.Slider(7)->setValue(8192); },
             SensorRequest(SENSOR_TEST_OUTPUT_VALUE, {{1, 1, 7}, {2, 2, 8192}}),
             [](D& d) { return d.ValueField(7)->text() == "8192" && d.Slider(7)->value() == 8192; }},
            {"switch 2 on", [](D& d) { d.Switch(2)->click(); }, SensorRequest(SENSOR_TEST_OUTPUT_ON, {{1, 1, 2}}),
             [](D& d) { return d.Switch(2)->isChecked(); }},
            {"switch 2 off", [](D& d) { d.Switch(2)->click(); }, SensorRequest(SENSOR_TEST_OUTPUT_OFF, {{1, 1, 2}}),
             [](D& d) { return !d.Switch(2)->isChecked(); }},
            {"slider 3 dragged: sent where it is let go",
             [](D& d) {
                 // Holds the slider down while it moves through three positions, pausing between
                 // them. The row still expects a single request, carrying 4096, the position where
                 // the slider is let go.
                 d.Slider(3)->setSliderDown(true);
                 for (int p : {100, 2000, 4096}) {
                     d.Slider(3)->setSliderPosition(p);
                     QTest::qWait(120); // ticks while the hand holds it
                 }
                 d.Slider(3)->setSliderDown(false);
             },
             SensorRequest(SENSOR_TEST_OUTPUT_VALUE, {{1, 1, 3}, {2, 2, 4096}}),
             [](D& d) { return d.ValueField(3)->text() == "4096" && d.Slider(3)->value() == 4096; }},
            {"slider 11 at its end", [](D& d) { d.Slider(11)->setValue(16384); },
             SensorRequest(SENSOR_TEST_OUTPUT_VALUE, {{1, 1, 11}, {2, 2, 16384}}),
             [](D& d) { return d.ValueField(11)->text() == "16384"; }},
            {"OVP Reset checked", [](D& d) { d.OvpReset()->click(); }, SensorRequest(SENSOR_TEST_OVP_RESET_ON),
             [](D& d) { return d.OvpReset()->isChecked(); }},
        };
        QVERIFY(RunFromRibbon<D>([&](D& d) {
            QCOMPARE(Device().GetTestState(), uint8_t{TEST_MODE_HARDWARE});
            QCOMPARE(d.Switch(7)->text(), QString("LEL Current Control 4:"));
            QCOMPARE(d.Switch(8)->text(), QString("4-20 Output Control 1:"));
            for (const Row& row : rows) {
                const std::string what = row.what;
                const std::size_t before = TestRequests(BoardKind::Sensor, CMD_SENSOR_TEST).size();
                row.act(d);
                // Waits for the first new request. The next check then demands that it is the only
                // one and matches exactly.
                QVERIFY2(WaitFor([&] { return !SentSince(BoardKind::Sensor, CMD_SENSOR_TEST, before).empty(); }, 3000), what.c_str());
                QVERIFY2(SentSince(BoardKind::Sensor, CMD_SENSOR_TEST, before) == std::vector<Bytes>{row.sent}, what.c_str());
                QVERIFY2(WaitFor([&] { return row.shown(d); }, 2000), what.c_str());
            }
            // The card's own report, not just what was asked for.
            QVERIFY(WaitFor([&] {
                // Read from the device's copy of the card's readings. These values reflect what
                // the card reports, not what the sliders hold.
                const SENSOR_READINGS r = Device().Read(&DeviceImage::sensorReadings);
                // Only bit 0 of the OVP reset word is checked.
                return r.m_dacValues[7] == 8192 && r.m_dacValues[11] == 16384 && (r.m_ovpReset & 1) == 1;
            }, 2000));
            // None of the sensor card's actions raised a message.
            QVERIFY(m_asked.isEmpty());
        }));
        QCOMPARE(ModesReceived(BoardKind::Sensor), (std::vector<uint32_t>{TEST_MODE_HARDWARE, 0}));
    }

    void SensorCardShowsChangesItDidNotMake()
    {
        // Another tester (a script, the card itself) changes an output: the window follows.
        UseBoard(BoardKind::Sensor);
        // Kept in a flag instead of checked with QVERIFY inside the drive, so the output is still
        // switched back off before the dialog closes, even when the window did not follow.
        bool followed = false;
        QVERIFY(RunFromRibbon<CDlgTestHardwareSensor>([&](CDlgTestHardwareSensor& d) {
            QVERIFY(!d.Switch(5)->isChecked());
            // Written through the device directly, not through the dialog, so the switch can
            // change only from what the dialog reads back.
            QVERIFY(Device().Write(CMD_SENSOR_TEST, SensorOutputSwitchRequest(5, true)));
            followed = WaitFor([&] { return d.Switch(5)->isChecked(); }, 2000);
            Device().Write(CMD_SENSOR_TEST, SensorOutputSwitchRequest(5, false));
            // The result is ignored; the wait only lets the window catch up before the dialog is
            // closed.
            WaitFor([&] { return !d.Switch(5)->isChecked(); }, 2000);
        }));
        QVERIFY(followed);
    }

    void ADroppedTestModeClosesTheDialogWithItsText_data()
    {
        // The board kind is carried as an int and cast back to BoardKind in the test.
        QTest::addColumn<int>("board");
        QTest::newRow("main board") << int(BoardKind::Main);
        QTest::newRow("sensor card") << int(BoardKind::Sensor);
    }

    void ADroppedTestModeClosesTheDialogWithItsText()
    {
        QFETCH(int, board);
        const auto kind = BoardKind(board);
        UseBoard(kind);
        bool closed = false;
        // Takes QDialog& so the same lambda converts to the drive for either dialog type.
        auto drop = [&](QDialog& d) {
            Board(kind).Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            closed = WaitFor([&] { return !d.isVisible(); }, 3000);
            // The dialog closes itself as rejected.
            QCOMPARE(d.result(), int(QDialog::Rejected));
        };
        if (kind == BoardKind::Main)
            QVERIFY(RunFromRibbon<CDlgTestHardwareMain>(drop));
        else
            QVERIFY(RunFromRibbon<CDlgTestHardwareSensor>(drop));
        QVERIFY2(closed, "the dialog noticed the board's test state");
        // Exactly one critical message, with the text below.
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
        QCOMPARE(m_asked[0].text, QString("Firmware exited test mode. Will exit dialog."));
        // Even after the board dropped the mode, the dialog's exit still sends mode 0.
        QCOMPARE(ModesReceived(kind), (std::vector<uint32_t>{TEST_MODE_HARDWARE, 0}));
    }

    void EveryWayOutLeavesTheTestMode_data()
    {
        QTest::addColumn<int>("board");
        QTest::addColumn<QString>("way");
        // Two boards times four ways gives eight rows, named like "main, Escape".
        for (BoardKind kind : {BoardKind::Main, BoardKind::Sensor})
            for (const char* way : {"Close", "Escape", "close box", "Enter on Close"})
                QTest::addRow("%s, %s", kind == BoardKind::Main ? "main" : "sensor", way) << int(kind) << QString(way);
    }

    void EveryWayOutLeavesTheTestMode()
    {
        QFETCH(int, board);
        QFETCH(QString, way);
        const auto kind = BoardKind(board);
        UseBoard(kind);
        bool closedByWay = false;
        auto leave = [&](QDialog& d) {
            // Lets the open dialog run a while before it is closed.
            QTest::qWait(250);
            // The box's Close button, used by the "Close" way and the "Enter on Close" way.
            auto* close = d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close);
            if (way == "Close")
                close->click();
            else if (way == "Escape")
                QTest::keyClick(&d, Qt::Key_Escape);
            else if (way == "close box")
                d.close();
            else {
                close->setFocus();
                QTest::keyClick(close, Qt::Key_Return);
            }
            // Checked at once, so each way must close the dialog before control returns here.
            closedByWay = !d.isVisible();
        };
        if (kind == BoardKind::Main)
            QVERIFY(RunFromRibbon<CDlgTestHardwareMain>(leave));
        else
            QVERIFY(RunFromRibbon<CDlgTestHardwareSensor>(leave));
        QVERIFY(closedByWay);
        QCOMPARE(ModesReceived(kind), (std::vector<uint32_t>{TEST_MODE_HARDWARE, 0}));
        // The device's own test state is back to 0 as well as the board's record.
        QCOMPARE(Device().GetTestState(), uint8_t{0});
        QVERIFY(m_asked.isEmpty());
    }

    // Return and keypad Enter in the charger edit, the duration edit and the volume slider must
    // all leave the main board's dialog open.
    void EnterInAnEditDoesNotCloseTheMainBoardsDialog()
    {
        UseBoard(BoardKind::Main);
        bool open = false;
        QVERIFY(RunFromRibbon<CDlgTestHardwareMain>([&](CDlgTestHardwareMain& d) {
            for (QWidget* w : std::initializer_list<QWidget*>{d.Edit(CDlgTestHardwareMain::CHARGER_FREQUENCY), d.DurationEdit(),
                                                              d.Slider(CDlgTestHardwareMain::SPEAKER_VOLUME)}) {
                w->setFocus();
                QTest::keyClick(w, Qt::Key_Return);
                // Keypad Enter is a separate key from Return, so both are sent.
                QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
            }
            QTest::qWait(250);
            open = d.isVisible();
        }));
        QVERIFY(open);
    }

    void cleanupTestCase()
    {
        // Closes the main frame before the application is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }
};

OLVANE_GUI_TEST_MAIN(PeripheralTestDialogsTest)
#include "PeripheralTestDialogsTest.moc"
