// The storage dialogs against the simulated main board: "Test SD Card" and "Test USB Flash
// Drive" show the board's records with the system's texts, refuse bad requests with their
// messages and send nothing then, run, stop and fail the board's tests (the bytes the board got
// are checked), and leave their test mode whichever way they end; "Save Sensor Readings and Log"
// saves without a test mode, counts passes, repeats until cancelled and shows a failure.
#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <cstring>

#include "hwtest/MainTestCommand.h"
#include "hwtest/StorageTexts.h"
#include "hwtest/gui/DlgSaveLogFilesToUsbFlashDrive.h"
#include "hwtest/gui/DlgTestSdcard.h"
#include "hwtest/gui/DlgTestUsbFlashDrive.h"
#include "hwtest/gui/TestDialogRunner.h"
#include "protocol/Device.h"
#include "widgets/CommandId.h"
#include "test/support/GuiTestSupport.h"

namespace {

// A request the board received: its code and the u32 words at 28, 32 and 36, and byte 41.
struct Sent {
    // Byte 0 of the payload.
    uint8_t code;
    // The three little words read from bytes 28, 32 and 36 of the payload.
    uint32_t size, iterations, first;
    uint8_t files;
    // Member-wise equality, so QCOMPARE and the == in waits compare all five fields.
    bool operator==(const Sent&) const = default;
};

// Decodes every main-test payload the board received, in order. The at() calls throw if a payload
// is shorter than 42 bytes, and they run before the raw copies.
std::vector<Sent> MainTests(const CSimulatedBoard& board)
{
    std::vector<Sent> out;
    for (const auto& p : ReceivedPayloads(board, CMD_MAIN_TEST)) {
        Sent s{p.at(0), 0, 0, 0, p.at(41)};
        std::memcpy(&s.size, p.data() + 28, 4);
        std::memcpy(&s.iterations, p.data() + 32, 4);
        std::memcpy(&s.first, p.data() + 36, 4);
        out.push_back(s);
    }
    return out;
}

} // namespace

// How QCOMPARE prints what differs.
namespace QTest {
// Lets QCOMPARE print a Sent in field order: code, size, iterations, first, files. For example
// {25, 2560, 20, 100, 0}. QTest frees the qstrdup copy.
template <> char* toString(const Sent& s)
{
    return qstrdup(QString("{%1, %2, %3, %4, %5}").arg(s.code).arg(s.size).arg(s.iterations).arg(s.first).arg(s.files).toUtf8());
}
} // namespace QTest

class StorageTestDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    QList<Asked> m_asked;

    CSimulatedBoard& Board() { return *m_app->Simulator()->Board(BoardKind::Main); }

    // Runs dialog T in test mode `mode` with messages recorded into m_asked, and returns what
    // RunTestDialog reports.
    template <class T> bool Run(uint32_t mode, std::function<void(T&)> drive)
    {
        return RunTestDialog<T>(RecordingContext(*m_app, m_asked), mode, std::move(drive));
    }

    // Runs the save-logs dialog (no test mode) until `drive` has ended it.
    void RunSave(std::function<void(CDlgSaveLogFilesToUsbFlashDrive&)> drive)
    {
        // Armed before exec, because exec blocks until the dialog closes. The QPointer reads null
        // if the timer has already gone.
        QPointer<QTimer> looking = WhenOpen<CDlgSaveLogFilesToUsbFlashDrive>(std::move(drive));
        // Built directly, not through the ribbon, so no test-mode change is involved.
        CDlgSaveLogFilesToUsbFlashDrive dialog(m_app->Poller()->Device(), m_app->MainFrame());
        dialog.exec();
        delete looking.data();
    }

    // Tries a line edit first, then a label, so one name list can check both edits and read-only
    // fields.
    static QString Text(QWidget& d, const char* name)
    {
        if (auto* edit = d.findChild<QLineEdit*>(name))
            return edit->text();
        return d.findChild<QLabel*>(name)->text();
    }
    static void Type(QWidget& d, const char* name, const QString& text) { d.findChild<QLineEdit*>(name)->setText(text); }
    static QPushButton* Button(QWidget& d, const char* name) { return d.findChild<QPushButton*>(name); }
    // Looks the widget up as QWidget, so it works for buttons, edits and check boxes alike.
    static bool Enabled(QWidget& d, const char* name) { return d.findChild<QWidget*>(name)->isEnabled(); }

    // Sets the simulated save time per block. A small value lets the save-logs passes finish well
    // within the waits.
    void Pace(std::chrono::milliseconds perBlock)
    {
        Board().Edit([&](CBoardModel& m) { m.SelfTests().SetSaveBlockTime(perBlock); });
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = StartOnSimulatedController(*m_folders);
        QVERIFY(m_app);
    }

    // Runs before each test function. It clears the three failure switches, the messages and the
    // board's trace, so a failure set by one test does not reach the next.
    void init()
    {
        m_asked.clear();
        Board().Edit([](CBoardModel& m) {
            for (auto f : {SelfTestFailure::Sdcard, SelfTestFailure::UsbDrive, SelfTestFailure::SaveLogs})
                m.SelfTests().SetFailure(f, false);
        });
        Board().ClearTrace();
    }

    void SdcardShowsTheCardRefusesRunsAndStops()
    {
        QVERIFY(Run<CDlgTestSdcard>(TEST_MODE_SDCARD, [&](CDlgTestSdcard& d) {
            // The read/write test stays disabled until the board has reported the card.
            QVERIFY(!Enabled(d, "testReadWrite"));
            QVERIFY(WaitFor([&] { return d.Opened(); }, 3000));
            const std::pair<const char*, const char*> shown[] = {
                {"status", "Ready"},
                {"totalBlocks", "7744512"},
                {"totalCapacity", "3,781 MB"},
                {"freeCapacity", "2,441 MB (65%)"},
                {"eventLogBlocks", "20480"},
                {"eventLogSize", "10 MB (50%)"},
                {"sensorDataBlocks", "300000"},
                {"sensorDataSize", "146 MB (30%)"},
                {"sensorDataDays", "365"},
                {"result", "Idle"},
                {"duration", "0:00:00"},
                {"iterations", "1000"},
                {"blockNumber", "0"},
                {"blocks", "5"},
                {"daysOfData", "100"},
            };
            for (auto [name, text] : shown)
                QCOMPARE(Text(d, name), QString(text));
            QVERIFY(Enabled(d, "testReadWrite") && Enabled(d, "testCommunication") && Enabled(d, "daysOfData"));
            QVERIFY(!Enabled(d, "stop"));
            QVERIFY2(!Enabled(d, "fill"), "the fill stays disabled");

            // Refused, in the checks' order; nothing is sent.
            const std::tuple<const char*, const char*, const char*> refused[] = {
                {"1000", "7744510", "5"}, {"1000", "0", "200"}, {"0", "0", "5"}, {"x", "0", "5"}, {"1000", "0", "0"}};
            for (auto [iterations, block, blocks] : refused) {
                Type(d, "iterations", iterations);
                Type(d, "blockNumber", block);
                Type(d, "blocks", blocks);
                Button(d, "testReadWrite")->click();
            }

            // The valid run is recorded as {25, 2560, 20, 100, 0}: 20 iterations in the iterations
            // word, first block 100, and the 5 blocks appearing as 2560 in the size word.
            Type(d, "iterations", "20");
            Type(d, "blockNumber", "100");
            Type(d, "blocks", "5");
            Button(d, "testReadWrite")->click();
            QVERIFY(WaitFor([&] { return Text(d, "result") == "Test Passed"; }, 5000));
            QCOMPARE(Text(d, "progressText"), QString("20"));
            QCOMPARE(d.findChild<QProgressBar*>()->maximum(), 20);
            QCOMPARE(Text(d, "iterations"), QString("20"));
            QCOMPARE(Text(d, "blockNumber"), QString("100"));

            // The communication test sends code 27 with every checked word at zero. It finishes
            // after 50 tries with no failures.
            Button(d, "testCommunication")->click();
            QVERIFY(WaitFor([&] { return Text(d, "tries") == "50" && Text(d, "status") == "Ready"; }, 5000));
            QCOMPARE(Text(d, "failures"), QString("0"));

            // Enough iterations to still be running when Stop is pressed. While it runs, only Stop
            // is enabled.
            Type(d, "iterations", "100000");
            Button(d, "testReadWrite")->click();
            QVERIFY(WaitFor([&] { return Text(d, "result") == "Testing"; }, 3000));
            QVERIFY(Enabled(d, "stop"));
            for (const char* idle : {"testReadWrite", "testCommunication", "fill", "iterations", "blocks", "blockNumber",
                                     "daysOfData"})
                QVERIFY2(!Enabled(d, idle), idle);
            // Stop goes out as code 28, and the result then reads "Aborted".
            Button(d, "stop")->click();
            QVERIFY(WaitFor([&] { return Text(d, "result") == "Aborted"; }, 3000));
            QVERIFY(!Enabled(d, "stop"));
            QVERIFY(!Enabled(d, "fill"));
            d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Close)->click();
        }));
        const QList<Asked> expected = {
            {QMessageBox::Critical, "Number of blocks exceeds capacity of SD Card."},
            {QMessageBox::Critical, "Maximum test block size is 128."},
            {QMessageBox::Critical, "Iterations not set."},
            {QMessageBox::Critical, "Enter a positive integer."},
            {QMessageBox::Critical, "Number of blocks not set."},
        };
        QCOMPARE(m_asked, expected);
        const std::vector<Sent> sent = MainTests(Board());
        // The order of requests is the valid run, the communication test, the long run, then the
        // stop.
        QCOMPARE(sent, (std::vector<Sent>{{25, 2560, 20, 100, 0},
                                          {27, 0, 0, 0, 0},
                                          {25, 2560, 100000, 100, 0},
                                          {28, 0, 0, 0, 0}}));
        QCOMPARE(ModesReceived(Board()), (std::vector<uint32_t>{TEST_MODE_SDCARD, 0}));
    }

    void SdcardFailureThenTheBoardLeavingTheMode()
    {
        // Makes the simulated card fail its test. After the failure the run button is enabled
        // again.
        Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::Sdcard, true); });
        bool closed = false;
        QVERIFY(Run<CDlgTestSdcard>(TEST_MODE_SDCARD, [&](CDlgTestSdcard& d) {
            QVERIFY(WaitFor([&] { return d.Opened(); }, 3000));
            Type(d, "iterations", "10");
            Button(d, "testReadWrite")->click();
            QVERIFY(WaitFor([&] { return Text(d, "result") == "Failure"; }, 5000));
            QVERIFY(Enabled(d, "testReadWrite"));
            // The board then leaves the mode on its own, and the dialog must close itself and
            // raise one critical message.
            Board().Edit([](CBoardModel& m) { m.DropTestMode(CBoardModel::Clock::now()); });
            closed = WaitFor([&] { return !d.isVisible(); }, 3000);
        }));
        QVERIFY2(closed, "the tick noticed the board's leaving");
        QCOMPARE(m_asked, (QList<Asked>{{QMessageBox::Critical, "Firmware exited test mode. Will exit dialog."}}));
        QCOMPARE(ModesReceived(Board()), (std::vector<uint32_t>{TEST_MODE_SDCARD, 0}));
    }

    // The first three rows each zero one field, and the expected messages below match them in row
    // order. File size 0 gives "File Size not set.", files 0 gives "Number of files not set." and
    // iterations 0 gives "Iterations not set.".
    void UsbDriveShowsTheDriveRefusesRunsAndStops()
    {
        QVERIFY(Run<CDlgTestUsbFlashDrive>(TEST_MODE_USB_DRIVE, [&](CDlgTestUsbFlashDrive& d) {
            QVERIFY(!Button(d, "test")->isEnabled());
            QVERIFY(WaitFor([&] { return d.Opened(); }, 3000));
            const std::pair<const char*, const char*> shown[] = {
                {"status", "Ready"},          {"error", ""},          {"totalCapacity", "8 GB"},
                {"freeCapacity", "5,859 MB"}, {"logSize", "10 MB"},   {"sensorSize", "146 MB"},
                {"dfuFile", "OLV0203.dfu"},   {"logFiles", "12"},     {"testStatus", "Idle"},
                {"iterations", "100"},        {"files", "3"},         {"fileSize", "1000000"},
            };
            for (auto [name, text] : shown)
                QCOMPARE(Text(d, name), QString(text));
            QVERIFY(Button(d, "test")->isEnabled());

            const std::tuple<const char*, const char*, const char*> refused[] = {
                {"100", "3", "0"}, {"100", "0", "1000"}, {"0", "3", "1000"}};
            for (auto [iterations, files, size] : refused) {
                Type(d, "iterations", iterations);
                Type(d, "files", files);
                Type(d, "fileSize", size);
                Button(d, "test")->click();
            }

            // Recorded as {33, 1000, 30, 0, 2}: file size in the word at 28, iterations at 32, and
            // the file count in byte 41.
            Type(d, "iterations", "30");
            Type(d, "files", "2");
            Type(d, "fileSize", "1000");
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Text(d, "testStatus") == "Test Passed"; }, 5000));
            QCOMPARE(Text(d, "progressText"), QString("30"));
            QCOMPARE(Text(d, "iterations"), QString("30"));
            QCOMPARE(Text(d, "files"), QString("2"));

            // A long run turns the button into Stop and disables the edits. Clicking it again
            // sends the same request with 0 iterations.
            Type(d, "iterations", "10000");
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Button(d, "test")->text() == "Stop"; }, 3000));
            QCOMPARE(Text(d, "testStatus"), QString("Testing"));
            QVERIFY(Button(d, "test")->isEnabled());
            QVERIFY(!Enabled(d, "iterations") && !Enabled(d, "files") && !Enabled(d, "fileSize"));
            Button(d, "test")->click(); // stops: 0 iterations, whatever the edit holds
            QVERIFY(WaitFor([&] { return Button(d, "test")->text() == "Test"; }, 3000));
            QVERIFY(Enabled(d, "iterations"));
            QTest::keyClick(&d, Qt::Key_Escape);
        }));
        QCOMPARE(m_asked, (QList<Asked>{{QMessageBox::Critical, "File Size not set."},
                                        {QMessageBox::Critical, "Number of files not set."},
                                        {QMessageBox::Critical, "Iterations not set."}}));
        QCOMPARE(MainTests(Board()),
                 (std::vector<Sent>{{33, 1000, 30, 0, 2}, {33, 1000, 10000, 0, 2}, {33, 1000, 0, 0, 2}}));
        QCOMPARE(ModesReceived(Board()), (std::vector<uint32_t>{TEST_MODE_USB_DRIVE, 0}));
    }

    void UsbDriveFailureShowsItsStep()
    {
        // With the drive set to fail, the dialog shows the failing step and its error text. It
        // raises no message and returns the button to Test.
        Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::UsbDrive, true); });
        QVERIFY(Run<CDlgTestUsbFlashDrive>(TEST_MODE_USB_DRIVE, [&](CDlgTestUsbFlashDrive& d) {
            QVERIFY(WaitFor([&] { return d.Opened(); }, 3000));
            Type(d, "iterations", "10");
            Button(d, "test")->click();
            QVERIFY(WaitFor([&] { return Text(d, "testStatus") == "Write Data Failure"; }, 5000));
            QCOMPARE(Text(d, "error"), QString("File Write"));
            QCOMPARE(Button(d, "test")->text(), QString("Test"));
            d.reject(); // the close box
        }));
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(ModesReceived(Board()), (std::vector<uint32_t>{TEST_MODE_USB_DRIVE, 0}));
    }

    void SaveLogsOnceThenDone()
    {
        // Five milliseconds per block keeps a single pass short.
        Pace(std::chrono::milliseconds(5));
        bool closed = false;
        RunSave([&](CDlgSaveLogFilesToUsbFlashDrive& d) {
            QVERIFY(WaitFor([&] { return Text(d, "status") == "Finished writing log files"; }, 5000));
            QCOMPARE(Text(d, "iterations"), QString("1"));
            QCOMPARE(Text(d, "fileCount"), QString("3 of 3"));
            QCOMPARE(Text(d, "savedSize"), QString("20 KB"));
            QCOMPARE(Button(d, "button")->text(), QString("Done"));
            Button(d, "button")->click();
            closed = !d.isVisible();
        });
        QVERIFY2(closed, "Done closes the dialog");
        // One start, code 32 with 1 in the iterations word. No test mode is involved.
        QCOMPARE(MainTests(Board()), (std::vector<Sent>{{32, 0, 1, 0, 0}}));
        QVERIFY2(ModesReceived(Board()).empty(), "saving the logs needs no test mode");
    }

    void SaveLogsRepeatsUntilTheCloseBoxCancels()
    {
        // With repeat checked, a new pass starts after each finished one until the save is
        // cancelled.
        Pace(std::chrono::milliseconds(3));
        RunSave([&](CDlgSaveLogFilesToUsbFlashDrive& d) {
            d.findChild<QCheckBox*>("repeatForever")->setChecked(true);
            QVERIFY(WaitFor([&] { return Text(d, "iterations").toInt() >= 2; }, 8000));
            QVERIFY(WaitFor([&] { return Button(d, "button")->text() == "Cancel"; }, 3000));
            // Pressed while a pass is being written, so the dialog has a save to cancel.
            QTest::keyClick(&d, Qt::Key_Escape); // cancels the save being written, then closes
        });
        // The cancel was queued as the dialog closed; it goes out after.
        QVERIFY(WaitFor([&] { return MainTests(Board()).back() == Sent{32, 0, 0, 0, 0}; }, 3000));
        const std::vector<Sent> sent = MainTests(Board());
        // The cancel is last, so at least four entries means at least three starts before it, and
        // the loop checks each of those.
        QVERIFY(sent.size() >= 4);
        for (std::size_t i = 0; i + 1 < sent.size(); ++i)
            QCOMPARE(sent[i], (Sent{32, 0, 1, 0, 0}));
        QVERIFY(WaitFor([&] {
            // Read from the device's copy of the board's drive status, so this waits for the board
            // to report, not the dialog.
            return ReadUsbDriveStatus(m_app->Poller()->Device().Read(&DeviceImage::usbDriveStatus)).saveState == 3;
        }, 3000));
    }

    void SaveLogsFailureEndsThePass()
    {
        Pace(std::chrono::milliseconds(3));
        Board().Edit([](CBoardModel& m) { m.SelfTests().SetFailure(SelfTestFailure::SaveLogs, true); });
        RunSave([&](CDlgSaveLogFilesToUsbFlashDrive& d) {
            // The failure ends the pass after one iteration and shows Done. Because repeat is off,
            // only one start is sent.
            QVERIFY(WaitFor([&] { return Text(d, "status") == "Failed to read SD card file"; }, 5000));
            QCOMPARE(Text(d, "iterations"), QString("1"));
            QCOMPARE(Button(d, "button")->text(), QString("Done"));
            d.reject();
        });
        QCOMPARE(MainTests(Board()), (std::vector<Sent>{{32, 0, 1, 0, 0}}));
    }

    // The ribbon's rows open their dialogs: the two tests in their modes, left afterwards; the
    // save without one, offered only while the board says it can save.
    void TheRibbonRowsOpenTheDialogs()
    {
        // Each WhenOpen is armed before its trigger, because the trigger returns only once the
        // dialog has closed. Each records the device's test state while its dialog is open.
        CCommandTable* commands = m_app->MainFrame()->Commands();
        uint32_t sdcardMode = 0, driveMode = 0;
        QPointer<QTimer> sdcard = WhenOpen<CDlgTestSdcard>([&](CDlgTestSdcard& d) {
            sdcardMode = m_app->Poller()->Device().GetTestState();
            d.reject();
        });
        QVERIFY(WaitFor([&] { return commands->Action(ID_BUTTON_TEST_SDCARD)->isEnabled(); }));
        commands->Action(ID_BUTTON_TEST_SDCARD)->trigger();
        delete sdcard.data();
        QPointer<QTimer> drive = WhenOpen<CDlgTestUsbFlashDrive>([&](CDlgTestUsbFlashDrive& d) {
            driveMode = m_app->Poller()->Device().GetTestState();
            d.reject();
        });
        QVERIFY(WaitFor([&] { return commands->Action(ID_BUTTON_TEST_USB_FLASH_DRIVE)->isEnabled(); }));
        commands->Action(ID_BUTTON_TEST_USB_FLASH_DRIVE)->trigger();
        delete drive.data();
        QCOMPARE(sdcardMode, uint32_t{TEST_MODE_SDCARD});
        QCOMPARE(driveMode, uint32_t{TEST_MODE_USB_DRIVE});
        // Each dialog entered its own mode and left it with 0, one after the other.
        QCOMPARE(ModesReceived(Board()), (std::vector<uint32_t>{TEST_MODE_SDCARD, 0, TEST_MODE_USB_DRIVE, 0}));

        // The save action is offered only while the board reports STATUS_FLAG_SAVE_LOGS.
        QAction* save = commands->Action(ID_BUTTON_SAVE_LOGS_TO_FLASH_DRIVE);
        QVERIFY2(!save->isEnabled(), "the board has not said it can save");
        Board().Edit([](CBoardModel& m) { m.SetExtraStatusFlags(STATUS_FLAG_SAVE_LOGS); });
        QVERIFY(WaitFor([&] { return save->isEnabled(); }, 3000));
        bool opened = false;
        QPointer<QTimer> saving = WhenOpen<CDlgSaveLogFilesToUsbFlashDrive>([&](CDlgSaveLogFilesToUsbFlashDrive& d) {
            opened = true;
            d.reject();
        });
        save->trigger();
        delete saving.data();
        // Clears the flag again, so the board stops offering the save.
        Board().Edit([](CBoardModel& m) { m.SetExtraStatusFlags(0); });
        QVERIFY(opened);
        // Still four mode changes, so opening the save dialog changed no test mode.
        QCOMPARE(ModesReceived(Board()).size(), std::size_t{4});
    }

    void cleanupTestCase()
    {
        // Closes the main frame before the application is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }
};

OLVANE_GUI_TEST_MAIN(StorageTestDialogsTest)
#include "StorageTestDialogsTest.moc"
