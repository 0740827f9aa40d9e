// The calibration dialogs on the simulated controller: the ribbon commands that open them, the
// channel selection dialogs and what their choice does to the adjustment lists, the fresh-air
// and gas dialogs (texts, disabled rows, Select All, the busy state, Change Autocal), the 4-20 mA
// dialogs and the adjust dialog's checks, and the CALIBRATION_COMMAND bytes the boards received.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstring>

#include "app/MainFrame.h"
#include "calibration/CalibrationChannels.h"
#include "calibration/gui/DlgAdjust420Output.h"
#include "calibration/gui/DlgAdjustAutocal.h"
#include "calibration/gui/DlgCalibrate420Input.h"
#include "calibration/gui/DlgCalibrate420Output.h"
#include "calibration/gui/DlgCalibrateCalibratedGas.h"
#include "calibration/gui/DlgCalibrateFreshAir.h"
#include "calibration/gui/DlgSelectChannels32.h"
#include "calibration/gui/SelectChannel4.h"
#include "links/HardwarePoller.h"
#include "protocol/RecordBytes.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"
#include "widgets/ListCtrlEx.h"

namespace {

// Main-board indices at four channels per card; 4A is 12.
constexpr int k1A = 0, k1B = 1, k2A = 4, k3A = 8, k4A = 12;

// The CALIBRATION_COMMANDs a board received, in order.
QList<CALIBRATION_COMMAND> CalibrationCommands(const CSimulatedBoard& board)
{
    QList<CALIBRATION_COMMAND> out;
    // Takes the board's received commands in order and decodes each CMD_CALIBRATE payload; other
    // commands are skipped.
    for (const Received& r : ReceivedCommands(board))
        if (r.command == CMD_CALIBRATE)
            out.append(RecordFrom<CALIBRATION_COMMAND>(r.payload));
    return out;
}

// The indices of marked channels in ascending order, so a comparison ignores the values sent.
QList<int> Marked(const CALIBRATION_COMMAND& c)
{
    QList<int> out;
    for (int i = 0; i < kMaxChannels; ++i)
        if (c.m_channels[i])
            out.append(i);
    return out;
}

QStringList Headers(const CListCtrlEx* list)
{
    QStringList out;
    for (int c = 0; c < list->columnCount(); ++c)
        out.append(list->horizontalHeaderItem(c)->text());
    return out;
}

// A real click on the middle of a row.
void ClickRow(CListCtrlEx* list, int row)
{
    // Scrolling first puts the row's rectangle inside the viewport, so the click lands on the row
    // and goes through the list's own mouse handling.
    list->scrollToItem(list->item(row, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, 1)).center());
}

} // namespace

