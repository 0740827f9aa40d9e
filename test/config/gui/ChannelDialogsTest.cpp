// The channel dialogs on the simulated main board and sensor card: the CHANNEL_SETTINGS and
// CHANNEL_CALIBRATION records "Apply" and "Create Demo" put on the wire, the checks and their
// texts, the multi-selection that writes only what was set, the refresh that spares edited
// fields, the write the board never confirms, the calibration defaults the board sends late,
// dates in the board's zone, and the ribbon commands.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <cstring>
#include <map>

#include "protocol/ChannelNames.h"
#include "config/CustomNameStorage.h"
#include "config/GasTables.h"
#include "config/gui/DlgAddCustomName.h"
#include "config/gui/DlgAddGasRange.h"
#include "config/gui/DlgCustomGasRanges.h"
#include "config/gui/DlgChannelCalibration.h"
#include "config/gui/DlgChannelSettings.h"
#include "links/HardwarePoller.h"
#include "protocol/DateTime.h"
#include "protocol/RecordBytes.h"
#include "sim/BoardContent.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

namespace S = ChannelSettingsField;
namespace C = ChannelCalibrationField;

// Looks a widget up by object name below the parent; findChild gives nullptr when none has that
// name, so a renamed control fails at its first use.
template <class T> T* Child(QWidget* parent, const QString& name) { return parent->findChild<T*>(name); }

