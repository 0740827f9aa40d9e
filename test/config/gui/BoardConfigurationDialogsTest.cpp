// The six device configuration and hardware settings dialogs against the simulated controller:
// the main board over the HID socket seam, the relay and sensor cards over pseudo-terminals.
// What each dialog shows of the board's record, the exact record bytes OK and Apply put on the
// wire, the refused entries with their texts and focused controls, Defaults, Save and Browse,
// and a board that refuses the write.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <functional>

#include "config/gui/DlgDeviceConfigurationMain.h"
#include "config/gui/DlgDeviceConfigurationRelay.h"
#include "config/gui/DlgDeviceConfigurationSensor.h"
#include "config/gui/DlgHardwareSettingsMain.h"
#include "config/gui/DlgHardwareSettingsRelay.h"
#include "config/gui/DlgHardwareSettingsSensor.h"
#include "protocol/Device.h"
#include "sim/BoardContent.h"
#include "sim/FaultPlan.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/CommandTable.h"

namespace {

// Ties a simulated board kind to its entry in the device list and to the device type that is
// passed with it to SelectBoard.
struct Board {
    BoardKind kind;
    const char* entry; // the device list's entry
    int32_t layout;
};
const Board kMain{BoardKind::Main, "Simulated main board", DEVICE_TYPE_MAIN};
const Board kRelay{BoardKind::Relay, "Simulated relay card", DEVICE_TYPE_RELAY};
const Board kSensor{BoardKind::Sensor, "Simulated sensor card", DEVICE_TYPE_SENSOR};

// Copies the record's sizeof bytes as they lie in memory. The tests compare these bytes with what
// the board stores and receives.
template <class R> std::vector<uint8_t> Bytes(const R& record)
{
    const auto* p = reinterpret_cast<const uint8_t*>(&record);
    return {p, p + sizeof record};
}

// The factory record of a kind, as the simulated boards start with it.
std::vector<uint8_t> Factory(ConfigFileKind kind)
{
    // A kind without a factory record gives an empty vector.
    switch (kind) {
    case ConfigFileKind::MainConfiguration: return Bytes(FactoryMainConfiguration());
    case ConfigFileKind::RelayConfiguration: return Bytes(FactoryRelayConfiguration());
    case ConfigFileKind::SensorConfiguration: return Bytes(FactorySensorConfiguration());
    case ConfigFileKind::MainHardwareSettings: return Bytes(FactoryMainHardwareSettings());
    case ConfigFileKind::RelayHardwareSettings: return Bytes(FactoryRelayHardwareSettings());
    case ConfigFileKind::SensorHardwareSettings: return Bytes(FactorySensorHardwareSettings());
    default: return {};
    }
}

// Main and relay kinds pick their own board; every other kind, including both sensor kinds, falls
// to the sensor card.
const Board& BoardOf(ConfigFileKind kind)
{
    switch (kind) {
    case ConfigFileKind::MainConfiguration:
    case ConfigFileKind::MainHardwareSettings: return kMain;
    case ConfigFileKind::RelayConfiguration:
    case ConfigFileKind::RelayHardwareSettings: return kRelay;
    default: return kSensor;
    }
}

// Returns null when the id has no control or its control is not a line edit. The Defaults test
// relies on this to find the first edit.
QLineEdit* EditOf(CDlgBoardConfiguration& d, int id) { return qobject_cast<QLineEdit*>(d.Control(id)); }

// Every control's state as text, in id order: what Save and Browse must carry over.
QStringList ControlStates(CDlgBoardConfiguration& d)
{
    // Keeps only widgets whose object name is a number that Control() maps back to the same
    // widget, so labels and inner widgets are skipped. Edits give their text, check boxes their
    // state and combos their index.
    QStringList out;
    for (QWidget* w : d.findChildren<QWidget*>()) {
        bool number = false;
        const int id = w->objectName().toInt(&number);
        if (!number || d.Control(id) != w)
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            out << QString("%1=%2").arg(id).arg(e->text());
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            out << QString("%1=%2").arg(id).arg(check->isChecked());
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            out << QString("%1=%2").arg(id).arg(combo->currentIndex());
    }
    // Sorting makes two dialogs compare equal whatever order findChildren returns their widgets
    // in.
    out.sort();
    return out;
}

// One change of a control: an edit's text, or a check box's state or combo's index.
struct Change {
    int control;
    QString text;
    // The default of -1 is unused by edits. On a check box it unchecks, since only 1 checks, and
    // on a combo it clears the selection.
    int choice = -1;
};

// Writes each change into its control according to the control's widget type. QVERIFY2 reports an
// id that has no control.
void Apply(CDlgBoardConfiguration& d, const std::vector<Change>& changes)
{
    for (const Change& c : changes) {
        QWidget* w = d.Control(c.control);
        QVERIFY2(w, qPrintable(QString::number(c.control)));
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(c.text);
        else if (auto* check = qobject_cast<QCheckBox*>(w))
            check->setChecked(c.choice == 1);
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            combo->setCurrentIndex(c.choice);
    }
}

} // namespace