// One application serves every test function: initTestCase builds it, init resets the channel
// choice, and each test picks its board with Use.
class CalibrationDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Every text shown by the frame's prompt or a dialog's prompts, in order; tests compare whole
    // lists, so an extra message fails them.
    QStringList m_messages;

    CDevice& Device() { return m_app->Poller()->Device(); }
    CMainFrame& Frame() { return *m_app->MainFrame(); }
    CSimulatedBoard& Board(BoardKind kind) { return *m_app->Simulator()->Board(kind); }
    // Dialog messages go to m_messages instead of a box; no file name is offered.
    DlgPrompts Prompts()
    {
        return {.showMessage = [this](const QString& text) { m_messages.append(text); }, .saveFileName = {}};
    }
    // Every write the dialog raised has been answered.
    bool Sent() { return WaitFor([&] { return !Device().AnyWritePending(); }); }
    // A failing QVERIFY here returns only from Use and the calling test goes on with the failure
    // recorded. The trace is cleared last, so CalibrationCommands sees only what the test itself
    // causes.
    void Use(BoardKind kind)
    {
        QVERIFY(SelectBoard(*m_app, kind == BoardKind::Main ? "Simulated main board" : "Simulated sensor card",
                            kind == BoardKind::Main ? DEVICE_TYPE_MAIN : DEVICE_TYPE_SENSOR));
        QVERIFY2(WaitFor([&] { return Device().ServiceAccess() && Device().AllChannelsIdle(); }), qPrintable(Busy()));
        Board(kind).ClearTrace();
    }
    // What keeps the board from being ready for a dialog: the access, and each channel whose
    // settings or calibration (states as the device holds them) are not idle.
    QString Busy()
    {
        // Builds the failure text for Use's wait, listing the access and each channel whose
        // settings or calibration state is not CHANNEL_IDLE.
        QString text = Device().ServiceAccess() ? "service access;" : "no service access;";
        for (int i = 0; i < kMaxChannels; ++i)
            if (Device().ChannelSettingsState(i) != CHANNEL_IDLE || Device().ChannelCalibrationState(i) != CHANNEL_IDLE)
                text += QString(" channel %1 settings %2 calibration %3;")
                            .arg(i)
                            .arg(Device().ChannelSettingsState(i))
                            .arg(Device().ChannelCalibrationState(i));
        return text;
    }
    // The shared choice of channels for the connected board's type, as the fresh-air and gas
    // dialogs take it.
    std::span<const bool> Selection() { return Frame().CalibrationChannels().For(Device().DeviceType()); }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        // Every message box answers Ok at once and records its text, so no prompt blocks a test.
        Frame().SetPrompt([this](QMessageBox::Icon, const QString& text, QMessageBox::StandardButtons) {
            m_messages.append(text);
            return QMessageBox::Ok;
        });
    }

    void cleanupTestCase()
    {
        // The frame is closed while the application still exists, then the application is
        // destroyed.
        Frame().close();
        m_app.reset();
    }

    void init()
    {
        // Before each test the messages are cleared and every channel of both boards is chosen
        // again, so no test depends on another's selection.
        m_messages.clear();
        std::fill(Frame().CalibrationChannels().Main().begin(), Frame().CalibrationChannels().Main().end(), true);
        std::fill(Frame().CalibrationChannels().Sensor().begin(), Frame().CalibrationChannels().Sensor().end(), true);
    }

    void RibbonCommandsOpenTheirDialogs()
    {
        Use(BoardKind::Main);
        struct Row {
            int id;
            QString title;
        };
        const Row rows[] = {{ID_BUTTON_CALIBRATE_CHANNEL_SELECTION, "Select Calibration Channels"},
                            {ID_BUTTON_CALIBRATE_FRESH_AIR, "Adjust Fresh Air Settings"},
                            {ID_BUTTON_CALIBRATE_GAS, "Adjust Calibrated Gas Settings"},
                            {ID_BUTTON_CALIBRATE_420_INPUT, "Adjust 4-20 Inputs"},
                            {ID_BUTTON_CALIBRATE_420_OUTPUT, "Adjust 4-20 Outputs"}};
        // Commands are enabled by UpdateCommands, so each action's state is current before it is
        // checked.
        Frame().UpdateCommands();
        for (const Row& row : rows) {
            QAction* action = Frame().Commands()->Action(row.id);
            QVERIFY(action->isEnabled());
            QString title;
            // The handler is registered before the trigger and runs when the dialog opens; the
            // comparison right after the trigger relies on the dialog having opened and closed by
            // then.
            WhenOpen<QDialog>([&](QDialog& dialog) {
                title = dialog.windowTitle();
                dialog.reject();
            });
            action->trigger();
            QCOMPARE(title, row.title);
        }
        // Each adjustment dialog left the board as it found it: the gas session ended, the
        // outputs run normally.
        QVERIFY(Sent());
        const auto commands = CalibrationCommands(Board(BoardKind::Main));
        QCOMPARE(commands.size(), 5); // open (1) twice, gas end (6), output open and close (8, 8)
        QCOMPARE(commands[0].m_operation, 1u);
        QCOMPARE(commands[1].m_operation, 1u);
        QCOMPARE(commands[2].m_operation, 6u);
        QCOMPARE(commands[2].m_parameter, 60000u);
        QCOMPARE(commands[3].m_operation, 8u);
        QCOMPARE(commands[4].m_operation, 8u);
        // The last operation 8 marks no channel, so every output is back to normal.
        QVERIFY(Marked(commands[4]).isEmpty());
    }

    void SelectionDialogsKeepEachBoardsChoice()
    {
        Use(BoardKind::Main);
        CCalibrationChannels& channels = Frame().CalibrationChannels();
        {
            CDlgSelectChannels32 dialog(channels.Main(), &Frame());
            QCOMPARE(dialog.windowTitle(), QString("Select Calibration Channels"));
            QCOMPARE(dialog.Box(0)->text(), QString("Channel 1A"));
            QCOMPARE(dialog.Box(31)->text(), QString("Channel 8D"));
            // Showing the dialog lays it out, so the boxes' positions can be compared.
            dialog.show();
            // Eight columns of four: 2B sits right of 1B.
            QVERIFY(dialog.Box(5)->x() > dialog.Box(1)->x());
            QCOMPARE(dialog.Box(5)->y(), dialog.Box(1)->y());
            // The four channels of a card are stacked: 1D sits below 1A.
            QVERIFY(dialog.Box(3)->y() > dialog.Box(0)->y());
            // None unchecks the dialog's boxes only; the shared choice changes only when the
            // dialog is accepted.
            dialog.NoneButton()->click();
            QVERIFY(!dialog.Box(7)->isChecked());
            QVERIFY2(channels.Main()[7], "None acts on the dialog only");
            dialog.reject();
            QVERIFY2(channels.Main()[7], "Cancel keeps the selection");
        }
        {
            CDlgSelectChannels32 dialog(channels.Main(), &Frame());
            dialog.NoneButton()->click();
            dialog.Box(k1B)->setChecked(true);
            dialog.accept();
        }
        // Accepting wrote the boxes back: exactly one channel, 1B, is chosen.
        QCOMPARE(std::count(channels.Main().begin(), channels.Main().end(), true), 1);
        QVERIFY(channels.Main()[k1B]);
        {
            // Only the selected channel takes part; the others are shown disabled and refuse clicks.
            CDlgCalibrateFreshAir dialog(Device(), Selection(), &Frame());
            dialog.show();
            QVERIFY(!dialog.List()->RowUnavailable(k1B));
            QVERIFY(dialog.List()->RowUnavailable(k1A));
            QCOMPARE(dialog.List()->item(k1A, 0)->flags(), Qt::NoItemFlags);
            // A click on a disabled row checks nothing and adds nothing to the procedure.
            ClickRow(dialog.List(), k1A);
            QVERIFY(!dialog.List()->Checked(k1A));
            QCOMPARE(dialog.Procedure().CheckedCount(), 0);
            dialog.reject();
        }
        {
            CDlgSelectChannels32 dialog(channels.Main(), &Frame());
            // All channels are chosen again, which the later check that main channel 1 is still
            // chosen relies on.
            dialog.AllButton()->click();
            dialog.accept();
        }

        // A sensor card's choice is its own.
        Use(BoardKind::Sensor);
        {
            CSelectChannel4 dialog(channels.Sensor(), &Frame());
            QCOMPARE(dialog.Box(0)->text(), QString("Sensor 1"));
            QCOMPARE(dialog.Box(3)->text(), QString("Sensor 4"));
            // Unchecking Sensor 2 and accepting changes only the sensor card's array.
            dialog.Box(1)->setChecked(false);
            dialog.accept();
        }
        QVERIFY(!channels.Sensor()[1]);
        QVERIFY(channels.Main()[1]);
        Use(BoardKind::Main);
        CDlgSelectChannels32 again(channels.Main(), &Frame());
        QVERIFY(again.Box(1)->isChecked());
    }

    void FreshAirDialogOnTheSensorCard()
    {
        Use(BoardKind::Sensor);
        // Channel 0's result 0 makes the adjustment pass after 1.5 seconds.
        Board(BoardKind::Sensor).Edit([](CBoardModel& m) {
            m.Calibration().SetAdjustTime(std::chrono::milliseconds(1500));
            m.Calibration().SetResult(0, 0);
        });
        CDlgCalibrateFreshAir dialog(Device(), Selection(), &Frame());
        dialog.SetPrompts(Prompts());
        dialog.show();
        QCOMPARE(Headers(dialog.List()), (QStringList{"Sensor", "Gas", "Reading", "ADC", "Zero", "Status"}));
        QCOMPARE(dialog.StartButton()->text(), QString("Fresh Air\nAdjust"));
        QCOMPARE(dialog.SelectAllButton()->text(), QString("Select\nAll"));
        QCOMPARE(dialog.List()->Text(0, 0), QString("1"));
        QCOMPARE(dialog.List()->Text(0, 1), QString("RWGB: Methane 100.0 %LEL"));
        // The fresh-air dialog has no Change Autocal button: the pointer is null.
        QVERIFY(!dialog.ChangeAutocalButton());

        // Starting with nothing checked only shows a message and sends no start.
        dialog.StartButton()->click();
        QCOMPARE(m_messages, QStringList{"Select one or more channels to fresh air adjust"});

        ClickRow(dialog.List(), 0);
        QVERIFY(dialog.List()->Checked(0));
        QCOMPARE(dialog.SelectAllButton()->text(), QString("Deselect\nAll"));
        // The status follows the board, so it is waited for rather than read at once.
        QVERIFY(WaitFor([&] { return dialog.List()->Text(0, 5) == "Apply zero air if needed"; }));
        dialog.StartButton()->click();
        QVERIFY(!dialog.StartButton()->isEnabled());
        QVERIFY(!dialog.SelectAllButton()->isEnabled());
        QCOMPARE(dialog.List()->Text(0, 5), QString("Adjusting Fresh Air"));
        QVERIFY(WaitFor([&] { return dialog.List()->Text(0, 5) == "Passed"; }));
        QVERIFY(WaitFor([&] { return dialog.StartButton()->isEnabled(); }));
        QVERIFY2(!dialog.List()->Checked(0), "a pass leaves the row");
        QCOMPARE(dialog.SelectAllButton()->text(), QString("Select\nAll"));
        QVERIFY(!dialog.List()->Text(0, 2).isEmpty());
        // Checking sensor 3 after the pass sends an operation 2 marking channel 2, the fourth
        // command below.
        ClickRow(dialog.List(), 2);
        dialog.reject();

        QVERIFY(Sent());
        const auto commands = CalibrationCommands(Board(BoardKind::Sensor));
        QCOMPARE(commands.size(), 5);
        // The first command is the opening; then operation 2 checks channel 0 and operation 3 with
        // parameter 2000 starts the adjustment.
        QCOMPARE(commands[1].m_operation, 2u);
        QCOMPARE(Marked(commands[1]), QList<int>{0});
        QCOMPARE(commands[2].m_operation, 3u);
        QCOMPARE(commands[2].m_parameter, 2000u);
        QCOMPARE(commands[3].m_operation, 2u);
        QCOMPARE(Marked(commands[3]), QList<int>{2});
        // Closing takes the channels it put into the procedure out again.
        QCOMPARE(commands[4].m_operation, 1u);
        QCOMPARE(Marked(commands[4]), (QList<int>{0, 2}));
    }

    void GasDialogBusyStateAndAutocal()
    {
        Use(BoardKind::Main);
        // 1B's auto-calibration value 50000 reads "50" in its format, 1A's "50.0" in its own.
        Board(BoardKind::Main).Edit([](CBoardModel& m) {
            std::span<uint8_t> bytes = m.StoredRecord(CMD_READ_CHANNEL_CALIBRATION + k1B);
            auto c = RecordFrom<CHANNEL_CALIBRATION>(bytes);
            c.s_calibratedAutoCal = 50000;
            std::memcpy(bytes.data(), &c, sizeof c);
            m.MarkChanged(CMD_READ_CHANNEL_CALIBRATION + k1B);
            m.Calibration().SetAdjustTime(std::chrono::milliseconds(1500));
            // Result 2 for 1A makes its adjustment end with "Sensor too weak".
            m.Calibration().SetResult(k1A, 2);
        });
        QVERIFY(WaitFor([&] { return Device().ReadChannelCalibration(k1B).s_calibratedAutoCal == 50000; }));
        // The trace is cleared after the PC has the new value, so the dialog's opening is the
        // first command counted.
        Board(BoardKind::Main).ClearTrace();

        CDlgCalibrateCalibratedGas dialog(Device(), Selection(), &Frame());
        dialog.SetPrompts(Prompts());
        dialog.show();
        QCOMPARE(Headers(dialog.List()), (QStringList{"Channel", "Gas", "Reading", "Autocal", "ADC", "Span", "Status"}));
        QCOMPARE(dialog.StartButton()->text(), QString("Gas\nAdjust"));
        QCOMPARE(dialog.List()->Text(k1A, 3), QString("50.0 %LEL"));
        QCOMPARE(dialog.List()->Text(k1B, 3), QString("50 ppm"));
        QCOMPARE(dialog.List()->Text(k3A, 6), QString("Not Installed"));
        QVERIFY(dialog.List()->RowUnavailable(k3A));
        QVERIFY2(dialog.List()->RowUnavailable(k4A), "a Modbus head");

        // With nothing checked the button asks for a channel; with 1A and 1B checked it asks for
        // one; the last click unchecks 1B, leaving 1A alone.
        dialog.ChangeAutocalButton()->click();
        ClickRow(dialog.List(), k1A);
        ClickRow(dialog.List(), k1B);
        dialog.ChangeAutocalButton()->click();
        QCOMPARE(m_messages, (QStringList{"Please select a channel.", "Please select one channel."}));
        ClickRow(dialog.List(), k1B);

        // An entry that is no value is refused and the dialog stays open; a good one is taken.
        QString offered;
        bool stayedOpen = false;
        // Both entries run within one opening: "5O" is refused and the dialog stays visible with
        // the text selected, then "42.6" is accepted and closes it.
        WhenOpen<CDlgAdjustAutocal>([&](CDlgAdjustAutocal& autocal) {
            offered = autocal.Edit()->text();
            autocal.Edit()->setText("5O");
            autocal.accept();
            stayedOpen = autocal.isVisible() && autocal.Edit()->selectedText() == "5O";
            autocal.Edit()->setText("42.6");
            autocal.accept();
        });
        dialog.ChangeAutocalButton()->click();
        // The edit offers 1A's present value without its unit.
        QCOMPARE(offered, QString("50.0"));
        QVERIFY(stayedOpen);
        QCOMPARE(m_messages.last(), QString("Enter a valid calibrated Auto Cal."));
        // The accepted entry shows in 1A's row and is carried into the start command as 42600.
        QCOMPARE(dialog.List()->Text(k1A, 3), QString("42.6 %LEL"));

        // Busy from the start until the board reports the end; a failure blinks and stays checked.
        dialog.StartButton()->click();
        QVERIFY(!dialog.StartButton()->isEnabled());
        QVERIFY(!dialog.SelectAllButton()->isEnabled());
        QVERIFY(!dialog.ChangeAutocalButton()->isEnabled());
        // The buttons come back when the board reports the end; the status then alternates with
        // "Apply Gas", waited for up to three seconds.
        QVERIFY(WaitFor([&] { return dialog.List()->Text(k1A, 6) == "Sensor too weak"; }));
        QVERIFY(dialog.StartButton()->isEnabled());
        QVERIFY(dialog.ChangeAutocalButton()->isEnabled());
        QVERIFY(WaitFor([&] { return dialog.List()->Text(k1A, 6) == "Apply Gas"; }, 3000));
        // Unlike a pass in the fresh-air dialog, a failed row stays checked.
        QVERIFY(dialog.List()->Checked(k1A));
        dialog.reject();

        QVERIFY(Sent());
        const auto commands = CalibrationCommands(Board(BoardKind::Main));
        // Opening, 1A and 1B checked, 1B unchecked, the start, the end of the session.
        QCOMPARE(commands.size(), 6);
        QCOMPARE(commands[0].m_operation, 1u);
        QCOMPARE(Marked(commands[0]).size(), 32);
        // Checking 1A and 1B sends operation 4; the next command marks 1B alone; unchecking 1B
        // sends operation 1.
        QCOMPARE(commands[1].m_operation, 4u);
        QCOMPARE(Marked(commands[2]), QList<int>{k1B});
        QCOMPARE(commands[3].m_operation, 1u);
        QCOMPARE(commands[4].m_operation, 5u);
        QCOMPARE(commands[4].m_parameter, 2000u);
        QCOMPARE(Marked(commands[4]), QList<int>{k1A});
        QCOMPARE(commands[4].m_values[k1A], 42600);
        QCOMPARE(commands[5].m_operation, 6u);
        QCOMPARE(commands[5].m_parameter, 60000u);
        QVERIFY(Marked(commands[5]).isEmpty());
        // 1A's result goes back to 0, so later tests on the shared application see a pass.
        Board(BoardKind::Main).Edit([](CBoardModel& m) { m.Calibration().SetResult(k1A, 0); });
    }

    void InputDialogTakesAndSavesPoints()
    {
        Use(BoardKind::Main);
        CDlgCalibrate420Input dialog(Device(), &Frame());
        dialog.show();
        QCOMPARE(Headers(dialog.List()),
                 (QStringList{"Channel", "Gas", "Gas mA", "Gas ADC", "4 mA ADC", "20 mA ADC", "Status"}));
        QCOMPARE(dialog.SaveButton()->text(), QString("Save\nChanges"));
        QCOMPARE(dialog.SetButton()->text(), QString("Set 4 mA\nCalibration"));
        // Set stays disabled until a row in use is checked.
        QVERIFY(!dialog.SetButton()->isEnabled());
        QCOMPARE(dialog.List()->Text(k3A, 6), QString("Not Installed"));
        QVERIFY2(dialog.List()->RowUnavailable(k1A), "no 4-20 mA transmitter");
        ClickRow(dialog.List(), k2A);
        QVERIFY(dialog.SetButton()->isEnabled());
        QCOMPARE(dialog.List()->Text(k2A, 6), QString("Supply 4 mA"));
        dialog.PointButton(Point420::At20mA)->click();
        QCOMPARE(dialog.SetButton()->text(), QString("Set 20 mA\nCalibration"));
        QCOMPARE(dialog.List()->Text(k2A, 6), QString("Supply 20 mA"));
        dialog.SaveButton()->click(); // nothing changed: nothing written
        // Saving with nothing changed still accepts the dialog.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The pause gives any write time to reach the board before the count.
        QTest::qWait(200);
        QCOMPARE(CountReceived(Board(BoardKind::Main), CMD_WRITE_420_INPUT_CALIBRATION), 0);
    }

    void OutputDialogDrivesAndChecksItsValues()
    {
        Use(BoardKind::Sensor);
        CDlgCalibrate420Output dialog(Device(), &Frame());
        dialog.SetPrompts(Prompts());
        dialog.show();
        QCOMPARE(Headers(dialog.List()),
                 (QStringList{"Sensor", "Gas", "Gas mA", "Gas PWM", "4 mA PWM", "20 mA PWM", "Status"}));
        QCOMPARE(dialog.AdjustButton()->text(), QString("Adjust\nOutputs"));
        // Adjust stays disabled until a row is checked.
        QVERIFY(!dialog.AdjustButton()->isEnabled());

        // Two rows at 3000 and 3010 for 4 mA, both 14900 for 20 mA.
        auto adjust = [&](const QString& at4, const QString& at20) {
            // The handler is registered before the click, so it fills and accepts the adjust
            // dialog when it opens.
            WhenOpen<CDlgAdjust420Output>([=](CDlgAdjust420Output& d) {
                d.Edit4mA()->setText(at4);
                d.Edit20mA()->setText(at20);
                d.accept();
            });
            dialog.AdjustButton()->click();
        };
        ClickRow(dialog.List(), 0);
        adjust("3000", "14900");
        ClickRow(dialog.List(), 0);
        ClickRow(dialog.List(), 1);
        adjust("3010", "14900");
        ClickRow(dialog.List(), 0);
        // A checked row at the 4 mA point reads "4 mA Output".
        QCOMPARE(dialog.List()->Text(0, 6), QString("4 mA Output"));

        QStringList shown;
        QStringList afterRefusals;
        // The rows differ at 4 mA, so that edit opens empty while 20 mA offers the shared 14900.
        // Each refused accept shows a message, keeps the dialog open and selects the rejected
        // text; Defaults puts back 2979 and 14895 before 3005 is accepted.
        WhenOpen<CDlgAdjust420Output>([&](CDlgAdjust420Output& d) {
            shown = {d.Edit4mA()->text(), d.Edit20mA()->text()};
            d.accept();                          // empty 4 mA
            d.Edit4mA()->setText("70000");       // beyond the 16-bit field
            d.accept();
            d.Edit4mA()->setText("3005");
            d.Edit20mA()->setText("1 4900");
            d.accept();
            afterRefusals = {QString::number(d.isVisible()), d.Edit20mA()->selectedText()};
            d.DefaultsButton()->click();
            afterRefusals << d.Edit4mA()->text() << d.Edit20mA()->text();
            d.Edit4mA()->setText("3005");
            d.accept();
        });
        dialog.AdjustButton()->click();
        QCOMPARE(shown, (QStringList{"", "14900"}));
        QCOMPARE(m_messages, (QStringList{"Please enter a valid 4 mA.", "Please enter a valid 4 mA.",
                                          "Please enter a valid 20 mA."}));
        QCOMPARE(afterRefusals, (QStringList{"1", "1 4900", "2979", "14895"}));
        // The accepted values went to both checked rows: 3005 at 4 mA and the default 14895 at 20
        // mA.
        QCOMPARE(dialog.List()->Text(0, 4), QString("3005"));
        QCOMPARE(dialog.List()->Text(1, 5), QString("14895"));
        QVERIFY(Sent());
        // The Gas PWM column shows the value the board drives, read back once it has taken the
        // command.
        QVERIFY2(WaitFor([&] { return dialog.List()->Text(0, 3) == "3005"; }, 4000), "the board drives the value");
        dialog.reject();

        QVERIFY(Sent());
        const auto commands = CalibrationCommands(Board(BoardKind::Sensor));
        // The first operation 8 is the opening and drives nothing; the one before the last drives
        // rows 0 and 1 at 3005.
        QCOMPARE(commands.first().m_operation, 8u);
        QVERIFY(Marked(commands.first()).isEmpty());
        const CALIBRATION_COMMAND& last = commands.last();
        QCOMPARE(last.m_operation, 8u);
        QVERIFY2(Marked(last).isEmpty(), "closing ends the driving");
        const CALIBRATION_COMMAND& adjusted = commands[commands.size() - 2];
        QCOMPARE(Marked(adjusted), (QList<int>{0, 1}));
        QCOMPARE(adjusted.m_values[0], 3005);
        QCOMPARE(adjusted.m_values[1], 3005);
        // Closing without a save writes no output calibration.
        QCOMPARE(CountReceived(Board(BoardKind::Sensor), CMD_WRITE_420_OUTPUT_CALIBRATION), 0);
    }
};

OLVANE_GUI_TEST_MAIN(CalibrationDialogsTest)
#include "CalibrationDialogsTest.moc"
