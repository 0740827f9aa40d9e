// The LEL current control dialog against the simulated sensor card: the ribbon opens it without a
// test mode, the edits start from the card's settings, each button sends its LEL_CURRENT_COMMAND
// with the values it should, a refused entry sends nothing, "Default PID" shows the defaults even
// when the card answers late, and the four lists show the card's samples with their times while
// "Pause" freezes them and the samples are still asked for.
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <cstring>

#include "hwtest/LelCurrent.h"
#include "hwtest/gui/DlgTestLelCurrentControl.h"
#include "sim/FaultPlan.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/ListCtrlEx.h"

namespace {

// The edits in the order of LelPidSettings' fields.
const char* const kEdits[] = {"interval",          "proportionalGain", "integralGain",   "derivativeGain",
                              "proportionalLimit", "integralLimit",    "derivativeLimit"};

// Builds the seven edit texts from the settings in the order of kEdits, each as a plain decimal,
// so that {250, -7, ...} becomes "250", "-7", .... Results compare directly with EditTexts because
// both lists follow that order.
QStringList Texts(const LelPidSettings& s)
{
    QStringList out;
    for (int32_t v : {s.interval, s.proportionalGain, s.integralGain, s.derivativeGain, s.proportionalLimit,
                      s.integralLimit, s.derivativeLimit})
        out.append(QString::number(v));
    return out;
}

// Reads the edits by object name in kEdits order, so entry i is the text of the field that Texts
// puts at position i.
QStringList EditTexts(QWidget& d)
{
    QStringList out;
    for (const char* name : kEdits)
        out.append(d.findChild<QLineEdit*>(name)->text());
    return out;
}

// Writes the texts with setText rather than key events: entry i of Texts goes into the edit named
// kEdits[i], and no button is pressed.
void Type(QWidget& d, const LelPidSettings& s)
{
    const QStringList texts = Texts(s);
    for (int i = 0; i < texts.size(); ++i)
        d.findChild<QLineEdit*>(kEdits[i])->setText(texts[i]);
}

QPushButton* Button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(name); }

// One list's rows as "time|pwm|current".
QStringList Rows(const CListCtrlEx& list)
{
    // Comparing two of these lists detects a change in any row's time, PWM or current.
    QStringList out;
    for (int r = 0; r < list.rowCount(); ++r)
        out.append(list.Text(r, 0) + "|" + list.Text(r, 1) + "|" + list.Text(r, 2));
    return out;
}

} // namespace

