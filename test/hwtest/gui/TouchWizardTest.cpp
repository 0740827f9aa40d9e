// The touch-screen wizard from the ribbon's "Touch Screen..." on the simulated main board, whose
// touch presses are scripted: the targets it has the board draw, the points it takes, the fit
// written into bytes 48 to 63 of the board's own hardware settings and nowhere else, points that
// give no line or were never pressed keeping their page, a board that drops the test mode
// closing it, the board's record unread refusing the write, and test mode 7 left and the LCD's
// normal screen back on every way out.
#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "hwtest/gui/WizardCalibrateTouchscreen.h"
#include "sim/FaultPlan.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"

namespace {

using W = CWizardCalibrateTouchscreen;

// The first 28 bytes of a code-17 request: the box and the screen.
std::vector<uint8_t> ScreenRequest(uint16_t left, uint16_t top, uint16_t width, uint16_t height, uint8_t screen)
{
    // Zero-filled so that the bytes this function leaves alone (1 to 15, 24 and 25) compare as
    // zero against what the board got; ScreenRequests cuts each received request to the same 28
    // bytes.
    std::vector<uint8_t> r(28, 0);
    r[0] = 17;
    // memcpy copies each uint16_t in the host's byte order, so left fills bytes 16 and 17, top 18
    // and 19, width 20 and 21, and height 22 and 23. The simulated board runs on the same machine,
    // so the comparison needs no byte swap.
    std::memcpy(&r[16], &left, 2);
    std::memcpy(&r[18], &top, 2);
    std::memcpy(&r[20], &width, 2);
    std::memcpy(&r[22], &height, 2);
    // Byte 26 is 0xFF only when screen is 3, as for both targets below; the normal-screen request
    // (screen 1) leaves it at 0.
    r[26] = screen == 3 ? 0xFF : 0;
    r[27] = screen;
    return r;
}
// The expected order is a 10x10 box at (10, 10), then one at (780, 460), both on screen 3, and
// last a 20x20 box at (10, 10) on screen 1.
const std::vector<uint8_t> kFirstTarget = ScreenRequest(10, 10, 10, 10, 3);
const std::vector<uint8_t> kSecondTarget = ScreenRequest(780, 460, 10, 10, 3);
const std::vector<uint8_t> kNormalScreen = ScreenRequest(10, 10, 20, 20, 1);

// The four f32 of (200, 180) / (3900, 3800), each step in single precision: X slope 770 / 3700,
// X offset 15 - 200 x X slope, Y slope 450 / 3620, Y offset 15 - 180 x Y slope.
const std::vector<uint8_t> kExampleFit = {0x4b, 0x1a, 0x55, 0x3e, 0x16, 0xf9, 0xd4, 0xc1,
                                          0xec, 0x95, 0xfe, 0x3d, 0xa8, 0x05, 0xec, 0xc0};

} // namespace