// Runs one application against the simulator for all the slots. Prompts are captured instead of
// shown: messages collect in m_messages, and the file prompts answer with m_fileAnswer.
class BoardConfigurationDialogsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFolders> m_folders;
    std::unique_ptr<CQelOlvaneApp> m_app;
    // Every message a dialog would have shown, in order. Tests compare the list as a whole.
    QStringList m_messages;
    // The path the file prompts return. It is cleared before each test.
    QString m_fileAnswer;
    // The last path a file prompt offered.
    QString m_offeredPath;

    CDevice& Device() { return m_app->Poller()->Device(); }
    // The simulator's board of that kind: tests edit its model and read the commands it received.
    CSimulatedBoard& SimBoard(const Board& b) { return *m_app->Simulator()->Board(b.kind); }
    QString DataFolder() const { return m_folders->DataFolder() + "/"; }

    // The message prompt appends to m_messages. The two file prompts share one lambda, which
    // records the offered path and answers m_fileAnswer.
    DlgPrompts Prompts()
    {
        const auto file = [this](const QString& offered) {
            m_offeredPath = offered;
            return m_fileAnswer;
        };
        return {[this](const QString& text) { m_messages.append(text); }, file, file};
    }

    // Builds the dialog class for the kind on the polled device and the data folder. The captured
    // prompts are installed before the dialog is shown.
    std::unique_ptr<CDlgBoardConfiguration> Open(ConfigFileKind kind)
    {
        std::unique_ptr<CDlgBoardConfiguration> d;
        switch (kind) {
        case ConfigFileKind::MainConfiguration: d = std::make_unique<CDlgDeviceConfigurationMain>(Device(), DataFolder()); break;
        case ConfigFileKind::RelayConfiguration: d = std::make_unique<CDlgDeviceConfigurationRelay>(Device(), DataFolder()); break;
        case ConfigFileKind::SensorConfiguration: d = std::make_unique<CDlgDeviceConfigurationSensor>(Device(), DataFolder()); break;
        case ConfigFileKind::MainHardwareSettings: d = std::make_unique<CDlgHardwareSettingsMain>(Device(), DataFolder()); break;
        case ConfigFileKind::RelayHardwareSettings: d = std::make_unique<CDlgHardwareSettingsRelay>(Device(), DataFolder()); break;
        case ConfigFileKind::SensorHardwareSettings: d = std::make_unique<CDlgHardwareSettingsSensor>(Device(), DataFolder()); break;
        default: break;
        }
        d->SetPrompts(Prompts());
        d->show();
        return d;
    }

    // Copies the model's stored record for the read command from inside Edit, so the test sees the
    // board's own bytes.
    std::vector<uint8_t> Stored(const Board& b, uint8_t readCommand)
    {
        std::vector<uint8_t> out;
        SimBoard(b).Edit([&](CBoardModel& m) {
            const auto s = m.StoredRecord(readCommand);
            out.assign(s.begin(), s.end());
        });
        return out;
    }

    // Connects to the kind's board, puts `record` into it as the board's own and waits until the
    // device image holds it.
    bool Prepare(ConfigFileKind kind, const std::vector<uint8_t>& record)
    {
        const Board& b = BoardOf(kind);
        if (!SelectBoard(*m_app, b.entry, b.layout)) {
            qWarning("%s did not come up", b.entry);
            return false;
        }
        // The form's read command names the stored record to overwrite. std::copy writes over its
        // start, so the record must fit within it.
        const uint8_t read = ConfigFormOf(kind)->readCommand;
        SimBoard(b).Edit([&](CBoardModel& m) {
            const auto s = m.StoredRecord(read);
            std::copy(record.begin(), record.end(), s.begin());
            // The record is marked changed, and the wait below confirms that the device image then
            // holds it.
            m.MarkChanged(read);
        });
        const bool ok = WaitFor([&] { return IncomingConfigRecord(Device(), kind) == record; });
        if (!ok)
            qWarning("the device image never held the %s put into %s", ConfigFileKindAt(kind).name, b.entry);
        // Clearing the trace and the messages here means Writes and m_messages see only what the
        // test does next.
        SimBoard(b).ClearTrace();
        m_messages.clear();
        return ok;
    }

    // The records of `command` the board received since its trace was cleared, cut to `size`.
    std::vector<std::vector<uint8_t>> Writes(const Board& b, uint8_t command, std::size_t size)
    {
        // Collects every received command with that code, with its payload cut to size. Tests pass
        // 1 when only the number of writes matters.
        std::vector<std::vector<uint8_t>> out;
        for (const Received& r : ReceivedCommands(SimBoard(b)))
            if (r.command == command)
                out.emplace_back(r.payload.begin(), r.payload.begin() + std::min(size, r.payload.size()));
        return out;
    }