// One application and one simulated sensor card serve every test: initTestCase connects once, and
// init returns the card to its defaults and clears its trace before each test.
class LelCurrentDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Prompts raised by dialogs built with Ask() are recorded here instead of shown, so tests can
    // check the text and icon, or check that there were none.
    QList<Asked> m_asked;
    // The card's settings as first read after connecting: init restores them before each test, and
    // the "Default PID" steps expect them back.
    LelPidSettings m_factory;

    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Sensor); }
    CDevice& Device() { return m_app->Poller()->Device(); }

    CommandPrompt Ask()
    {
        return RecordAsked(m_asked);
    }

    // Decodes every CMD_SET_LEL_CURRENT payload the card received, in order. A payload of the
    // wrong size still adds a zeroed command, so the vector's size always equals the number of
    // requests.
    std::vector<LEL_CURRENT_COMMAND> Sent()
    {
        std::vector<LEL_CURRENT_COMMAND> out;
        for (const auto& p : ReceivedPayloads(Board(), CMD_SET_LEL_CURRENT)) {
            LEL_CURRENT_COMMAND r{};
            if (p.size() == sizeof r)
                std::memcpy(&r, p.data(), sizeof r);
            out.push_back(r);
        }
        return out;
    }

    // Reads the sensor hardware settings the device image holds, so the value follows the card
    // only after a read has come back.
    LelPidSettings BoardSettings() { return LelPidSettingsOf(Device().Read(&DeviceImage::sensorHardwareSettings)); }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        QVERIFY(SelectBoard(*m_app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        // A nonzero interval is taken as the sign that the settings have been read; recording them
        // earlier would store zeros as the defaults.
        QVERIFY(WaitFor([&] { return BoardSettings().interval != 0; }));
        m_factory = BoardSettings();
    }

    void init()
    {
        m_asked.clear();
        // Drops faults a previous test added, such as the late answers, so restoring the defaults
        // below is not slowed.
        Board().ClearFaults();
        // Every test starts from the card's defaults.
        Device().Write(CMD_SET_LEL_CURRENT, LelCurrentRequest(LEL_CURRENT_DEFAULTS, {}));
        // Waits both for the write's acknowledge and for the read-back to equal the defaults, so
        // the next test starts from known edits.
        QVERIFY(WaitFor([&] { return !Device().IsPending(CMD_SET_LEL_CURRENT) && BoardSettings() == m_factory; }));
        // Cleared after the restore, so Sent() and CountReceived see only the test's own requests
        // and not init's defaults request.
        Board().ClearTrace();
    }

    void RibbonOpensItWithoutATestModeOnTheCardsSettings()
    {
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_BUTTON_LEL_CURRENT);
        QVERIFY(action);
        QCOMPARE(action->text(), QString("LEL Current..."));
        m_app->MainFrame()->UpdateCommands();
        // The action is enabled only once the commands have been updated for the connected card,
        // which can take some polling.
        QVERIFY(WaitFor([&] { return action->isEnabled(); }));
        QStringList shown;
        QString title;
        bool closedByEnter = false;
        // The callback runs while the dialog opened by trigger() is up. If Return in the edit does
        // not close it, reject() closes it so that trigger() can return.
        QPointer<QTimer> looking = WhenOpen<CDlgTestLelCurrentControl>([&](CDlgTestLelCurrentControl& d) {
            title = d.windowTitle();
            shown = EditTexts(d);
            QTest::keyClick(d.findChild<QLineEdit*>("integralGain"), Qt::Key_Return);
            closedByEnter = !d.isVisible();
            if (!closedByEnter)
                d.reject();
        });
        action->trigger();
        // Removes the watcher so it cannot catch a dialog that a later test opens; if the timer is
        // already gone, the QPointer is null and nothing is deleted.
        delete looking.data();
        QCOMPARE(title, QString("Test Sensor PCB LEL Current Control"));
        QCOMPARE(shown, Texts(m_factory));
        QVERIFY(closedByEnter);
        // Opening and closing by Enter must send neither a test-mode command nor a LEL current
        // request.
        QCOMPARE(CountReceived(Board(), CMD_SET_TEST_MODE), 0);
        QVERIFY(Sent().empty());
    }

    void ButtonsSendTheirCodeAndValues()
    {
        CDlgTestLelCurrentControl d(Device(), Ask(), m_app->MainFrame());
        // A negative gain, INT32_MAX and zero check that each field passes through unchanged
        // across the full int32 range.
        const LelPidSettings tuned{250, -7, 80000, 3, 5000, 2147483647, 0};
        const LelPidSettings other{40, 1, 2, 3, 4, 5, 6};
        const LelPidSettings zero{};
        struct Step {
            const char* button;
            std::optional<LelPidSettings> typed;
            LelCurrentCode code;
            LelPidSettings sent;
            LelPidSettings onBoard;
            LelPidSettings shown;
        };
        // The steps run in order, and each one depends on the card's state after the previous
        // step. "resetPid" expects `tuned`, left by "setPid", and discards the typed `other`.
        const Step steps[] = {
            {"setPid", tuned, LEL_CURRENT_USE, tuned, tuned, tuned},
            // Reset: the card's settings back into the edits and into use.
            {"resetPid", other, LEL_CURRENT_USE, tuned, tuned, tuned},
            {"savePid", other, LEL_CURRENT_SAVE, other, other, other},
            // Defaults: no values with the request; the edits take the card's defaults.
            {"defaultPid", tuned, LEL_CURRENT_DEFAULTS, zero, m_factory, m_factory},
        };
        // Counts the requests before each click, so each step waits for exactly one new one.
        std::size_t sentBefore = 0;
        for (const Step& s : steps) {
            const QByteArray what(s.button);
            if (s.typed)
                Type(d, *s.typed);
            // Lets the previous step's write finish, so the click is not made while that write is
            // still pending.
            QVERIFY2(WaitFor([&] { return !Device().AnyWritePending(); }), what);
            Button(d, s.button)->click();
            // The defaults step updates the edits only after the card answers, hence the wait for
            // DefaultsPending to clear as well.
            QVERIFY2(WaitFor([&] { return Sent().size() == sentBefore + 1 && !d.DefaultsPending(); }), what);
            sentBefore = Sent().size();
            QCOMPARE(LelCurrentRequestCode(Sent().back()), s.code);
            QCOMPARE(LelCurrentRequestSettings(Sent().back()), s.sent);
            QVERIFY2(WaitFor([&] { return BoardSettings() == s.onBoard; }), what);
            QCOMPARE(EditTexts(d), Texts(s.shown));
            QCOMPARE(d.Settings(), s.shown);
        }
        QVERIFY(m_asked.isEmpty());
    }

    void RefusedEntriesSendNothing()
    {
        CDlgTestLelCurrentControl d(Device(), Ask(), m_app->MainFrame());
        // Each bad text sits just outside its field's range: 2147483648 is INT32_MAX + 1, -1 is
        // below a limit's minimum of 0, and 0 and 65536 bracket the interval's range of 1..65535.
        const struct {
            const char* edit;
            const char* text;
            const char* message;
        } rows[] = {
            {"proportionalGain", "abc", "Enter an integer."},
            {"derivativeGain", "2147483648", "Enter an integer."},
            {"integralLimit", "-1", "Enter a number between 0 and 2147483647."},
            {"interval", "0", "Enter a number between 1 and 65535."},
            {"interval", "65536", "Enter a number between 1 and 65535."},
        };
        for (const char* button : {"setPid", "savePid"}) {
            for (const auto& row : rows) {
                const QByteArray what = QByteArray(button) + " " + row.edit + " " + row.text;
                // The edits are refilled before each row, so only the bad text differs from a
                // valid entry.
                Type(d, m_factory);
                d.findChild<QLineEdit*>("proportionalGain")->setText("99"); // read before the bad one
                d.findChild<QLineEdit*>(row.edit)->setText(row.text);
                // Cleared so that each click must raise exactly one message.
                m_asked.clear();
                Button(d, button)->click();
                QCOMPARE(m_asked.size(), 1);
                QCOMPARE(m_asked[0].text, QString(row.message));
                QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
                // The 99 typed above must not reach Settings(): either every field is taken or
                // none is. For the "proportionalGain" row, "abc" replaces the 99.
                QVERIFY2(d.Settings() == m_factory, what); // all or none
            }
        }
        // Gives any request from the ten refused clicks time to reach the card before checking
        // that none did.
        QTest::qWait(300);
        QVERIFY(Sent().empty());
    }

    void DefaultsShowTheCardsAnswerWhenItComesLate()
    {
        // Every answer of the card comes 70 ms late, so the acknowledge and the settings read after
        // it take longer than a fixed wait of 200 ms would give them: the edits wait for the
        // card's settings instead of showing what was there before.
        CDlgTestLelCurrentControl d(Device(), Ask(), m_app->MainFrame());
        // The card is first moved away from its defaults, so the edits can only show the defaults
        // if they take the card's answer.
        const LelPidSettings tuned{250, -7, 80000, 3, 5000, 2147483647, 0};
        Type(d, tuned);
        Button(d, "setPid")->click();
        QVERIFY(WaitFor([&] { return BoardSettings() == tuned; }));
        std::string error;
        Board().AddFault(*ParseFaultSpec("late:70", BoardKind::Sensor, error));
        Button(d, "defaultPid")->click();
        // While the defaults are pending, "Set PID" stays disabled.
        QVERIFY(!Button(d, "setPid")->isEnabled());
        QVERIFY(WaitFor([&] { return !d.DefaultsPending(); }, 5000));
        QCOMPARE(EditTexts(d), Texts(m_factory));
        QVERIFY(Button(d, "setPid")->isEnabled());
    }

    void ListsShowTheSamplesAndPauseFreezesThem()
    {
        CDlgTestLelCurrentControl d(Device(), Ask(), m_app->MainFrame());
        // With an interval of 250, the time column reads 0, -250, -500, ... down the rows.
        Type(d, {250, 1200, 80, 5, 4000, 8000, 1000});
        Button(d, "setPid")->click();
        QVERIFY(WaitFor([&] { return BoardSettings().interval == 250; }));
        // The simulated card's samples: sensor s drives a PWM of 400 + 50 s .. + 39 for a current
        // of 15.00 + s .. + 0.59.
        const QRegularExpression current(R"(^\d+\.\d\d$)");
        // For each sensor s, requires kLelSamples rows of three columns, a time of -250 × row, a
        // PWM in [400 + 50s, 440 + 50s) and a two-decimal current in [15 + s, 15.6 + s). For
        // example, s = 2 gives a PWM of 500..539 and a current of 17.00..17.59.
        auto rowsRight = [&] {
            for (int s = 0; s < kLelSensors; ++s) {
                const CListCtrlEx& list = *d.SensorList(s);
                if (list.rowCount() != kLelSamples || list.columnCount() != 3)
                    return false;
                for (int j = 0; j < kLelSamples; ++j) {
                    const int pwm = list.Text(j, 1).toInt();
                    const double amps = list.Text(j, 2).toDouble();
                    if (list.Text(j, 0) != QString::number(-250 * j) || pwm < 400 + 50 * s || pwm >= 440 + 50 * s ||
                        !current.match(list.Text(j, 2)).hasMatch() || amps < 15.0 + s || amps >= 15.6 + s)
                        return false;
                }
            }
            return true;
        };
        QVERIFY(WaitFor(rowsRight, 3000));
        QCOMPARE(d.SensorList(0)->horizontalHeaderItem(2)->text(), QString("Current"));
        // Row 9 gives -250 × 9 = -2250.
        QCOMPARE(d.SensorList(3)->Text(9, 0), QString("-2250"));

        // Updating: the rows move with the card's samples.
        const QStringList first = Rows(*d.SensorList(2));
        QVERIFY(WaitFor([&] { return Rows(*d.SensorList(2)) != first; }, 3000));

        Button(d, "pause")->click();
        QCOMPARE(Button(d, "pause")->text(), QString("Update"));
        QVERIFY(!d.Updating());
        const QStringList paused = Rows(*d.SensorList(2));
        // While paused, the rows must stay the same even though at least five more status reads
        // reach the card during the second.
        const int asked = CountReceived(Board(), CMD_READ_LEL_CURRENT_STATUS);
        QTest::qWait(1000);
        QCOMPARE(Rows(*d.SensorList(2)), paused);
        QVERIFY(CountReceived(Board(), CMD_READ_LEL_CURRENT_STATUS) >= asked + 5);

        Button(d, "pause")->click();
        QCOMPARE(Button(d, "pause")->text(), QString("Pause"));
        // A second click resumes updating, so the rows change again.
        QVERIFY(WaitFor([&] { return Rows(*d.SensorList(2)) != paused; }, 3000));
    }

    // The application is destroyed here, at the end of the test case.
    void cleanupTestCase() { m_app.reset(); }
};

OLVANE_GUI_TEST_MAIN(LelCurrentDialogTest)
#include "LelCurrentDialogTest.moc"