// initTestCase starts one program for all the tests. Before each test, init clears the faults and
// the touch, waits until the device is out of test mode with no hardware-settings read pending,
// and then clears the trace. That way ModesReceived, ScreenRequests and ReceivedPayloads see only
// what the current test sent.
class TouchWizardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Filled by the recorder that initTestCase installs as the main frame's prompt, and cleared by
    // init; tests check its count, text and icon.
    QList<Asked> m_asked;

    // Dereferences the main board without a check; the tests rely on the simulator always having
    // one.
    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }
    CDevice& Device() { return m_app->Poller()->Device(); }

    // The :: qualifier calls the free helper from the support header, not this member, which would
    // otherwise recurse.
    std::vector<uint32_t> ModesReceived() { return ::ModesReceived(Board()); }

    // The code-17 requests the board received, their box and screen.
    std::vector<std::vector<uint8_t>> ScreenRequests()
    {
        std::vector<std::vector<uint8_t>> out;
        // Requests shorter than 28 bytes, or whose first byte is not 17, are skipped. The rest are
        // cut to 28 bytes so that trailing payload does not affect the comparison with
        // ScreenRequest.
        for (const auto& p : ReceivedPayloads(Board(), CMD_MAIN_TEST))
            if (p.size() >= 28 && p[0] == 17)
                out.emplace_back(p.begin(), p.begin() + 28);
        return out;
    }

    // Reads the record the simulated board stores, not the device's image of it, so it shows what
    // a write really changed on the board.
    std::vector<uint8_t> BoardHardwareSettings()
    {
        std::vector<uint8_t> bytes;
        Board().Edit([&](CBoardModel& m) {
            const auto r = m.StoredRecord(CMD_READ_MAIN_HARDWARE_SETTINGS);
            bytes.assign(r.begin(), r.end());
        });
        return bytes;
    }

    // Runs the ribbon's "Touch Screen..."; `drive` acts on the wizard once it is open and closes it.
    bool Run(std::function<void(W&)> drive)
    {
        // Set only inside the callback, so false means the wizard never appeared.
        bool opened = false;
        QPointer<QTimer> looking = WhenOpen<W>([&](W& w) {
            opened = true;
            drive(w);
            // A failing QVERIFY inside drive returns from the lambda and leaves the wizard open.
            // Rejecting it lets the blocking trigger() below return, so the test fails instead of
            // hanging.
            if (w.isVisible()) { // a failed check above: close so the command returns
                QTest::qWait(50);
                w.reject();
            }
        });
        QAction* action = m_app->MainFrame()->Commands()->Action(ID_BUTTON_CALIBRATE_TOUCH_SCREEN);
        // The action can stay disabled until the main frame re-evaluates it. UpdateCommands is
        // called on every poll, and Run returns false without triggering if the action is missing
        // or never becomes enabled.
        m_app->MainFrame()->UpdateCommands();
        if (!action || !WaitFor([&] {
                m_app->MainFrame()->UpdateCommands();
                return action->isEnabled();
            }))
            return false;
        // Blocks in the wizard's modal loop. The WhenOpen callback runs inside that loop, so by
        // the next line drive has finished.
        action->trigger();
        // Deletes the looking timer if it is still alive; a QPointer whose timer is already gone
        // yields null, and deleting null does nothing.
        delete looking.data();
        return opened;
    }

    // Presses the screen at ADC (x, y) until the page shows the reading, then releases it until
    // the reading is gone.
    bool PressAndRelease(W& w, uint16_t x, uint16_t y)
    {
        const int page = w.currentId();
        // Only the two point pages have the adcX and adcY fields, so any other page returns false
        // without touching the board.
        if (page != W::FirstPointPage && page != W::SecondPointPage)
            return false;
        // The press is held until the page shows both exact values, and only then released. The
        // result is true only if both the reading and its clearing are seen, each within 3 s.
        Board().Edit([&](CBoardModel& m) { m.SetTouch(CBoardModel::TouchPress{x, y}); });
        const bool seen = WaitFor([&] {
            return w.Field(page, "adcX")->text() == QString::number(x) && w.Field(page, "adcY")->text() == QString::number(y);
        }, 3000);
        Board().Edit([](CBoardModel& m) { m.SetTouch(std::nullopt); });
        // Waiting for adcX to empty makes sure the release was seen, so the next press starts from
        // no touch.
        return seen && WaitFor([&] { return w.Field(page, "adcX")->text().isEmpty(); }, 3000);
    }

    // Clicking the real button runs the wizard's page validation, which the refusal tests depend
    // on.
    static void Click(W& w, QWizard::WizardButton which) { w.button(which)->click(); }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = StartOnSimulatedController(*m_folders);
        QVERIFY(m_app);
        // Message boxes go to the recorder instead of opening modally, where they would stall the
        // test.
        m_app->MainFrame()->SetPrompt(RecordAsked(m_asked));
    }

    void init()
    {
        m_asked.clear();
        Board().ClearFaults();
        Board().Edit([](CBoardModel& m) { m.SetTouch(std::nullopt); });
        // The previous test's exit from test mode, or its read, may still be in flight; the trace
        // is cleared only after both settle.
        QVERIFY(WaitFor([&] { return Device().GetTestState() == 0 && !Device().IsPending(CMD_READ_MAIN_HARDWARE_SETTINGS); }));
        Board().ClearTrace();
    }

    void TheFitGoesIntoBytes48To63AndTheLcdBackToItsNormalScreen()
    {
        // Every byte of the board's record distinct and not zero, the old calibration known.
        Board().Edit([](CBoardModel& m) {
            auto r = m.StoredRecord(CMD_READ_MAIN_HARDWARE_SETTINGS);
            for (std::size_t i = 0; i < r.size(); ++i)
                r[i] = static_cast<uint8_t>(0x40 + i);
            const float old[] = {0.25f, -12.5f, 0.125f, -3.75f};
            std::memcpy(&r[48], old, sizeof old);
        });
        // The image's flags only turn nonzero once this read has landed, because every stored byte
        // is now nonzero.
        Device().RequestRead(CMD_READ_MAIN_HARDWARE_SETTINGS);
        QVERIFY(WaitFor([&] { return Device().Read(&DeviceImage::mainHardwareSettings).m_hardwareSettingsFlags != 0; }));
        const std::vector<uint8_t> before = BoardHardwareSettings();
        // Clearing the trace here keeps the setup read out of the counts below.
        Board().ClearTrace();

        QStringList titles, pointsShown, oldShown, newShown;
        bool inModeWhileOpen = false;
        QVERIFY(Run([&](W& w) {
            inModeWhileOpen = Device().GetTestState() == TEST_MODE_LCD;
            titles << w.windowTitle();
            QVERIFY(PressAndRelease(w, 200, 180));
            // Released: the readings go, the point stays.
            pointsShown << w.Field(W::FirstPointPage, "pointX")->text() << w.Field(W::FirstPointPage, "pointY")->text()
                        << w.Field(W::FirstPointPage, "touchX")->text();
            Click(w, QWizard::NextButton);
            titles << w.windowTitle();
            QVERIFY(PressAndRelease(w, 3900, 3800));
            Click(w, QWizard::NextButton);
            titles << w.windowTitle();
            for (const char* name : {"oldSlopeX", "oldOffsetX", "oldSlopeY", "oldOffsetY"})
                oldShown << w.Field(W::FinishPage, name)->text();
            for (const char* name : {"newSlopeX", "newOffsetX", "newSlopeY", "newOffsetY"})
                newShown << w.Field(W::FinishPage, name)->text();
            // A field that is no number keeps the page; an edited number is not what is written.
            w.Field(W::FinishPage, "newSlopeX")->setText("abc");
            Click(w, QWizard::FinishButton);
            // The 300 ms gives a write time to reach the board if one had been sent, before the
            // check that none was.
            QTest::qWait(300);
            QVERIFY(w.isVisible());
            QVERIFY(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).empty());
            w.Field(W::FinishPage, "newSlopeX")->setText("1.5");
            Click(w, QWizard::FinishButton);
            QVERIFY(WaitFor([&] { return !w.isVisible(); }, 5000));
            QCOMPARE(w.result(), int(QDialog::Accepted));
        }));
        QVERIFY(inModeWhileOpen);
        QCOMPARE(titles, (QStringList{"Calibrate Touch Screen - First Point", "Calibrate Touch Screen - Second Point",
                                      "Calibrate Touch Screen - Finish"}));
        QCOMPARE(pointsShown, (QStringList{"200", "180", ""}));
        QCOMPARE(oldShown, (QStringList{"0.25", "-12.5", "0.125", "-3.75"}));
        // The expected values follow the formulas: 770 / 3700 = 0.208108, 15 - 200 x 0.208108 =
        // -26.6216, 450 / 3620 = 0.124309 and 15 - 180 x 0.124309 = -7.37569, shown to six
        // significant digits.
        QCOMPARE(newShown, (QStringList{"0.208108", "-26.6216", "0.124309", "-7.37569"}));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QString("Enter a number."));

        const std::vector<uint8_t> after = BoardHardwareSettings();
        QCOMPARE(after.size(), before.size());
        // The sizes match and every byte outside 48 to 63 is unchanged, so the write sent back the
        // whole record with only the fit replaced.
        for (std::size_t i = 0; i < after.size(); ++i)
            if (i < 48 || i >= 64)
                QVERIFY2(after[i] == before[i], qPrintable(QString("byte %1 changed").arg(i)));
        QCOMPARE(std::vector<uint8_t>(after.begin() + 48, after.begin() + 64), kExampleFit);
        // Reading the expected bytes back as floats and checking them within a relative 1e-6 ties
        // kExampleFit to the figures shown on the finish page.
        float fit[4];
        std::memcpy(fit, kExampleFit.data(), sizeof fit);
        const float figures[] = {0.2081081f, -26.62162f, 0.1243094f, -7.37569f};
        for (int i = 0; i < 4; ++i)
            QVERIFY(std::abs(fit[i] - figures[i]) <= 1e-6f * std::abs(figures[i]));
        // Exactly one write: the attempt refused with "abc" sent nothing.
        QCOMPARE(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).size(), std::size_t{1});
        // Each target, then the normal screen once the write is in.
        QCOMPARE(ScreenRequests(), (std::vector<std::vector<uint8_t>>{kFirstTarget, kSecondTarget, kNormalScreen}));
        // The mode is left after the wizard closes, so the test waits for it instead of reading
        // the state at once.
        QVERIFY(WaitFor([&] { return Device().GetTestState() == 0; }));
        QCOMPARE(ModesReceived(), (std::vector<uint32_t>{TEST_MODE_LCD, 0}));
    }

    void PointsWithoutALineKeepTheSecondPage_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        // Each row repeats one ADC coordinate of the first point, so that coordinate's difference
        // is 0 and gives no slope.
        QTest::newRow("same ADC X") << 200 << 3800;
        QTest::newRow("same ADC Y") << 3900 << 180;
    }

    void PointsWithoutALineKeepTheSecondPage()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        int pageAfterRefusal = -1;
        QString newSlopeX;
        QVERIFY(Run([&](W& w) {
            QVERIFY(PressAndRelease(w, 200, 180));
            Click(w, QWizard::NextButton);
            QVERIFY(PressAndRelease(w, uint16_t(x), uint16_t(y)));
            Click(w, QWizard::NextButton);
            pageAfterRefusal = w.currentId();
            QCOMPARE(pageAfterRefusal, int(W::SecondPointPage));
            // Pressed again, the second point gives a line.
            QVERIFY(PressAndRelease(w, 3900, 3800));
            Click(w, QWizard::NextButton);
            newSlopeX = w.Field(W::FinishPage, "newSlopeX")->text();
            // Cancel instead of Finish, so this test expects no write.
            Click(w, QWizard::CancelButton);
        }));
        QCOMPARE(pageAfterRefusal, int(W::SecondPointPage));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, QString(kPointsAlignedText));
        QCOMPARE(newSlopeX, QString("0.208108"));
        QVERIFY(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).empty());
    }

    void APointNotPressedKeepsItsPage_data()
    {
        // How the page is left, the press before (none, or ADC X / Y, 0 reading "not set").
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<QString>("text");
        const QString first = kPressFirstBoxText, second = kPressSecondBoxText;
        // An x of -1 means no press. A 0 in either coordinate is pressed, but it reads as not set.
        QTest::newRow("Next, first, never pressed") << int(W::FirstPointPage) << true << -1 << -1 << first;
        QTest::newRow("Next, first, ADC X 0") << int(W::FirstPointPage) << true << 0 << 180 << first;
        QTest::newRow("Next, first, ADC Y 0") << int(W::FirstPointPage) << true << 200 << 0 << first;
        QTest::newRow("Next, second, never pressed") << int(W::SecondPointPage) << true << -1 << -1 << second;
        QTest::newRow("Back, second, never pressed") << int(W::SecondPointPage) << false << -1 << -1 << second;
        QTest::newRow("Back, second, ADC X 0") << int(W::SecondPointPage) << false << 0 << 3800 << second;
    }

    void APointNotPressedKeepsItsPage()
    {
        QFETCH(int, page);
        QFETCH(bool, forward);
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(QString, text);
        int pageAfter = -1;
        QVERIFY(Run([&](W& w) {
            // Reaching the second page needs a valid first point.
            if (page == W::SecondPointPage) {
                QVERIFY(PressAndRelease(w, 200, 180));
                Click(w, QWizard::NextButton);
            }
            if (x >= 0)
                QVERIFY(PressAndRelease(w, uint16_t(x), uint16_t(y)));
            // On the second page, Back is refused just like Next when no valid point was taken.
            Click(w, forward ? QWizard::NextButton : QWizard::BackButton);
            pageAfter = w.currentId();
            Click(w, QWizard::CancelButton);
        }));
        QCOMPARE(pageAfter, page);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].text, text);
        // The missing-point prompt has no icon; the board errors in the other tests are Critical.
        QCOMPARE(m_asked[0].icon, QMessageBox::NoIcon);
    }

    void EveryWayOutLeavesTheModeWithTheNormalScreen_data()
    {
        // The way out, the page it is taken on, the normal screens sent (one per point page shown).
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("normalScreens");
        QTest::newRow("Cancel, first page") << QString("Cancel") << int(W::FirstPointPage) << 1;
        QTest::newRow("Cancel, finish page") << QString("Cancel") << int(W::FinishPage) << 2;
        QTest::newRow("Escape, second page") << QString("Escape") << int(W::SecondPointPage) << 2;
        QTest::newRow("close box, first page") << QString("close box") << int(W::FirstPointPage) << 1;
        QTest::newRow("Finish") << QString("Finish") << int(W::FinishPage) << 1;
    }

    void EveryWayOutLeavesTheModeWithTheNormalScreen()
    {
        QFETCH(QString, way);
        QFETCH(int, page);
        QFETCH(int, normalScreens);
        QVERIFY(Run([&](W& w) {
            // Relies on FinishPage's id being above SecondPointPage's, so both pages take the
            // first point here.
            if (page >= W::SecondPointPage) {
                QVERIFY(PressAndRelease(w, 200, 180));
                Click(w, QWizard::NextButton);
            }
            if (page == W::FinishPage) {
                QVERIFY(PressAndRelease(w, 3900, 3800));
                Click(w, QWizard::NextButton);
            }
            QCOMPARE(w.currentId(), page);
            if (way == "Cancel")
                Click(w, QWizard::CancelButton);
            else if (way == "Escape")
                QTest::keyClick(&w, Qt::Key_Escape);
            else if (way == "close box")
                w.close();
            else
                Click(w, QWizard::FinishButton);
            // Closing can finish after the click returns, so the test waits up to 5 s.
            QVERIFY(WaitFor([&] { return !w.isVisible(); }, 5000));
        }));
        QVERIFY(m_asked.isEmpty());
        // The leave-mode command arrives after the wizard closes, so the test waits for both
        // modes.
        QVERIFY(WaitFor([&] { return ModesReceived().size() == 2; }));
        QCOMPARE(ModesReceived(), (std::vector<uint32_t>{TEST_MODE_LCD, 0}));
        const auto screens = ScreenRequests();
        QVERIFY(screens.size() >= std::size_t(normalScreens));
        // The exact count of normal-screen requests per row, with the last request being the
        // normal screen, so the LCD ends on it.
        QCOMPARE(std::count(screens.begin(), screens.end(), kNormalScreen), std::ptrdiff_t(normalScreens));
        QCOMPARE(screens.back(), kNormalScreen);
        // The bool becomes 1 only for Finish; every other way out expects no write.
        QCOMPARE(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).size(), std::size_t(way == "Finish"));
    }

    void ABoardThatDropsOutClosesTheWizardWithItsText_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("first page") << int(W::FirstPointPage);
        QTest::newRow("finish page") << int(W::FinishPage);
    }

    void ABoardThatDropsOutClosesTheWizardWithItsText()
    {
        QFETCH(int, page);
        qint64 closedAfter = -1;
        int result = -1;
        QVERIFY(Run([&](W& w) {
            if (page == W::FinishPage) {
                QVERIFY(PressAndRelease(w, 200, 180));
                Click(w, QWizard::NextButton);
                QVERIFY(PressAndRelease(w, 3900, 3800));
                Click(w, QWizard::NextButton);
            }
            QElapsedTimer since;
            // Started just before the drop, so closedAfter measures only the wizard's reaction.
            since.start();
            Board().Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            // closedAfter stays -1 if the wizard is still open after 3 s, which makes the bound
            // check below fail.
            if (WaitFor([&] { return !w.isVisible(); }, 3000))
                closedAfter = since.elapsed();
            result = w.result();
        }));
        // The board's status comes every 100 ms; the next 250 ms tick sees it.
        QVERIFY2(closedAfter >= 0 && closedAfter < 600, qPrintable(QString::number(closedAfter)));
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
        QCOMPARE(m_asked[0].text, QString("Firmware exited test mode. Will exit dialog."));
        // The leave command may follow the close, so the test waits for it before comparing.
        QVERIFY(WaitFor([&] { return ModesReceived().size() == 2; }));
        QCOMPARE(ModesReceived(), (std::vector<uint32_t>{TEST_MODE_LCD, 0}));
        QVERIFY(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).empty());
    }

    void FinishWithoutTheBoardsRecordWritesNothing()
    {
        bool openAfterRefusal = false;
        QVERIFY(Run([&](W& w) {
            QVERIFY(PressAndRelease(w, 200, 180));
            Click(w, QWizard::NextButton);
            QVERIFY(PressAndRelease(w, 3900, 3800));
            Click(w, QWizard::NextButton);
            // The board refuses its hardware settings from now on and a read of them is under
            // way: what the image holds is not known to be the board's.
            std::string error;
            // A failed parse makes the dereference invalid; error is not checked.
            Board().AddFault(*ParseFaultSpec("error:1@cmd=30", BoardKind::Main, error));
            // Leaves a read of the settings pending that the fault then refuses, so Finish sees
            // the image as not confirmed.
            Device().RequestRead(CMD_READ_MAIN_HARDWARE_SETTINGS);
            Click(w, QWizard::FinishButton);
            // Waits until the refusal prompt is recorded, then checks that the wizard is still on
            // the finish page.
            QVERIFY(WaitFor([&] { return !m_asked.isEmpty(); }, 5000));
            openAfterRefusal = w.isVisible() && w.currentId() == W::FinishPage;
            Click(w, QWizard::CancelButton);
        }));
        // Cleared right after Run, before any check can return early and leave the board refusing
        // reads.
        Board().ClearFaults();
        QVERIFY(openAfterRefusal);
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].icon, QMessageBox::Critical);
        QCOMPARE(m_asked[0].text, QString(kHardwareSettingsUnreadText));
        QVERIFY(ReceivedPayloads(Board(), CMD_WRITE_MAIN_HARDWARE_SETTINGS).empty());
        QCOMPARE(ModesReceived(), (std::vector<uint32_t>{TEST_MODE_LCD, 0}));
    }

    // Destroys the program started in initTestCase, along with its simulated controller.
    void cleanupTestCase() { m_app.reset(); }
};

// The macro supplies main; the .moc include is needed because Q_OBJECT classes are declared in
// this .cpp.
OLVANE_GUI_TEST_MAIN(TouchWizardTest)
#include "TouchWizardTest.moc"