// Returns the first push button whose text matches exactly, dots included, so "Save...." and
// "Browse..." must be written as the dialog labels them; nullptr when none matches, and callers
// click the result without checking it.
QPushButton* Button(QWidget* dialog, const QString& text)
{
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Types into an edit (or an editable combo's edit) as the technician does: the old text
// selected and replaced.
void Type(QWidget* control, const QString& text)
{
    // An editable combo is reached through its own line edit; for any other widget edit stays null
    // and the check below fails. QVERIFY returns from this helper only, so the calling test goes
    // on, already marked failed.
    auto* edit = qobject_cast<QLineEdit*>(control);
    if (auto* combo = qobject_cast<QComboBox*>(control))
        edit = combo->lineEdit();
    QVERIFY(edit);
    edit->setFocus();
    // Selecting everything first makes the keys replace the old text: "10.0" then "12.5" gives
    // "12.5", not "10.012.5".
    edit->selectAll();
    // keyClicks with an empty string would type nothing and leave the old text, so an empty entry
    // is made by deleting the selection.
    if (text.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, text);
}

// Chooses a combo entry as a user would; setCurrentIndex alone does not emit activated, which Qt
// sends only for user choices, so it is emitted here to run whatever the dialog ties to a choice.
void Pick(QWidget* control, int index)
{
    auto* combo = qobject_cast<QComboBox*>(control);
    QVERIFY(combo);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

void PickGasRange(QWidget* control, int gasRange)
{
    // Picks by item data, not by row: findData gives the row holding that gas range, or -1 when
    // none has it, and Pick then leaves no entry current and emits activated(-1).
    auto* combo = qobject_cast<QComboBox*>(control);
    QVERIFY(combo);
    Pick(combo, combo->findData(gasRange));
}

// The channels selected in one step, as a click and shift-click would.
void SelectChannels(QWidget* dialog, std::initializer_list<int> channels)
{
    // Row c of the list is channel c (row 0 is 1A). All rows go into a single ClearAndSelect, so
    // the selection model reports one change with every channel rather than one change per row.
    auto* list = Child<QListWidget>(dialog, "channels");
    QItemSelection selection;
    for (int c : channels) {
        const QModelIndex index = list->model()->index(c, 0);
        selection.select(index, index);
    }
    list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

// A line edit's text, or otherwise the combo's shown text, which for an editable combo is what was
// typed; any other widget type is treated as a combo.
QString Text(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    return qobject_cast<QComboBox*>(control)->currentText();
}

// Collects the channel records the board received: a command in [firstCommand, firstCommand +
// kMaxChannels) carries channel (command - firstCommand), so firstCommand + 5 fills key 5 (2B). A
// later write to the same channel replaces the earlier entry, so each key holds the last record
// sent.
template <class R> std::map<int, R> Writes(const CSimulatedBoard& board, uint8_t firstCommand)
{
    std::map<int, R> out;
    for (const Received& r : ReceivedCommands(board))
        if (r.command >= firstCommand && r.command < firstCommand + kMaxChannels)
            out[r.command - firstCommand] = RecordFrom<R>(r.payload);
    return out;
}

// A modal dialog a test drives is closed however the driver leaves it, so a failed check
// never leaves the test waiting on it.
auto CloseWhenLeft(QDialog& dialog)
{
    // The guard holds the dialog by reference and runs when the returned object leaves scope; a
    // dialog already accepted or rejected is hidden and is left alone.
    return qScopeGuard([&dialog] {
        if (dialog.isVisible())
            dialog.reject();
    });
}

// The record's raw bytes, so the comparisons below see every byte, reserved ones included, not
// only the named fields.
template <class R> QByteArray Bytes(const R& r) { return QByteArray(reinterpret_cast<const char*>(&r), sizeof r); }

// Clears, in a copy, each alarm's s_reserved, s_reserved97 and s_reserved99. Expected records
// taken from the board go through this before being compared with what the dialog wrote, so those
// bytes are expected to be written as zero.
CHANNEL_SETTINGS Carried(CHANNEL_SETTINGS s)
{
    for (ALARM_SETTINGS& a : s.s_alarm)
        a.s_reserved = 0;
    s.s_reserved97 = 0;
    std::memset(s.s_reserved99, 0, sizeof s.s_reserved99);
    return s;
}

} // namespace

// Drives the channel settings and calibration dialogs against the simulated boards, checking the
// records that reach the board and the texts shown. Each test starts from init's factory board,
// and the prompt callbacks record what the dialogs say.
class ChannelDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    // The application under test, with its poller, simulator, gas tables and main frame; it is
    // created once for all tests.
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Every message a dialog shows through Prompts, in order; init clears it.
    QStringList m_messages;
    // Every question asked through Prompts, each answered with m_answer.
    QStringList m_questions;
    bool m_answer = true;
    // m_openPath answers the dialogs' open-file prompt and m_savePath their save-file prompt; an
    // empty path is what a test leaves when it does not set one.
    QString m_openPath;
    QString m_savePath;

    CDevice& Device() { return m_app->Poller()->Device(); }
    CGasTables& Tables() { return m_app->GasTables(); }
    // Defaults to the main board; tests on the sensor card pass Kind() or BoardKind::Sensor.
    CSimulatedBoard& Board(BoardKind kind = BoardKind::Main) { return *m_app->Simulator()->Board(kind); }
    // The board the PC is connected to, judged from the type the device reports.
    BoardKind Kind() { return Device().DeviceType() == DEVICE_TYPE_SENSOR ? BoardKind::Sensor : BoardKind::Main; }
    // Ends in "/" so file names can be appended directly, as in DataFolder() + "CustomNames.cfg".
    QString DataFolder() { return m_folders->DataFolder() + "/"; }

    DlgPrompts Prompts()
    {
        // Four callbacks, in DlgPrompts' order: a message is recorded; the save and open prompts
        // are answered from the path fields; a question is recorded and answered with m_answer.
        return {[this](const QString& text) { m_messages.append(text); },
                [this](const QString&) { return m_savePath; },
                [this](const QString&) { return m_openPath; },
                [this](const QString& question) {
                    m_questions.append(question);
                    return m_answer;
                }};
    }

    // Changes a channel's record on the board, as its own display would, and waits until the
    // PC has read it back.
    void EditChannel(int channel, const std::function<void(CHANNEL_SETTINGS&)>& edit)
    {
        // The record is edited in the board's own storage through the span, as the board's display
        // would. s is captured by reference so that the wait below compares against the edited
        // record.
        CHANNEL_SETTINGS s{};
        Board(Kind()).Edit([&](CBoardModel& m) {
            const auto command = static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + channel);
            std::span<uint8_t> held = m.StoredRecord(command);
            s = RecordFrom<CHANNEL_SETTINGS>(held);
            edit(s);
            // Copies the edited record back into the board's storage; the edit lambda only changed
            // the local copy.
            std::memcpy(held.data(), &s, sizeof s);
            m.MarkChanged(command);
        });
        // Byte for byte, so the test goes on only once the PC's copy holds every changed byte.
        QVERIFY(WaitFor([&] { return Bytes(Device().ReadChannelSettings(channel)) == Bytes(s); }));
    }

    void EditCalibration(int channel, const std::function<void(CHANNEL_CALIBRATION&)>& edit)
    {
        // Same steps as EditChannel, on the channel's calibration record.
        CHANNEL_CALIBRATION c{};
        Board(Kind()).Edit([&](CBoardModel& m) {
            const auto command = static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + channel);
            std::span<uint8_t> held = m.StoredRecord(command);
            c = RecordFrom<CHANNEL_CALIBRATION>(held);
            edit(c);
            std::memcpy(held.data(), &c, sizeof c);
            m.MarkChanged(command);
        });
        QVERIFY(WaitFor([&] { return Bytes(Device().ReadChannelCalibration(channel)) == Bytes(c); }));
    }

    void UseBoard(BoardKind kind)
    {
        // Picks the simulated board by its name in the connection list and waits for the device
        // type that board reports.
        QVERIFY(SelectBoard(*m_app, kind == BoardKind::Main ? "Simulated main board" : "Simulated sensor card",
                            kind == BoardKind::Main ? DEVICE_TYPE_MAIN : DEVICE_TYPE_SENSOR));
        // Every record read.
        QVERIFY(WaitFor([&] { return Device().AllChannelsIdle(); }));
    }

    // The board as it left the factory, every record read again.
    void FactoryBoard()
    {
        // Restores each board behaviour the tests change: writes confirmed, the standard
        // calibration defaults delay, and the main board's card slot layout.
        Board(Kind()).Edit([](CBoardModel& m) {
            m.SetChannelWritesConfirmed(true);
            m.SetCalibrationDefaultsDelay(CBoardModel::kCalibrationDefaultsTime);
            m.SetCardSlotTypes(MainCardSlots());
        });
        // Reinitialising makes the PC read every record again; the first wait lets the action
        // leave the pending queue before idleness is checked.
        Device().SendDeviceAction(DEVICE_ACTION_REINITIALIZE_ALL);
        QVERIFY(WaitFor([&] { return !Device().IsPending(CMD_DEVICE_ACTION); }));
        // The diagnostics read must also finish, so the card slot types the dialogs use for
        // channel names and head checks are current.
        QVERIFY(WaitFor([&] { return Device().AllChannelsIdle() && !Device().IsPending(CMD_READ_MAIN_DIAGNOSTICS); }));
        // Emptying the trace leaves Writes and CountReceived in each test seeing only that test's
        // own commands.
        Board(Kind()).ClearTrace();
    }

    // Clicks "Apply" (or another write) and waits until the write has ended.
    void RunWrite(CDlgChannelSettings& dialog, const QString& button)
    {
        Button(&dialog, button)->click();
        // The 15-second bound is longer than the 10-second wait for an unconfirmed write, so a
        // board that never confirms still lets this return.
        QVERIFY(WaitFor([&] { return !dialog.Writing(); }, 15000));
    }
    // For calibration the only write button is "Apply".
    void RunWrite(CDlgChannelCalibration& dialog)
    {
        Button(&dialog, "Apply")->click();
        QVERIFY(WaitFor([&] { return !dialog.Writing(); }, 15000));
    }

private slots:
    void initTestCase()
    {
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        // If startup fails, no test can run, so the whole case stops here.
        QVERIFY(m_app->InitInstance());
        UseBoard(BoardKind::Main);
    }

    void cleanupTestCase()
    {
        // The main frame is closed before the application that owns it is destroyed.
        m_app->MainFrame()->close();
        m_app.reset();
    }

    void init()
    {
        // SensorCardMultiSelection switches to the sensor card; the next test goes back to the
        // main board before the reset.
        if (Kind() != BoardKind::Main)
            UseBoard(BoardKind::Main);
        FactoryBoard();
        m_messages.clear();
        m_questions.clear();
        // Questions are answered yes unless a test says otherwise.
        m_answer = true;
        m_openPath.clear();
        m_savePath.clear();
    }

    void RibbonCommandsOpenTheChannelDialogs()
    {
        CMainFrame* frame = m_app->MainFrame();
        // Refreshes the commands' enabled states from the connected board before they are checked.
        frame->UpdateCommands();
        QString title;
        QAction* settings = frame->Commands()->Action(ID_BUTTON_CHANNEL_SETTINGS);
        QVERIFY(settings->isEnabled());
        // The handler is registered before trigger, because trigger opens the dialog modally and
        // returns only after the handler has rejected it.
        WhenOpen<CDlgChannelSettings>([&](CDlgChannelSettings& d) {
            title = d.windowTitle();
            d.reject();
        });
        settings->trigger();
        QCOMPARE(title, QString("Channel Configuration"));
        QAction* calibration = frame->Commands()->Action(ID_BUTTON_SENSOR_CALIBRATE);
        QVERIFY(calibration->isEnabled());
        WhenOpen<CDlgChannelCalibration>([&](CDlgChannelCalibration& d) {
            title = d.windowTitle();
            d.reject();
        });
        calibration->trigger();
        QCOMPARE(title, QString("Channel Calibration"));
    }

    void ChannelListNamesSlotsAndCards()
    {
        // The dialog is built without show(), which is enough to read its list and fields.
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        auto* list = Child<QListWidget>(&dialog, "channels");
        // 32 rows: 8 slots of 4 channels each.
        QCOMPARE(list->count(), 32);
        // Sensor cards in slots 1, 2, 4 and 6; relay cards and empty slots have Modbus channels.
        QCOMPARE(list->item(0)->text(), QString("1A s"));
        QCOMPARE(list->item(7)->text(), QString("2D s"));
        QCOMPARE(list->item(10)->text(), QString("3C m"));
        QCOMPARE(list->item(31)->text(), QString("8D m"));
        // The first channel is selected when the dialog opens, so the fields show 1A.
        QVERIFY(list->item(0)->isSelected());
        QCOMPARE(dialog.findChildren<QLabel*>().front()->text(), QString("Channels:"));
        // 1A: methane 0 to 100 %LEL in format 2, as the board holds it.
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Setpoint))), QString("10.0"));
        QCOMPARE(Text(dialog.Control(S::Location)), QString("Boiler Room"));
    }

    // One channel, one field set: the record on the wire is the board's with that field changed.
    void ApplyWritesExactlyTheFieldSet_data()
    {
        // field is a ChannelSettingsField index, kept as int so QTest can carry it.
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message"); // empty: accepted
        // Decimal setpoints are in display units, written in thousandths: "12.5" goes on the wire
        // as 12500.
        QTest::newRow("setpoint 1") << int(S::Alarm(0, S::Setpoint)) << "12.5" << "";
        QTest::newRow("on delay 59") << int(S::Alarm(0, S::OnDelay)) << "59" << "";
        QTest::newRow("on delay 900") << int(S::Alarm(1, S::OnDelay)) << "900" << "";
        QTest::newRow("off delay 1800") << int(S::Alarm(2, S::OffDelay)) << "1800" << "";
        // 1860 s is 31 minutes, not an allowed off delay; 960 s is 16 minutes, just past the 1 to
        // 15 minute run.
        QTest::newRow("off delay 1860") << int(S::Alarm(0, S::OffDelay)) << "1860"
                                        << "Enter a valid Alarm 1 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds).";
        QTest::newRow("off delay 960") << int(S::Alarm(1, S::OffDelay)) << "960"
                                       << "Enter a valid Alarm 2 Off Delay of 0 to 59 seconds or 1 to 15, 30, 45 or 60 minutes (in seconds).";
        // 1800 s (30 minutes) is an allowed off delay but not an allowed on delay, since on delays
        // stop at 15 minutes.
        QTest::newRow("on delay 1800") << int(S::Alarm(2, S::OnDelay)) << "1800"
                                       << "Enter a valid Alarm 3 On Delay of 0 to 59 seconds or 1 to 15 minutes (in seconds).";
        QTest::newRow("setpoint emptied") << int(S::Alarm(1, S::Setpoint)) << "" << "Enter a valid Alarm 2 setpoint";
        QTest::newRow("dead band") << int(S::DeadBand) << "1.5" << "";
        // 300 is above the largest address, 255.
        QTest::newRow("modbus address") << int(S::ModbusAddress) << "300" << "Enter an integer between 0 and 255.";
    }

    void ApplyWritesExactlyTheFieldSet()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QString, message);
        // The channel is selected explicitly even though 1A starts selected.
        const int channel = 1; // 1B: carbon monoxide, format 1
        // The board's record as the PC holds it, before the edit; the expected write is this
        // record with the one field changed.
        CHANNEL_SETTINGS expected = Device().ReadChannelSettings(channel);
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {channel});
        Type(dialog.Control(static_cast<std::size_t>(field)), text);
        RunWrite(dialog, "Apply");
        if (!message.isEmpty()) {
            QCOMPARE(m_messages, QStringList{message});
            // A refused field takes the focus back, so the technician lands on the value to
            // correct.
            QCOMPARE(dialog.focusWidget(), dialog.Control(static_cast<std::size_t>(field)));
            // Waits 300 ms so a write sent late after a refusal would still show up in the trace.
            QTest::qWait(300);
            QVERIFY(Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS).empty());
            QCOMPARE(CountReceived(Board(), CMD_ALARM_ACTION), 0);
            return;
        }
        QVERIFY(m_messages.isEmpty());
        // Turns the row's text into the stored number: "12.5" gives 12500 and "1.5" gives 1500,
        // while a text with no point, such as "59", is taken as it stands.
        const int32_t number = text.contains('.') ? static_cast<int32_t>(text.toDouble() * 1000) : text.toInt();
        switch (field) {
        case S::Alarm(0, S::Setpoint): expected.s_alarm[0].s_setpoint = number; break;
        case S::Alarm(0, S::OnDelay): expected.s_alarm[0].s_onDelay = static_cast<int16_t>(number); break;
        case S::Alarm(1, S::OnDelay): expected.s_alarm[1].s_onDelay = static_cast<int16_t>(number); break;
        case S::Alarm(2, S::OffDelay): expected.s_alarm[2].s_offDelay = static_cast<int16_t>(number); break;
        case S::DeadBand: expected.s_sensorDeadBand = number; break;
        // Every accepted row needs a case here; rows with a message have already returned above.
        default: QFAIL("no expected record for this row");
        }
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS);
        // Only the selected channel is written.
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Bytes(writes.at(channel)), Bytes(Carried(expected)));
        // After the write the board receives exactly one alarm action.
        QVERIFY(WaitFor([&] { return Board().Edit([](CBoardModel&) {}), CountReceived(Board(), CMD_ALARM_ACTION) == 1; }));
        // Once the write ends, the PC's copy of the channel equals what was sent.
        QCOMPARE(Bytes(Device().ReadChannelSettings(channel)), Bytes(Carried(expected)));
    }

    // The oxygen range of 25 % VOL on 1D (an oxygen head on a sensor card): its defaults, the
    // location kept, state Online.
    void ChoosingTheOxygenRangeWritesItsDefaults()
    {
        // Channel 3 is 1D, a sensor card slot channel.
        const int channel = 3;
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {channel});
        // Range 35 is the oxygen range; choosing it fills the fields at once with the range's
        // defaults, before anything is written.
        PickGasRange(dialog.Control(S::GasRange), 35);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Setpoint))), QString("19.5"));
        QCOMPARE(Text(dialog.Control(S::Alarm(1, S::Setpoint))), QString("17.0"));
        QCOMPARE(Text(dialog.Control(S::Alarm(2, S::Setpoint))), QString("23.5"));
        QCOMPARE(Text(dialog.Control(S::DeadBand)), QString("0.5"));
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Trigger))), QString("Decreasing"));
        QCOMPARE(Text(dialog.Control(S::Alarm(1, S::Trigger))), QString("Decreasing"));
        // Alarm 3 rises on an increase while alarms 1 and 2 are set below normal, so the triggers
        // differ.
        QCOMPARE(Text(dialog.Control(S::Alarm(2, S::Trigger))), QString("Increasing"));
        QCOMPARE(Text(dialog.Control(S::ZeroCorrection)), QString("Off"));
        QCOMPARE(Text(dialog.Control(S::ZeroFollower)), QString("Off"));
        RunWrite(dialog, "Apply");
        // The whole record comes from the range's defaults, not from the board's record, so only
        // the location and state are taken over. It is compared without Carried because the
        // defaults already hold what is sent.
        CHANNEL_SETTINGS expected = Tables().ChannelDefaults(35);
        // "Pump House" is 1D's location on the factory board, 10 bytes long.
        std::memcpy(expected.s_location, "Pump House", 10);
        expected.s_channelState = 2;
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Bytes(writes.at(channel)), Bytes(expected));
        // A trigger stored as 1 is shown as "Decreasing", and a dead band of 500 thousandths as
        // "0.5".
        QCOMPARE(expected.s_alarm[0].s_trigger, uint8_t{1});
        QCOMPARE(expected.s_sensorDeadBand, 500);
    }

    // Every selected channel must fit the head: a card slot channel and a Modbus channel
    // together take no head at all.
    void IncompatibleHeadsAreRefused_data()
    {
        QTest::addColumn<QList<int>>("channels");
        QTest::addColumn<int>("gasRange");
        QTest::addColumn<QString>("message");
        // 90: a T3A (Modbus) ammonia range; 47: RWGB methane (direct).
        QTest::newRow("card slot, Modbus head") << QList<int>{0} << 90 << "Select head type that is compatible with card slot.";
        QTest::newRow("Modbus channel, direct head") << QList<int>{10} << 47 << "Select head type that is compatible with MODBUS.";
        // With several channels selected, a single channel that does not fit is enough to refuse
        // the head, and the message names the kind of that channel: here 1A takes the direct head
        // but 3C does not.
        QTest::newRow("second channel on Modbus") << QList<int>{0, 10} << 47 << "Select head type that is compatible with MODBUS.";
        // Channel 4 is 2A, on a card slot, so a Modbus range fits 3C but not 2A.
        QTest::newRow("second channel on a card slot") << QList<int>{10, 4} << 90
                                                       << "Select head type that is compatible with card slot.";
    }

    void IncompatibleHeadsAreRefused()
    {
        QFETCH(QList<int>, channels);
        QFETCH(int, gasRange);
        QFETCH(QString, message);
        // Makes sure range 90 has the head value the Modbus rows expect.
        QVERIFY(Tables().Entry(90).m_head >= 4);
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        auto* list = Child<QListWidget>(&dialog, "channels");
        // The selection is changed item by item here, and the dialog is never shown.
        list->clearSelection();
        for (int c : channels)
            list->item(c)->setSelected(true);
        PickGasRange(dialog.Control(S::GasRange), gasRange);
        QCOMPARE(m_messages, QStringList{message});
        // After the refusal no gas range is current, so nothing from the refused range can be
        // applied.
        QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(S::GasRange))->currentIndex(), -1);
    }

    // Two channels differing in alarm 1's type; only the setpoint is changed: each keeps its type.
    void MultiSelectionWritesOnlyWhatWasSet()
    {
        // Gives 1B's alarm 1 a type of 1, so that 1A and 1B now differ in that field.
        EditChannel(1, [](CHANNEL_SETTINGS& s) { s.s_alarm[0].s_type = 1; });
        const CHANNEL_SETTINGS a = Device().ReadChannelSettings(0), b = Device().ReadChannelSettings(1);
        QVERIFY(a.s_alarm[0].s_type != b.s_alarm[0].s_type);
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {0, 1});
        // A field whose values differ across the selection shows nothing: combos have no current
        // entry, edits are empty.
        QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(S::Alarm(0, S::Type)))->currentIndex(), -1);
        // A field both channels share is shown.
        QCOMPARE(Text(dialog.Control(S::Location)), QString("Boiler Room"));
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Setpoint))), QString()); // methane and CO differ
        QCOMPARE(qobject_cast<QComboBox*>(dialog.Control(S::GasRange))->currentIndex(), -1);
        Type(dialog.Control(S::Alarm(0, S::Setpoint)), "15");
        RunWrite(dialog, "Apply");
        QVERIFY(m_messages.isEmpty());
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS);
        QCOMPARE(writes.size(), std::size_t{2});
        for (const auto& [channel, own] : {std::pair{0, a}, std::pair{1, b}}) {
            CHANNEL_SETTINGS expected = own;
            // "15" is written as 15000 to both channels; every other byte stays each channel's
            // own, alarm 1's type included.
            expected.s_alarm[0].s_setpoint = 15000;
            QCOMPARE(Bytes(writes.at(channel)), Bytes(Carried(expected)));
        }
    }

    // Differing fields nobody touched keep each channel's value; a field typed is written to all.
    void SensorCardMultiSelection()
    {
        // Switches to the sensor card and resets it; init switches back for the next test.
        UseBoard(BoardKind::Sensor);
        FactoryBoard();
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        auto* list = Child<QListWidget>(&dialog, "channels");
        // The sensor card lists four sensors, numbered from 1, under "Sensors:" rather than
        // "Channels:".
        QCOMPARE(list->count(), 4);
        QCOMPARE(list->item(0)->text(), QString("1"));
        QCOMPARE(dialog.findChildren<QLabel*>().front()->text(), QString("Sensors:"));
        std::map<int, CHANNEL_SETTINGS> own;
        for (int c : {1, 2, 3})
            own[c] = Device().ReadChannelSettings(c);
        // Sensors 2, 3 and 4 (rows 1 to 3) are selected; sensor 1 is not and must not be written.
        SelectChannels(&dialog, {1, 2, 3});
        Type(dialog.Control(S::Location), "Tank Farm South");
        // Entry 2 of alarm 3's strobe combo is written as s_strobe 2.
        Pick(dialog.Control(S::Alarm(2, S::Strobe)), 2);
        RunWrite(dialog, "Apply");
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(BoardKind::Sensor), CMD_WRITE_CHANNEL_SETTINGS);
        QCOMPARE(writes.size(), std::size_t{3});
        for (auto& [channel, expected] : own) {
            // The whole location field is cleared first, so no byte of the old name is left behind
            // the new one.
            std::memset(expected.s_location, 0, sizeof expected.s_location);
            std::memcpy(expected.s_location, "Tank Farm South", 15);
            expected.s_alarm[2].s_strobe = 2;
            QCOMPARE(Bytes(writes.at(channel)), Bytes(Carried(expected)));
        }
        // One alarm action follows the three-channel write, not one per channel.
        QVERIFY(WaitFor([&] { return CountReceived(Board(BoardKind::Sensor), CMD_ALARM_ACTION) == 1; }));
    }

    // The one-second refresh takes the board's changes, but never over a field being edited.
    void RefreshSparesEditedFields()
    {
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        // Typed but not applied: the setpoint field now counts as edited.
        Type(dialog.Control(S::Alarm(0, S::Setpoint)), "33");
        EditChannel(0, [](CHANNEL_SETTINGS& s) {
            s.s_alarm[0].s_setpoint = 44000;
            s.s_alarm[1].s_setpoint = 55000;
            std::memcpy(s.s_location, "Boiler Room West", 16);
        });
        // Allows three seconds, enough for the one-second refresh to show the board's new
        // location.
        QVERIFY(WaitFor([&] { return Text(dialog.Control(S::Location)) == "Boiler Room West"; }, 3000));
        QCOMPARE(Text(dialog.Control(S::Alarm(1, S::Setpoint))), QString("55.0"));
        // The edited field keeps the text exactly as typed, not the board's 44000 and not
        // reformatted to "33.0".
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Setpoint))), QString("33"));
        RunWrite(dialog, "Apply");
        const CHANNEL_SETTINGS written = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS).at(0);
        // Apply sends the typed value ("33" becomes 33000) and the board's newer value for the
        // field that was not touched.
        QCOMPARE(written.s_alarm[0].s_setpoint, 33000);
        QCOMPARE(written.s_alarm[1].s_setpoint, 55000);
        // After Apply the refresh shows the board again everywhere.
        QVERIFY(dialog.SetFields().none());
    }

    // A board that never confirms: after the 10-second bound the alarm action goes and the
    // dialog names the channels.
    void UnconfirmedWriteNamesTheChannels()
    {
        int actionsBefore = 0;
        // Confirmations are switched off, and the count of channel-written actions is taken first
        // so the check below counts only this test's action.
        Board().Edit([&](CBoardModel& m) {
            m.SetChannelWritesConfirmed(false);
            actionsBefore = m.AlarmActionCount(ALARM_ACTION_CHANNELS_WRITTEN);
        });
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        // Channels 0 and 5 are 1A and 2B, the names the message must give.
        SelectChannels(&dialog, {0, 5});
        Pick(dialog.Control(S::NoiseFilter), 6);
        Button(&dialog, "Apply")->click();
        // While the write runs, the dialog reports that it is writing and Apply is disabled, so it
        // cannot be started twice.
        QVERIFY(dialog.Writing());
        QVERIFY(!Button(&dialog, "Apply")->isEnabled());
        // Cancelling during the write does not close the window.
        dialog.reject();
        QVERIFY2(dialog.isVisible(), "the window stays while the board is waited for");
        // The wait ends only after the bound passes without a confirmation.
        QVERIFY(WaitFor([&] { return !dialog.Writing(); }, 15000));
        QCOMPARE(m_messages,
                 QStringList{"The board has not confirmed the write to channels 1A, 2B; they may not hold what was sent."});
        QVERIFY(WaitFor([&] { return CountReceived(Board(), CMD_ALARM_ACTION) == 1; }));
        int actions = 0;
        Board().Edit([&](CBoardModel& m) { actions = m.AlarmActionCount(ALARM_ACTION_CHANNELS_WRITTEN); });
        // The alarm action is sent once even though the write was never confirmed.
        QCOMPARE(actions - actionsBefore, 1);
    }

    // Sensor cards in slots 1 and 3 only: Create Demo asks, then writes 1A-1D and 3A-3D.
    void CreateDemoAsksAndWritesTheCardSlotChannels()
    {
        Board().Edit([](CBoardModel& m) {
            // Sensor cards in slots 1 and 3, relay cards in 2 and 6, the rest empty.
            m.SetCardSlotTypes({CARD_SLOT_SENSOR, CARD_SLOT_RELAY, CARD_SLOT_SENSOR, CARD_SLOT_EMPTY, CARD_SLOT_EMPTY,
                                CARD_SLOT_RELAY, CARD_SLOT_EMPTY, CARD_SLOT_EMPTY});
        });
        Device().RequestRead(CMD_READ_MAIN_DIAGNOSTICS);
        // Waits until the PC has read the new layout, with slot 2 (index 1) now a relay card, so
        // the dialog builds its channel list from it.
        QVERIFY(WaitFor([&] { return Device().Read(&DeviceImage::mainDiagnostics).m_cardSlotTypes[1] == CARD_SLOT_RELAY; }));
        // The trace is emptied after the diagnostics read, so only the dialog's own writes remain
        // in it.
        Board().ClearTrace();
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        // The first answer is No: the question is asked and nothing is written.
        m_answer = false;
        Button(&dialog, "Create Demo")->click();
        const QString question =
            "Create Demo overwrites the settings of 8 channels of the board (1A, 1B, 1C, 1D, 3A, 3B, 3C, 3D). Continue?";
        QCOMPARE(m_questions, QStringList{question});
        QVERIFY(!dialog.Writing());
        // Waits 300 ms so any write sent late would still reach the trace.
        QTest::qWait(300);
        QVERIFY(Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS).empty());

        m_answer = true;
        RunWrite(dialog, "Create Demo");
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS);
        QList<int> written;
        for (const auto& [channel, record] : writes)
            written.append(channel);
        // Channels 0 to 3 and 8 to 11, that is 1A-1D and 3A-3D; channels on relay and empty slots
        // are left alone.
        QCOMPARE(written, (QList<int>{0, 1, 2, 3, 8, 9, 10, 11}));
        // Five of the eight demo channels, each with its gas range and location: channel 8 is 3A,
        // getting range 35 and "Boiler Room 5".
        const struct {
            int channel;
            int gasRange;
            const char* location;
        } demo[] = {{0, 26, "Boiler Room 1"}, {1, 33, "Pump Room 1"}, {3, 47, "Pump Room 2"}, {8, 35, "Boiler Room 5"},
                    {11, 47, "Pump Room 6"}};
        for (const auto& d : demo) {
            // Each demo record is the range's defaults with the location and state 2 (Online) set,
            // compared without Carried as in ChoosingTheOxygenRangeWritesItsDefaults.
            CHANNEL_SETTINGS expected = Tables().ChannelDefaults(d.gasRange);
            std::memcpy(expected.s_location, d.location, std::strlen(d.location));
            expected.s_channelState = 2;
            QCOMPARE(Bytes(writes.at(d.channel)), Bytes(expected));
        }
        // The eight writes are followed by a single alarm action.
        QVERIFY(WaitFor([&] { return CountReceived(Board(), CMD_ALARM_ACTION) == 1; }));
        QVERIFY(m_messages.isEmpty());
    }

    // "Save...." writes the record Apply would build, without touching the board; "Browse..."
    // shows a file's record, which Apply then writes as a whole to the selected channel.
    void SaveAndBrowseCarryAChannelToAnother()
    {
        // The path the save prompt will return.
        m_savePath = DataFolder() + "channel-1A.cfg";
        CHANNEL_SETTINGS expected = Device().ReadChannelSettings(0);
        // The record that Save is expected to hold: 1A with alarm 1's setpoint at 12.5, i.e.
        // 12500.
        expected.s_alarm[0].s_setpoint = 12500;
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {0});
        Type(dialog.Control(S::Alarm(0, S::Setpoint)), "12.5");
        // The button text ends in four dots.
        Button(&dialog, "Save....")->click();
        QVERIFY(m_messages.isEmpty());
        QVERIFY(QFile::exists(m_savePath));
        QTest::qWait(300);
        // Saving writes nothing to the board, even after 300 ms.
        QVERIFY(Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS).empty());

        SelectChannels(&dialog, {2});
        // 1C must differ from the saved record beforehand, or the final write would prove nothing.
        QVERIFY(Bytes(Carried(Device().ReadChannelSettings(2))) != Bytes(Carried(expected)));
        m_openPath = m_savePath;
        // Browse reads the file given by the open prompt and only fills the fields.
        Button(&dialog, "Browse...")->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(Text(dialog.Control(S::Alarm(0, S::Setpoint))), QString("12.5"));
        // The location too comes from the file: 1A's, not 1C's.
        QCOMPARE(Text(dialog.Control(S::Location)), QString("Boiler Room"));
        QVERIFY(Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS).empty());
        RunWrite(dialog, "Apply");
        const auto writes = Writes<CHANNEL_SETTINGS>(Board(), CMD_WRITE_CHANNEL_SETTINGS);
        QCOMPARE(writes.size(), std::size_t{1});
        // Apply sends the file's whole record to 1C.
        QCOMPARE(Bytes(writes.at(2)), Bytes(Carried(expected)));
        QFile::remove(m_savePath);
    }

    // A gas the tables do not know, from a newer board, is shown as a custom gas.
    void UnknownGasIsShownAsACustomGas()
    {
        // Gives 2A a 16-character gas name that is not in the tables, with the rest of the name
        // field cleared.
        EditChannel(4, [](CHANNEL_SETTINGS& s) {
            std::memset(s.s_sensorGasName, 0, sizeof s.s_sensorGasName);
            std::memcpy(s.s_sensorGasName, "Xenon Difluoride", 16);
        });
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        SelectChannels(&dialog, {4});
        const QString shown = Text(dialog.Control(S::GasRange));
        // The range is shown with its "4-20: " head prefix followed by the name the board sent.
        QVERIFY2(shown.startsWith("4-20: Xenon Difluoride"), qPrintable(shown));
        const int gas = Tables().GasIndex("Xenon Difluoride");
        // Resolving the channel adds the name to the tables at or after kBuiltInGasCount, where
        // custom gases begin.
        QVERIFY(gas >= kBuiltInGasCount);
        bool listed = false;
        // 2A's head is 3, so the new gas must be listed, marked custom, for head 3.
        for (const NameListItem& item : Tables().GasListForHead(3))
            listed = listed || (item.text == "Xenon Difluoride" && item.custom);
        QVERIFY(listed);
    }

    // "Custom...": the add dialogs' checks and texts, whole names found (a 20-character gas, a
    // 6-character unit), a gas in use not deleted; OK saves the names file, Cancel reads it back.
    void CustomGasDialogsSaveOnOkAndReloadOnCancel()
    {
        // The custom names before the test, put back at the end so later tests do not see what
        // this one adds.
        const CustomNames before = Tables().Custom();
        const QString namesFile = DataFolder() + "CustomNames.cfg";
        // No names file at the start, so the file read below can only have been written by this
        // test's OK.
        QFile::remove(namesFile);
        // The gas name has 20 characters and the unit 6, the lengths the whole-name checks are
        // about.
        const std::string gasName = "Nitrogen Trifluoride", unitName = "mg/Nm3";
        CDlgChannelSettings dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        // Opening resolved the board's channels: gases the tables did not know are custom now.
        const CustomNames opened = Tables().Custom();

        QString rangeText;
        // Each handler is registered before the click that opens its dialog modally; CloseWhenLeft
        // closes the dialog even if a check inside fails.
        WhenOpen<CDlgCustomGasRanges>([&](CDlgCustomGasRanges& ranges) {
            const auto close = CloseWhenLeft(ranges);
            QCOMPARE(ranges.windowTitle(), QString("Custom Gas Ranges"));
            WhenOpen<CDlgAddCustomGas>([&](CDlgAddCustomGas& add) {
                const auto closeAdd = CloseWhenLeft(add);
                QCOMPARE(add.windowTitle(), QString("Add Custom Gas"));
                // Three tries on one dialog: empty gives "Please enter a gas name.", "methane"
                // gives "Gas Name already exists.", and only the third is accepted, since accept
                // leaves the dialog open after a refused entry.
                for (const char* typed : {"", "methane", "Nitrogen Trifluoride"}) {
                    Type(Child<QLineEdit>(&add, "name"), typed);
                    add.accept();
                }
            });
            Button(&ranges, "Add Gas...")->click();
            WhenOpen<CDlgAddCustomUnit>([&](CDlgAddCustomUnit& add) {
                const auto closeAdd = CloseWhenLeft(add);
                QCOMPARE(add.windowTitle(), QString("Add Custom Unit"));
                for (const char* typed : {"", "PPM", "mg/Nm3"}) {
                    Type(Child<QLineEdit>(&add, "name"), typed);
                    add.accept();
                }
            });
            Button(&ranges, "Add Unit...")->click();
            WhenOpen<CDlgAddGasRange>([&](CDlgAddGasRange& add) {
                const auto closeAdd = CloseWhenLeft(add);
                QCOMPARE(add.windowTitle(), QString("Add Custom Gas Range"));
                // Accepting before choosing anything gives "Please select an input."
                add.accept();
                // Entry 5 of the type combo gives a range with head 5, as the saved file shows.
                Pick(Child<QComboBox>(&add, "type"), 5);
                Type(Child<QComboBox>(&add, "gas"), QString::fromStdString(gasName));
                Type(Child<QComboBox>(&add, "unit"), QString::fromStdString(unitName));
                // "12" gives a range of 12000, and the format is chosen on its own as 2, without
                // being picked.
                Type(Child<QLineEdit>(&add, "range"), "12");
                QCOMPARE(Child<QComboBox>(&add, "format")->currentIndex(), 2);
                add.accept();
            });
            Button(&ranges, "Add Range...")->click();
            auto* rangeList = Child<QListWidget>(&ranges, "customGasRanges");
            // Exactly one range more than when the dialog was opened.
            QCOMPARE(rangeList->count(), static_cast<int>(opened.ranges.size()) + 1);
            const QList<QListWidgetItem*> added = rangeList->findItems("T3A: Nitrogen Trifluoride", Qt::MatchStartsWith);
            QCOMPARE(added.size(), 1);
            rangeText = added.front()->text();
            // The gas stays while the range uses it.
            auto* gasList = Child<QListWidget>(&ranges, "customGases");
            const QList<QListWidgetItem*> gas = gasList->findItems(QString::fromStdString(gasName), Qt::MatchExactly);
            QCOMPARE(gas.size(), 1);
            gas.front()->setSelected(true);
            // Deleting a gas still used by a range is refused with a message naming that range;
            // the gas stays in the list.
            Button(&ranges, "Delete")->click();
            QCOMPARE(gasList->findItems(QString::fromStdString(gasName), Qt::MatchExactly).size(), 1);
            // OK saves the names file.
            ranges.accept();
        });
        Button(&dialog, "Custom...")->click();
        // The messages come in the order the steps above were taken.
        QCOMPARE(m_messages, (QStringList{"Please enter a gas name.", "Gas Name already exists.", "Please enter a unit name.",
                                          "Unit Name already exists.", "Please select an input.",
                                          "The custom gas Nitrogen Trifluoride is used by the custom gas range " + rangeText +
                                              "; delete that range with it."}));
        QVERIFY2(m_questions.isEmpty(), "the whole gas and unit names were found");
        QCOMPARE(rangeText, QString("T3A: Nitrogen Trifluoride 12.0mg/Nm3"));

        // OK saved the file: the gas, the unit and the range that uses them.
        QFile file(namesFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        file.close();
        // The saved file is parsed with the storage's own reader, so the check covers what a later
        // load would see.
        const CCustomNameStorage::Parsed saved = CCustomNameStorage::Parse(
            std::span(reinterpret_cast<const uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
        QVERIFY(saved.status == CCustomNameStorage::Status::Loaded);
        QCOMPARE(saved.names.gases.size(), opened.gases.size() + 1);
        // The gas name fills all kCustomGasNameSize (20) bytes of its field, so it is read back at
        // that fixed length.
        QCOMPARE(std::string(saved.names.gases.back().data(), kCustomGasNameSize), gasName);
        // The unit is compared over its own 6 bytes only.
        QCOMPARE(std::string(saved.names.units.back().data(), unitName.size()), unitName);
        const GAS_RANGE range = saved.names.ranges.back();
        QCOMPARE(int{range.m_head}, 5);
        QCOMPARE(Tables().GasName(range.m_gasIndex), gasName);
        QCOMPARE(Tables().UnitName(range.m_unitIndex), unitName);
        QCOMPARE(range.m_range, 12000);
        QCOMPARE(int{range.m_format}, 2);
        // The main dialog's range list includes the new range as soon as the custom dialog closes
        // with OK.
        QVERIFY(qobject_cast<QComboBox*>(dialog.Control(S::GasRange))->findText(rangeText) >= 0);

        // Cancel drops what was added and reads the file back.
        m_messages.clear();
        WhenOpen<CDlgCustomGasRanges>([&](CDlgCustomGasRanges& ranges) {
            const auto close = CloseWhenLeft(ranges);
            WhenOpen<CDlgAddCustomGas>([&](CDlgAddCustomGas& add) {
                const auto closeAdd = CloseWhenLeft(add);
                // A gas added and then cancelled.
                Type(Child<QLineEdit>(&add, "name"), "Dropped Gas");
                add.accept();
            });
            Button(&ranges, "Add Gas...")->click();
            // The gas is in the list while the dialog is open.
            QCOMPARE(Child<QListWidget>(&ranges, "customGases")->findItems("Dropped Gas", Qt::MatchExactly).size(), 1);
            ranges.reject();
        });
        // Cancel says nothing, drops the gas from the tables, and leaves the file on disk byte for
        // byte as OK saved it.
        Button(&dialog, "Custom...")->click();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(Tables().GasIndex("Dropped Gas"), 255);
        QCOMPARE(Tables().Custom().gases.size(), saved.names.gases.size());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), bytes);
        file.close();

        // Puts back the names held before and removes the file, so later tests start without them.
        Tables().ReplaceCustom(before);
        QFile::remove(namesFile);
    }

    // ---------------------------------------------------------------- calibration

    void CalibrationGreyRowsCannotBeSelected()
    {
        // Built from the same 32 channels as the settings dialog.
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.show();
        auto* list = Child<QListWidget>(&dialog, "channels");
        QCOMPARE(list->count(), 32);
        // 4D is not used: grey and unselectable; 4A (slot 4, online) can be selected.
        QListWidgetItem* unused = list->item(15);
        QVERIFY(!(unused->flags() & Qt::ItemIsSelectable));
        // Unused rows are drawn in mid-grey, 128 for each colour.
        QCOMPARE(unused->foreground().color(), QColor(128, 128, 128));
        QVERIFY(list->item(12)->flags() & Qt::ItemIsSelectable);
        QVERIFY(list->item(0)->isSelected());
        // Picking only grey rows keeps the last channel.
        SelectChannels(&dialog, {5});
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(unused).center());
        // The click neither selects the grey row nor clears the selection, so 2B stays the only
        // channel.
        QCOMPARE(list->selectedItems().size(), 1);
        QVERIFY(list->item(5)->isSelected());
        QVERIFY(!unused->isSelected());
    }

    void CalibrationAdcTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("stored"); // -1: refused
        // A decimal is accepted and its fraction dropped, not rounded: "2345.9" is stored as 2345,
        // not 2346.
        QTest::newRow("2345.9") << "2345.9" << 2345;
        // A letter anywhere refuses the entry, and nothing is written.
        QTest::newRow("23a4") << "23a4" << -1;
    }

    void CalibrationAdcTexts()
    {
        QFETCH(QString, text);
        QFETCH(int, stored);
        // 1A, the channel selected when the dialog opens.
        const CHANNEL_CALIBRATION own = Device().ReadChannelCalibration(0);
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        Type(dialog.Control(C::AdcZero), text);
        RunWrite(dialog);
        const auto writes = Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION);
        if (stored < 0) {
            QCOMPARE(m_messages, QStringList{"Enter a valid Calibrated ADC Zero."});
            QVERIFY(writes.empty());
            return;
        }
        CHANNEL_CALIBRATION expected = own;
        // Only the ADC zero changes; the rest of the board's record is written back as it was.
        expected.s_calibratedAdcZero = static_cast<uint16_t>(stored);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(Bytes(writes.at(0)), Bytes(expected));
    }

    // 2A is an ammonia 4-20 mA transmitter: no readings or ADC points of its own.
    void CalibrationHeadsAbove2WriteNoReadings()
    {
        const int channel = 4;
        // A precondition: 2A's head is 3.
        QCOMPARE(int{Device().ReadChannelSettings(channel).s_sensorHead}, 3);
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {channel});
        // For this head the reading and ADC fields are empty and disabled, but the status can
        // still be set.
        QCOMPARE(Text(dialog.Control(C::Zero)), QString());
        QVERIFY(!dialog.Control(C::Zero)->isEnabled());
        QVERIFY(!dialog.Control(C::AdcZero)->isEnabled());
        QVERIFY(dialog.Control(C::Status)->isEnabled());
        // Entry 2 of the status combo is written as status 2.
        Pick(dialog.Control(C::Status), 2);
        RunWrite(dialog);
        const CHANNEL_CALIBRATION w = Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION).at(channel);
        // Whatever the board held, the record sent carries these fixed values in the readings, ADC
        // points and LEL current, and 0 as the offset.
        QCOMPARE(w.s_calibratedZeroSensorReading, -1);
        QCOMPARE(w.s_calibratedSpanSensorReading, -1);
        QCOMPARE(w.s_calibratedMinimumSensorReading, -1);
        QCOMPARE(w.s_calibratedMaximumSensorReading, -1);
        QCOMPARE(w.s_calibratedAutoCal, -1);
        QCOMPARE(int{w.s_calibratedAdcZero}, 65535);
        QCOMPARE(int{w.s_calibratedAdcSpan}, 65535);
        QCOMPARE(int{w.s_lelCurrent}, 65535);
        QCOMPARE(int{w.s_calibratedAdcOffset}, 0);
        QCOMPARE(int{w.s_calibrationStatus}, 2);
    }

    // Shown in the board's zone and written back unchanged, milliseconds and all.
    void CalibrationDatesSurviveApplyInTheBoardsZone()
    {
        // 1704067200000 ms is midnight on 1 January 2024 UTC; 456 ms more tests that milliseconds
        // survive.
        const int64_t install = 1704067200000LL + 456; // 2024-01-01 00:00:00.456 UTC
        EditCalibration(0, [&](CHANNEL_CALIBRATION& c) { c.s_installDate = install; });
        // Sets the board's clock to zone index 5, and the wait below makes sure the PC has read
        // the zone before the dialog opens.
        Device().Write(CMD_SET_CLOCK, DEVICE_CLOCK{0, 5, {}, 2}); // the board in Pacific time
        QVERIFY(WaitFor([&] { return Device().TimeZone().Current().m_index == 5; }));
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        auto* picker = Child<QDateTimeEdit>(&dialog, "installDate");
        // Midnight UTC is 16:00 on 31 December in a zone 8 hours behind. The picker holds that
        // wall-clock time tagged as UTC, so no second zone conversion is made.
        QCOMPARE(picker->dateTime(), QDateTime(QDate(2023, 12, 31), QTime(16, 0, 0), Qt::UTC));
        QCOMPARE(Child<QLabel>(&dialog, "dateZone")->text(), QString("Dates are in the board's time zone (-8 Pacific)."));
        // Span "40" is written as 40000.
        Type(dialog.Control(C::Span), "40");
        RunWrite(dialog);
        const CHANNEL_CALIBRATION w = Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION).at(0);
        // The untouched install date goes back exactly, the 456 ms the picker cannot show
        // included.
        QCOMPARE(w.s_installDate, install);
        QCOMPARE(w.s_calibratedSpanSensorReading, 40000);

        // A date set on the picker is read in the same zone.
        Board().ClearTrace();
        // 12:00 on 1 July in the board's zone is read with that zone's offset on that date, seven
        // hours, so it is sent as 19:00 UTC.
        picker->setDateTime(QDateTime(QDate(2024, 7, 1), QTime(12, 0, 0), Qt::UTC));
        RunWrite(dialog);
        const CHANNEL_CALIBRATION set = Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION).at(0);
        QCOMPARE(set.s_installDate, MsFromCivil(2024, 7, 1, 19, 0, 0));
    }

    // Differing offsets and dates show nothing and stay each channel's own.
    void CalibrationMultiSelectionKeepsWhatDiffers()
    {
        // 1B gets a different ADC offset and a calibrate date one hour (3600000 ms) later than
        // before.
        EditCalibration(1, [](CHANNEL_CALIBRATION& c) {
            c.s_calibratedAdcOffset = 77;
            c.s_calibrateDate += 3600000;
        });
        const CHANNEL_CALIBRATION a = Device().ReadChannelCalibration(0), b = Device().ReadChannelCalibration(1);
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {0, 1});
        QCOMPARE(Text(dialog.Control(C::AdcOffset)), QString());
        // A date that differs across the selection shows the text "(differs)".
        QCOMPARE(Child<QDateTimeEdit>(&dialog, "calibrateDate")->text(), QString("(differs)"));
        // Only the reason is set, as entry 2.
        Pick(dialog.Control(C::Reason), 2);
        RunWrite(dialog);
        QVERIFY(m_messages.isEmpty());
        const auto writes = Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION);
        for (const auto& [channel, own] : {std::pair{0, a}, std::pair{1, b}}) {
            CHANNEL_CALIBRATION expected = own;
            // Each channel keeps the top bit (0x80) of its own reason, and the rest becomes 2:
            // 0x81 would be written as 0x82, 0x01 as 0x02.
            expected.s_calibrationReason = static_cast<uint8_t>((own.s_calibrationReason & 0x80) | 2);
            QCOMPARE(Bytes(writes.at(channel)), Bytes(expected));
        }
    }

    // The board takes 1.5 s to work out the defaults; they are shown once it has sent them.
    void CalibrationDefaultsWaitForTheBoard()
    {
        // The board now answers the defaults request 1.5 s late.
        Board().Edit([](CBoardModel& m) { m.SetCalibrationDefaultsDelay(std::chrono::milliseconds(1500)); });
        CDlgChannelCalibration dialog(Device(), Tables(), DataFolder());
        dialog.SetPrompts(Prompts());
        dialog.show();
        SelectChannels(&dialog, {0}); // 1A: methane, RWGB head
        Button(&dialog, "Defaults")->click();
        // Right after the click the dialog reports that it is waiting; the 8-second bound leaves
        // plenty beyond the 1.5 s.
        QVERIFY(dialog.FetchingDefaults());
        QVERIFY(WaitFor([&] { return !dialog.FetchingDefaults(); }, 8000));
        QVERIFY(m_messages.isEmpty());
        // The expected defaults are worked out the way the board would, from a record holding only
        // the resolved range's head and range.
        const GAS_RANGE gas = Tables().Entry(Tables().ResolveChannel(Device().ReadChannelSettings(0)).index);
        CHANNEL_SETTINGS asked{};
        asked.s_sensorHead = gas.m_head;
        asked.s_sensorRange = gas.m_range;
        const CHANNEL_CALIBRATION expected = FactoryCalibrationDefaults(asked);
        QCOMPARE(Text(dialog.Control(C::AdcZero)), QString::number(expected.s_calibratedAdcZero));
        QCOMPARE(Text(dialog.Control(C::AdcSpan)), QString::number(expected.s_calibratedAdcSpan));
        QCOMPARE(Text(dialog.Control(C::LelCurrent)), QString::number(expected.s_lelCurrent));
        // The request named the range's head, range and gas.
        bool requested = false;
        for (const Received& r : ReceivedCommands(Board()))
            if (r.command == CMD_REQUEST_CALIBRATION_DEFAULTS)
                requested = r.payload[0] == 1 && r.payload[2] == gas.m_head &&
                            RecordFrom<int32_t>(std::span(r.payload).subspan(4, 4)) == gas.m_range &&
                            std::memcmp(r.payload.data() + 8, "Methane", 7) == 0;
        QVERIFY(requested);
        // Nothing is written until Apply.
        QVERIFY(Writes<CHANNEL_CALIBRATION>(Board(), CMD_WRITE_CHANNEL_CALIBRATION).empty());
    }
};

// Creates the application environment the GUI test needs and runs every private slot of the class.
OLVANE_GUI_TEST_MAIN(ChannelDialogsTest)
#include "ChannelDialogsTest.moc"