private slots:
    void initTestCase()
    {
        // One application and the main board serve the whole run. Each test selects the board it
        // needs through Prepare or SelectBoard.
        m_folders = std::make_unique<TestFolders>();
        m_app = std::make_unique<CQelOlvaneApp>(m_folders->Options(true));
        QVERIFY(m_app->InitInstance());
        QVERIFY(SelectBoard(*m_app, kMain.entry, kMain.layout));
    }

    void cleanupTestCase()
    {
        m_app->MainFrame()->close();
        m_app.reset();
    }

    void init()
    {
        // Faults added by one test must not reach the next, so all three boards drop theirs.
        m_messages.clear();
        m_fileAnswer.clear();
        for (const Board* b : {&kMain, &kRelay, &kSensor})
            SimBoard(*b).ClearFaults();
    }

    void RibbonCommandsOpenTheDialogOfTheBoardsKind()
    {
        const struct {
            Board board;
            int command;
            const char* title;
        } rows[] = {
            {kMain, ID_BUTTON_CONFIGURE, "Main PCB Configuration"},
            {kMain, ID_BUTTON_HARDWARE_SETTINGS, "Main PCB Hardware Settings"},
            {kRelay, ID_BUTTON_CONFIGURE, "Relay PCB Configuration"},
            {kRelay, ID_BUTTON_HARDWARE_SETTINGS, "Relay PCB Hardware Settings"},
            {kSensor, ID_BUTTON_CONFIGURE, "Sensor PCB Configuration"},
            {kSensor, ID_BUTTON_HARDWARE_SETTINGS, "Sensor PCB Hardware Settings"},
        };
        for (const auto& row : rows) {
            QVERIFY(SelectBoard(*m_app, row.board.entry, row.board.layout));
            // UpdateCommands runs first so that the action's enabled state reflects the board just
            // selected.
            m_app->MainFrame()->UpdateCommands();
            QAction* action = m_app->MainFrame()->Commands()->Action(row.command);
            QVERIFY(action->isEnabled());
            QString title;
            // The handler is registered before trigger. It records the title of the dialog that
            // opens and rejects it, so each command's dialog is checked and closed.
            WhenOpen<CDlgBoardConfiguration>([&](CDlgBoardConfiguration& d) {
                title = d.windowTitle();
                d.reject();
            });
            action->trigger();
            QCOMPARE(title, QString(row.title));
        }
    }

    // Open, change, OK (Apply): exactly the expected record reaches the board.
    void OkWritesTheRecordTheControlsSay()
    {
        struct Case {
            const char* name;
            ConfigFileKind kind;
            std::vector<Change> changes;
            std::function<void(std::vector<uint8_t>&)> expect; // from the board's record
        };
        // Reinterprets the byte vector as the record type named by the pointer argument. A null
        // pointer of that type only carries the type.
        const auto as = [](auto* type, std::vector<uint8_t>& b) -> auto& {
            return *reinterpret_cast<std::remove_pointer_t<decltype(type)>*>(b.data());
        };
        const Case cases[] = {
            {"main network", ConfigFileKind::MainConfiguration,
             {{1636, "10"}, {1637, "1"}, {1638, "2"}, {1639, "3"}, {1651, "254"}, {1831, "247"}, {1672, {}, 1}},
             [&](std::vector<uint8_t>& b) {
                 // Edits 1636 to 1639 are the four bytes of the static address, here 10.1.2.3.
                 // 1651 is the DNS address's last byte and 1831 the slave Modbus ID. Checking 1672
                 // sets bit 2 of the flags.
                 auto& c = as((MAIN_CONFIGURATION*)nullptr, b);
                 const uint8_t ip[4] = {10, 1, 2, 3};
                 std::memcpy(c.m_ipStaticAddress, ip, 4);
                 c.m_ipDnsAddress[3] = 254;
                 c.m_slaveModBusID = 247;
                 c.m_configurationFlags |= 1u << 2;
             }},
            {"main choices", ConfigFileKind::MainConfiguration,
             {{1820, {}, 3}, {1823, {}, 1}, {1815, {}, 27}, {1830, {}, 0}, {1716, {}, 0}, {1824, "10"}, {1828, "240"},
              {1833, "5"}, {1825, "255 sec"}},
             [&](std::vector<uint8_t>& b) {
                 // Combo indices go straight into their fields. Unchecking 1716 clears flag bit 1,
                 // and the "255 sec" typed into 1825 is stored as 255.
                 auto& c = as((MAIN_CONFIGURATION*)nullptr, b);
                 c.m_masterModBusBaudRate = 3;
                 c.m_slaveModBusParity = 1;
                 c.m_timeZoneIndex = 27;
                 c.m_relaysDeactivateMode = 0;
                 c.m_configurationFlags &= ~(1u << 1);
                 c.m_timeoutSettings = 10;
                 c.m_timeoutCalibration = 240;
                 c.m_splashScreenTime = 5;
                 c.m_removeCalGasTime = 255;
             }},
            {"relays 1 3 6 8 closed", ConfigFileKind::RelayConfiguration,
             {{1518, {}, 1}, {1519, {}, 0}, {1520, {}, 1}, {1523, {}, 1}, {1525, {}, 1}},
             [&](std::vector<uint8_t>& b) { b[0] = 0xA5; }},
            {"sensor filters and ADC", ConfigFileKind::SensorConfiguration,
             {{1650, "64"}, {1647, "16"}, {1664, "30000"}, {1702, "0"}, {1668, "16383"}},
             [&](std::vector<uint8_t>& b) {
                 auto& c = as((SENSOR_CONFIGURATION*)nullptr, b);
                 c.m_adcFilterLengthLelCurrentSense = 64;
                 c.m_adcFilterLengthReading = 16;
                 c.m_calibrationAdcDefaultSpanPreAmp = 30000;
                 c.m_sensorMissingAdcMinimum420 = 0;
                 c.m_lelO2OffsetOxygenHead = 16383;
             }},
            {"main volts and degrees", ConfigFileKind::MainHardwareSettings,
             {{1539, "3.3337"}, {1543, "45"}, {1042, "32.767"}, {1031, "65535"}, {1036, "4294967295"}, {1038, "1.5"},
              {1715, {}, 1}, {1035, "-1.004"}},
             [&](std::vector<uint8_t>& b) {
                 // Volts are stored as whole millivolts, 3.3337 giving 3333, and degrees in
                 // tenths, 45 giving 450. 32.767 and -1.004 are stored as thousandths. Slope X
                 // stays a float, and checking 1715 sets flag bit 2.
                 auto& h = as((MAIN_HARDWARE_SETTINGS*)nullptr, b);
                 h.m_vddMinimumMillivolts = 3333;
                 h.m_temperatureMaximumDegreesC = 450;
                 h.m_batteryChargingStopVoltage = 32767;
                 h.m_batteryCheckDelayAfterFullSeconds = 65535;
                 h.m_sdcardId = 0xFFFFFFFF;
                 h.m_touchScreenCalibration.m_slopeX = 1.5f;
                 h.m_hardwareSettingsFlags |= 1u << 2;
                 h.m_lowPowerExitMillivolts = -1004;
             }},
            {"relay tolerances", ConfigFileKind::RelayHardwareSettings, {{1539, "2.5"}, {1544, "1"}, {1005, {}, 0}},
             [&](std::vector<uint8_t>& b) {
                 // 2.5 V is stored as 2500 mV and a delta of 1 degree as 10. Choice 0 of 1005
                 // leaves the flags at zero.
                 auto& h = as((RELAY_HARDWARE_SETTINGS*)nullptr, b);
                 h.m_vddMinimumMillivolts = 2500;
                 h.m_temperatureDeltaDegreesC = 10;
                 h.m_hardwareSettingsFlags = 0;
             }},
            {"sensor PID", ConfigFileKind::SensorHardwareSettings,
             {{1837, "65535"}, {1832, "-123456"}, {1846, "2147483647"}, {1542, "30"}},
             [&](std::vector<uint8_t>& b) {
                 // The maximum of 30 is stored as 30000 mV. The PID fields take the full 16-bit
                 // unsigned and 32-bit signed limits.
                 auto& h = as((SENSOR_HARDWARE_SETTINGS*)nullptr, b);
                 h.m_pidSampleRateLelCurrent = 65535;
                 h.m_pidProportionalGainLelCurrent = -123456;
                 h.m_pidDerivativeLimitLelCurrent = 2147483647;
                 h.m_v24MaximumMillivolts = 30000;
             }},
        };
        for (const Case& c : cases) {
            qInfo("%s", c.name);
            // Each case starts from the factory record, so the expected bytes differ from it only
            // by the case's edits.
            std::vector<uint8_t> board = Factory(c.kind);
            if (c.kind == ConfigFileKind::SensorConfiguration)
                board[78] = 128; // the factory's LEL filter of 256 samples cannot be sent back
            QVERIFY(Prepare(c.kind, board));
            auto dialog = Open(c.kind);
            Apply(*dialog, c.changes);
            const ConfigForm& form = *ConfigFormOf(c.kind);
            // A dialog with an Apply button is submitted through Apply and stays open. The others
            // are closed by OK, which must end Accepted.
            const bool apply = dialog->Button(CDlgBoardConfiguration::kIdApply) != nullptr;
            dialog->Button(apply ? CDlgBoardConfiguration::kIdApply : CDlgBoardConfiguration::kIdOk)->click();
            QVERIFY(WaitFor([&] { return !dialog->Waiting(); }));
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
            QCOMPARE(dialog->isVisible(), apply); // OK closes, Apply stays
            if (!apply)
                QCOMPARE(dialog->result(), int(QDialog::Accepted));
            std::vector<uint8_t> expected = board;
            c.expect(expected);
            // Exactly one write carries the expected bytes, the board stores them, and the device
            // image then reflects them.
            const auto writes = Writes(BoardOf(c.kind), form.writeCommand, expected.size());
            QCOMPARE(writes.size(), std::size_t{1});
            QCOMPARE(writes[0], expected);
            QCOMPARE(Stored(BoardOf(c.kind), form.readCommand), expected);
            // Reopened after the board's answer, the dialog shows what was sent.
            QVERIFY(WaitFor([&] { return IncomingConfigRecord(Device(), c.kind) == expected; }));
        }
        // 3.3337 V came back as 3.333, 45 degrees as 45.
        auto again = Open(ConfigFileKind::MainHardwareSettings);
        // 3.3337 V was stored as 3333 mV, so it now reads 3.333.
        QCOMPARE(EditOf(*again, 1539)->text(), QString("3.333"));
        QCOMPARE(EditOf(*again, 1543)->text(), QString("45"));
        QCOMPARE(EditOf(*again, 1042)->text(), QString("32.767"));
    }

    void TheBoardsRecordIsShown()
    {
        // 0xA5 sets bits 0, 2, 5 and 7, so relays 1, 3, 6 and 8 show Normally Closed. Combos 1518
        // to 1525 are the eight relays.
        RELAY_CONFIGURATION relay{};
        relay.m_relayNormalState = 0xA5;
        QVERIFY(Prepare(ConfigFileKind::RelayConfiguration, Bytes(relay)));
        auto d = Open(ConfigFileKind::RelayConfiguration);
        QStringList shown;
        for (int i = 0; i < 8; ++i)
            shown << qobject_cast<QComboBox*>(d->Control(1518 + i))->currentText();
        QCOMPARE(shown, QStringList({"Normally Closed", "Normally Open", "Normally Closed", "Normally Open",
                                     "Normally Open", "Normally Closed", "Normally Open", "Normally Closed"}));
        d->reject();

        MAIN_HARDWARE_SETTINGS hw = FactoryMainHardwareSettings();
        // 455 tenths shows as 45, dropping the half degree. 3300 mV shows as 3.3, with no trailing
        // zeros.
        hw.m_temperatureMaximumDegreesC = 455;
        hw.m_vddMinimumMillivolts = 3300;
        QVERIFY(Prepare(ConfigFileKind::MainHardwareSettings, Bytes(hw)));
        d = Open(ConfigFileKind::MainHardwareSettings);
        QCOMPARE(EditOf(*d, 1543)->text(), QString("45"));
        QCOMPARE(EditOf(*d, 1539)->text(), QString("3.3"));

        MAIN_CONFIGURATION main = FactoryMainConfiguration();
        // Index 63 is the last of the 64 zone entries.
        main.m_timeZoneIndex = 63;
        QVERIFY(Prepare(ConfigFileKind::MainConfiguration, Bytes(main)));
        d = Open(ConfigFileKind::MainConfiguration);
        auto* zone = qobject_cast<QComboBox*>(d->Control(1815));
        QCOMPARE(zone->count(), 64);
        QCOMPARE(zone->itemText(0), QString("-10 Aleutian"));
        QCOMPARE(zone->currentText(), QString("+12 NewZealand"));
        // The address edit shows the first byte of the factory's static address.
        QCOMPARE(EditOf(*d, 1636)->text(), QString("192"));
    }

    // A refused entry: the dialog's text, the control focused with its text selected, nothing sent,
    // the dialog open with what the user typed.
    void RefusedEntriesNameTheirControl()
    {
        const struct {
            ConfigFileKind kind;
            int control;
            const char* typed;
            const char* message;
        } rows[] = {
            {ConfigFileKind::MainConfiguration, 1638, "256", "Enter an integer between 0 and 255."},
            {ConfigFileKind::MainConfiguration, 1824, "11", "Enter an integer between 1 and 10."},
            {ConfigFileKind::MainConfiguration, 1833, "four", "Enter an integer."},
            {ConfigFileKind::SensorConfiguration, 1649, "0", "Enter an integer between 1 and 12."},
            {ConfigFileKind::SensorConfiguration, 1664, "70000", "Enter an integer between 0 and 65535."},
            {ConfigFileKind::SensorConfiguration, 1702, "65536", "Enter an integer between 0 and 65535."},
            {ConfigFileKind::MainHardwareSettings, 1539, "0.5", "Enter a number between 1 and 4."},
            {ConfigFileKind::MainHardwareSettings, 1542, "31", "Enter a number between 1 and 30."},
            {ConfigFileKind::MainHardwareSettings, 1042, "32.768", "Enter a number between 1 and 32.767."},
            {ConfigFileKind::MainHardwareSettings, 1046, "40", "Enter a number between 1 and 32.767."},
            {ConfigFileKind::MainHardwareSettings, 1031, "65536", "Enter an integer between 1 and 65535."},
            {ConfigFileKind::MainHardwareSettings, 1543, "hot", "Enter a positive integer."},
            {ConfigFileKind::MainHardwareSettings, 1040, "", "Enter a number."},
            {ConfigFileKind::RelayHardwareSettings, 1539, "1.5", "Enter a number between 2 and 4."},
            {ConfigFileKind::SensorHardwareSettings, 1837, "0", "Enter an integer between 1 and 65535."},
        };
        // Each row starts from a record the dialog otherwise accepts, so the typed entry is the
        // only one refused.
        for (const auto& row : rows) {
            qInfo("%d '%s'", row.control, row.typed);
            std::vector<uint8_t> board = Factory(row.kind);
            if (row.kind == ConfigFileKind::SensorConfiguration)
                board[78] = 128;
            QVERIFY(Prepare(row.kind, board));
            auto d = Open(row.kind);
            EditOf(*d, row.control)->setText(row.typed);
            // Entries are checked only when OK or Apply is pressed.
            QVERIFY2(m_messages.isEmpty(), "nothing is checked while the user types");
            const bool apply = d->Button(CDlgBoardConfiguration::kIdApply) != nullptr;
            d->Button(apply ? CDlgBoardConfiguration::kIdApply : CDlgBoardConfiguration::kIdOk)->click();
            QCOMPARE(m_messages, QStringList({row.message}));
            QCOMPARE(d->focusWidget(), d->Control(row.control));
            QCOMPARE(EditOf(*d, row.control)->selectedText(), QString(row.typed));
            QVERIFY(d->isVisible());
            // The wait gives any write time to reach the board before the check that none did.
            QTest::qWait(200);
            QVERIFY(Writes(BoardOf(row.kind), ConfigFormOf(row.kind)->writeCommand, 1).empty());
        }
    }

    // The factory's LEL filter length of 0 means 256 samples, which the dialog shows and refuses.
    void AFilterLengthOfZeroShows256AndIsRefused()
    {
        QVERIFY(Prepare(ConfigFileKind::SensorConfiguration, Factory(ConfigFileKind::SensorConfiguration)));
        auto d = Open(ConfigFileKind::SensorConfiguration);
        QCOMPARE(EditOf(*d, 1650)->text(), QString("256"));
        QCOMPARE(d->findChild<QLineEdit*>("1654")->text(), QString("21")); // 256 / 12
        QCOMPARE(d->findChild<QLineEdit*>("1655")->text(), QString("3"));  // 32 / 10
        d->Button(CDlgBoardConfiguration::kIdApply)->click();
        // Zero stands for 256, which is above the 128 limit, so Apply refuses it.
        QCOMPARE(m_messages, QStringList({"Enter an integer between 1 and 128."}));
        QCOMPARE(d->focusWidget(), d->Control(1650));
        QTest::qWait(200);
        QVERIFY(Writes(kSensor, CMD_WRITE_SENSOR_CONFIGURATION, 1).empty());
    }

    // Typing into the filter fields recomputes the durations and never interrupts with a message.
    void TypingRecomputesTheDurationsWithoutChecking()
    {
        QVERIFY(Prepare(ConfigFileKind::SensorConfiguration, Factory(ConfigFileKind::SensorConfiguration)));
        auto d = Open(ConfigFileKind::SensorConfiguration);
        QLineEdit* samples = EditOf(*d, 1649);
        samples->selectAll();
        // A sample count of 0 leaves the duration empty instead of dividing by zero. "04" then
        // reads as 4, and 32 / 4 gives 8.
        QTest::keyClicks(samples, "0");
        QCOMPARE(d->findChild<QLineEdit*>("1655")->text(), QString());
        QTest::keyClicks(samples, "4"); // "04"
        QCOMPARE(d->findChild<QLineEdit*>("1655")->text(), QString("8")); // 32 / 4
        QLineEdit* length = EditOf(*d, 1650);
        length->selectAll();
        // A length that is not a number also empties its duration.
        QTest::keyClicks(length, "x");
        QCOMPARE(d->findChild<QLineEdit*>("1654")->text(), QString());
        // Typing into 1652 does not raise a message either.
        QTest::keyClicks(EditOf(*d, 1652), "9");
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
    }

    void DefaultsSendsTheActionAndTheBoardsDefaultsAreShown()
    {
        const ConfigFileKind kinds[] = {ConfigFileKind::MainConfiguration,    ConfigFileKind::RelayConfiguration,
                                        ConfigFileKind::MainHardwareSettings, ConfigFileKind::RelayHardwareSettings,
                                        ConfigFileKind::SensorHardwareSettings, ConfigFileKind::SensorConfiguration};
        for (ConfigFileKind kind : kinds) {
            qInfo("%s", ConfigFileKindAt(kind).name);
            const ConfigForm& form = *ConfigFormOf(kind);
            const Board& b = BoardOf(kind);
            // A board record that differs from the factory's in its first edit or choice.
            std::vector<uint8_t> changed = Factory(kind);
            // Flipping bits in byte 0 and in byte 30 makes the board's record differ from the
            // factory's. For a record of 30 bytes or fewer, both flips land on byte 0.
            changed[0] ^= 0x01;
            changed[changed.size() > 30 ? 30 : 0] ^= 0x02;
            QVERIFY(Prepare(kind, changed));
            auto d = Open(kind);
            const QStringList before = ControlStates(*d);
            // Text typed into the first edit checks that the dialog's own values are not what gets
            // written.
            for (const ConfigField& field : form.fields)
                if (QLineEdit* edit = EditOf(*d, field.control)) {
                    edit->setText("typed");
                    break;
                }
            d->Button(CDlgBoardConfiguration::kIdDefaults)->click();
            // The board restores its factory record itself, and the device reads it back.
            QVERIFY(WaitFor([&] { return Stored(b, form.readCommand) == Factory(kind); }));
            QVERIFY(WaitFor([&] { return IncomingConfigRecord(Device(), kind) == Factory(kind); }));
            QVERIFY(WaitFor([&] { return !d->Waiting(); }));
            QVERIFY2(Writes(b, form.writeCommand, 1).empty(), "the dialog's own values are not written");
            // The only command sent is one device action. Its first four bytes, read low byte
            // first, are the form's defaults code.
            const auto actions = Writes(b, CMD_DEVICE_ACTION, 4);
            QCOMPARE(actions.size(), std::size_t{1});
            const uint32_t code = actions[0][0] | actions[0][1] << 8 | actions[0][2] << 16 | actions[0][3] << 24;
            QCOMPARE(code, form.defaultsAction);
            QVERIFY(m_messages.isEmpty());
            // The sensor configuration dialog stays open and matches a freshly opened one. The
            // others close as Rejected, and a fresh dialog shows values other than those of the
            // changed record.
            if (kind == ConfigFileKind::SensorConfiguration) {
                // Stays open and shows the board's answer.
                QVERIFY(d->isVisible());
                auto fresh = Open(kind);
                QCOMPARE(ControlStates(*d), ControlStates(*fresh));
            } else {
                QVERIFY(!d->isVisible());
                QCOMPARE(d->result(), int(QDialog::Rejected));
                auto fresh = Open(kind);
                QVERIFY(ControlStates(*fresh) != before);
            }
        }
    }

    // Save then Browse puts back every control; a file of another kind is refused.
    void SaveThenBrowseReproducesTheControls()
    {
        const ConfigFileKind kinds[] = {ConfigFileKind::MainConfiguration,    ConfigFileKind::RelayConfiguration,
                                        ConfigFileKind::SensorConfiguration,  ConfigFileKind::MainHardwareSettings,
                                        ConfigFileKind::RelayHardwareSettings, ConfigFileKind::SensorHardwareSettings};
        QTemporaryDir files;
        for (ConfigFileKind kind : kinds) {
            const ConfigFileKindInfo& info = ConfigFileKindAt(kind);
            qInfo("%s", info.name);
            std::vector<uint8_t> board = Factory(kind);
            if (kind == ConfigFileKind::SensorConfiguration)
                board[78] = 100;
            QVERIFY(Prepare(kind, board));
            auto d = Open(kind);
            // The file dialogs start at the data folder's default file of the kind.
            QCOMPARE(d->Files().Path(), DataFolder() + info.defaultBaseName + "." + info.extension);
            const ConfigForm& form = *ConfigFormOf(kind);
            // Every control changed away from what the board holds.
            for (const ConfigField& field : form.fields) {
                // Volts get 3.125, numbers 2.5 and other edits their maximum. Check boxes flip.
                // Combos mirror their index: index 0 of 3 becomes 2, and no selection becomes the
                // last entry.
                QWidget* w = d->Control(field.control);
                if (auto* e = qobject_cast<QLineEdit*>(w))
                    e->setText(field.shown == ConfigShown::Volts    ? QString("3.125")
                               : field.shown == ConfigShown::Number ? QString("2.5")
                                                                    : QString::number(static_cast<qint64>(field.max)));
                else if (auto* check = qobject_cast<QCheckBox*>(w))
                    check->setChecked(!check->isChecked());
                else if (auto* combo = qobject_cast<QComboBox*>(w))
                    combo->setCurrentIndex(combo->count() - 1 - std::max(0, combo->currentIndex()));
            }
            const QStringList saved = ControlStates(*d);
            // The save goes to a temporary folder, using the extension of this kind.
            m_fileAnswer = files.filePath(QString("saved.") + info.extension);
            d->Button(CDlgBoardConfiguration::kIdSave)->click();
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
            QVERIFY(QFile::exists(m_fileAnswer));
            // After a save, the file dialogs start from the saved file.
            QCOMPARE(d->Files().Path(), m_fileAnswer);

            // The second dialog starts from the board's record. Matching the saved states after
            // Browse therefore shows that the file carried every control.
            auto other = Open(kind); // the board's values
            QVERIFY(ControlStates(*other) != saved);
            other->Button(CDlgBoardConfiguration::kIdBrowse)->click();
            QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('\n')));
            QCOMPARE(ControlStates(*other), saved);
            QTest::qWait(100);
            QVERIFY2(Writes(BoardOf(kind), form.writeCommand, 1).empty(), "Browse sends nothing");
        }

        // A relay configuration file in the main hardware settings dialog.
        m_fileAnswer = files.filePath("saved.QelRelayConfig");
        // saved.QelRelayConfig is the file left by the relay configuration round above.
        auto d = Open(ConfigFileKind::MainHardwareSettings);
        const QStringList before = ControlStates(*d);
        d->Button(CDlgBoardConfiguration::kIdBrowse)->click();
        QCOMPARE(m_messages, QStringList({m_fileAnswer + " is not a main hardware settings file: none of its keys is in "
                                                         "section [General]."}));
        // A refused file leaves every control as it was.
        QCOMPARE(ControlStates(*d), before);

        // A save that fails is shown, and Save checks the controls first.
        m_messages.clear();
        // A file inside a folder that does not exist cannot be written, and the message starts
        // with "Could not ".
        m_fileAnswer = files.filePath("missing/folder.QelMainHW");
        d->Button(CDlgBoardConfiguration::kIdSave)->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith("Could not "), qPrintable(m_messages[0]));
        m_messages.clear();
        // 1540 accepts 1 to 4, so 5 brings its message, and never.QelMainHW is not created.
        EditOf(*d, 1540)->setText("5");
        m_fileAnswer = files.filePath("never.QelMainHW");
        d->Button(CDlgBoardConfiguration::kIdSave)->click();
        QCOMPARE(m_messages, QStringList({"Enter a number between 1 and 4."}));
        QVERIFY(!QFile::exists(m_fileAnswer));
    }

    // The board refuses the write: the log's text, the dialog open with the user's values.
    void ABoardRefusalKeepsTheDialogOpen()
    {
        QVERIFY(Prepare(ConfigFileKind::RelayHardwareSettings, Factory(ConfigFileKind::RelayHardwareSettings)));
        std::string error;
        // The fault plan makes the relay board refuse command 33, the write this dialog's OK
        // sends. The dialog reports the board's answer and stays open.
        SimBoard(kRelay).AddFault(*ParseFaultSpec("error:5@cmd=33", BoardKind::Relay, error));
        auto d = Open(ConfigFileKind::RelayHardwareSettings);
        EditOf(*d, 1539)->setText("2.75");
        d->Button(CDlgBoardConfiguration::kIdOk)->click();
        QVERIFY(WaitFor([&] { return !d->Waiting(); }));
        QCOMPARE(m_messages, QStringList({"Device responded to command 33 with Invalid command data."}));
        QVERIFY(d->isVisible());
        QCOMPARE(EditOf(*d, 1539)->text(), QString("2.75"));
        // The board kept its factory record.
        QCOMPARE(Stored(kRelay, CMD_READ_RELAY_HARDWARE_SETTINGS), Factory(ConfigFileKind::RelayHardwareSettings));

        // Once the board takes it, OK closes.
        SimBoard(kRelay).ClearFaults();
        m_messages.clear();
        // OK sends the same typed value again, and the board now takes it.
        d->Button(CDlgBoardConfiguration::kIdOk)->click();
        QVERIFY(WaitFor([&] { return !d->Waiting(); }));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(!d->isVisible());
        auto written = Factory(ConfigFileKind::RelayHardwareSettings);
        // 2.75 V is 2750 mV, stored low byte first at offsets 4 and 5: 190, then 10.
        written[4] = 2750 & 0xFF;
        written[5] = 2750 >> 8;
        QCOMPARE(Stored(kRelay, CMD_READ_RELAY_HARDWARE_SETTINGS), written);
    }
};

OLVANE_GUI_TEST_MAIN(BoardConfigurationDialogsTest)
#include "BoardConfigurationDialogsTest.moc"
