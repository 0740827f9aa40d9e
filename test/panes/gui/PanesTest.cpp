// The status display against records: the status panes' values, LEDs, Errors list and cycle
// test progress; the inputs/outputs panes' update rules; the sensors pane's pages, tiles and
// quality colours; the device information dialog; and what a lost connection leaves on screen.
// Board records come from the simulated controller through the frame, or are decoded straight
// into a CDevice where a test needs one exact sequence of records.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QLabel>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <cstring>

#include "config/FixedText.h"
#include "panes/gui/DlgDeviceInformation.h"
#include "panes/gui/PaneDeviceStatusMain.h"
#include "panes/gui/PaneDeviceStatusRelay.h"
#include "panes/gui/PaneDeviceStatusSensor.h"
#include "panes/gui/PaneDock.h"
#include "panes/gui/PaneInputsOutputsMain.h"
#include "panes/gui/PaneInputsOutputsRelay.h"
#include "panes/gui/PaneInputsOutputsSensor.h"
#include "panes/gui/PaneSensors.h"
#include "protocol/Device.h"
#include "test/support/GuiTestSupport.h"
#include "widgets/CommandId.h"
#include "widgets/GroupBoxColor.h"
#include "widgets/Led.h"

namespace {

// Views a record's own bytes as a span, so a test can hand it to DecodeResponse as if it came from
// a board. The span points into the record, so the record must outlive it.
template <class T> std::span<const uint8_t> Bytes(const T& record)
{
    return {reinterpret_cast<const uint8_t*>(&record), sizeof record};
}

QString Text(QWidget* parent, const QString& name)
{
    auto* field = parent->findChild<QLineEdit*>(name);
    // A missing field returns a text that names it rather than an empty string. That way a missing
    // field fails a comparison against an expected empty text instead of passing it.
    return field ? field->text() : QStringLiteral("<no field %1>").arg(name);
}

QStringList Texts(QWidget* parent)
{
    // Collects the texts of every line edit under the parent. The tests use this to check that all
    // fields are empty and to count the fields.
    QStringList texts;
    for (QLineEdit* field : parent->findChildren<QLineEdit*>())
        texts.append(field->text());
    return texts;
}

// A pixel of a widget as it is painted: the middle of an LED, the right end of a field (clear
// of its left-aligned text).
QColor Pixel(QWidget* widget, bool rightEnd = false)
{
    const QImage image = widget->grab().toImage();
    // The right-end sample sits 6 pixels in from the right edge, so the field's left-aligned text
    // does not reach it and only the background is read.
    return image.pixelColor(rightEnd ? image.width() - 6 : image.width() / 2, image.height() / 2);
}

QColor FieldColour(QWidget* parent, const QString& name)
{
    auto* field = parent->findChild<QLineEdit*>(name);
    // A missing field yields an invalid QColor, which none of the expected colours equals.
    return field ? Pixel(field, true) : QColor();
}

QStringList ErrorLines(QWidget* pane)
{
    QStringList lines;
    auto* list = pane->findChild<QListWidget*>("errorsList");
    // The loop checks for the list before calling count, so a pane without an Errors list gives no
    // lines instead of crashing.
    for (int i = 0; list && i < list->count(); ++i)
        lines.append(list->item(i)->text());
    return lines;
}

// Decoding an identity record is what makes the device report Identified. The relay test checks
// that, and until then the panes leave their fields untouched. The board type decides which of the
// panes' rules apply.
void Identify(CDevice& device, uint32_t deviceType)
{
    DEVICE_IDENTITY id{};
    id.m_deviceType = deviceType;
    id.m_identityFlags = 1;
    device.DecodeResponse(RSP_IDENTITY, Bytes(id));
}

// A main-board channel in use with a PreAmp (or another) head, calibrated unless told.
void PutChannel(CBoardModel& m, int channel, uint8_t head, bool calibrated)
{
    // Channel records are addressed as a base command plus the channel number. The stored record
    // is copied out, changed and copied back, so the fields not set here keep the model's values.
    const auto settingsCommand = static_cast<uint8_t>(CMD_READ_CHANNEL_SETTINGS + channel);
    CHANNEL_SETTINGS s{};
    std::memcpy(&s, m.StoredRecord(settingsCommand).data(), sizeof s);
    s.s_channelState = 2;
    s.s_sensorHead = head;
    s.s_sensorFormat = 2;
    // A range of 100000 appears in the tile's label as 100.0.
    s.s_sensorRange = 100000;
    SetFixedText(s.s_sensorGasName, "Methane");
    SetFixedText(s.s_sensorUnitName, "%LEL");
    std::memcpy(m.StoredRecord(settingsCommand).data(), &s, sizeof s);
    m.MarkChanged(settingsCommand);
    const auto calibrationCommand = static_cast<uint8_t>(CMD_READ_CHANNEL_CALIBRATION + channel);
    CHANNEL_CALIBRATION c{};
    std::memcpy(&c, m.StoredRecord(calibrationCommand).data(), sizeof c);
    // Both calibration flags follow the one argument. With both false, a PreAmp channel's tile
    // reads Need Air/Gas Calibration.
    c.s_freshAirCalibrated = calibrated;
    c.s_calibratedGasCalibrated = calibrated;
    std::memcpy(m.StoredRecord(calibrationCommand).data(), &c, sizeof c);
    m.MarkChanged(calibrationCommand);
}

const QColor kBlack(0, 0, 0);

// Field name, text it should show.
using FieldTexts = QList<std::pair<QString, QString>>;

// A status pane of `Pane` updated from `status` on an identified board shows `expected`.
template <class Pane, class Status>
void ExpectValues(uint32_t deviceType, uint8_t response, const Status& status, const FieldTexts& expected)
{
    // The identity goes in before the status record, and InitPane runs before UpdateValues so the
    // fields exist when the values are written.
    CDevice device;
    Identify(device, deviceType);
    Pane pane;
    pane.InitPane();
    device.DecodeResponse(response, Bytes(status));
    pane.UpdateValues(device);
    // QCOMPARE returns from this helper on the first mismatch. The later fields then go unchecked,
    // while the calling test function carries on.
    for (const auto& [name, text] : expected)
        QCOMPARE(Text(&pane, name), text);
}

} // namespace

// Each private slot is one test function. Qt Test calls init before each of them.
class PanesTest : public QObject {
    Q_OBJECT
private slots:
    // Clearing the stored settings keeps a choice saved by one test function from showing up in
    // the next.
    void init() { QSettings("QEL", "QelOlvane").clear(); }

    void MainStatusPaneShowsTheBoardsStatusAndEmptiesWhenContactIsLost()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CSimulatedBoard& board = *app.Simulator()->Board(BoardKind::Main);
        // The status script sets these fields in every main-status record the simulated board
        // sends.
        board.Edit([](CBoardModel& m) {
            CBoardModel::StatusScript script;
            script.main = [](MAIN_STATUS& s) {
                s.m_temperature = -12;
                s.m_frequency = 50000;
                s.m_powerSource = 7;
                s.m_errorFlags = 0x0C06; // Watchdog, Program Integrity, Card Slot, SD Card
                s.m_leds = 0x05;         // Alive and Comm
                s.m_header.m_runState = RUN_STATE_TESTING;
                // Test state 9 reads Testing SD Card on the main board, while the relay pane shows
                // the same number as Testing SDCARD.
                s.m_header.m_testState = 9;
            };
            m.SetStatusScript(script);
        });
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CMainFrame& frame = *app.MainFrame();
        CPaneDock* dock = frame.Panes(DEVICE_TYPE_MAIN)[0];
        auto* pane = qobject_cast<CPaneDeviceStatusMain*>(dock->Pane());
        QVERIFY(pane);

        // Status arrives through polling, so the test waits for the first values rather than
        // reading them at once.
        QVERIFY(WaitFor([&] { return Text(pane, "temperature") == QString::fromUtf8("-1.2 °C"); }));
        QCOMPARE(Text(pane, "frequency"), QString("50.000 KHz"));
        QCOMPARE(Text(pane, "powerSource"), QString("Unknown"));
        QCOMPARE(Text(pane, "stateText"), QString("Testing SD Card"));
        // The expected lines are in alphabetical order, not in the order the flags are listed
        // where they are set.
        QCOMPARE(ErrorLines(pane), QStringList({"Card Slot", "Program Integrity", "SD Card", "Watchdog"}));
        // 0x05 sets bits 0 and 2, so LEDs 0 and 2 show their full lit colours. LED 1 shows dark
        // red at half strength.
        QCOMPARE(Pixel(pane->Led(0)), QColor(0, 255, 0));
        QCOMPARE(Pixel(pane->Led(1)), QColor(128, 0, 0));
        QCOMPARE(Pixel(pane->Led(2)), QColor(255, 255, 0));
        // No cycle test runs: no progress.
        QVERIFY(!pane->findChild<QProgressBar*>("progressBar")->isVisible());

        // A running cycle test: 125 s left of 600 s.
        std::optional<CycleTestTiming> timing = CycleTestTiming{600000, 125};
        // The source captures timing by reference, so each assignment to timing below changes what
        // the pane reads next without another call.
        pane->SetCycleTestSource([&] { return timing; });
        auto* bar = pane->findChild<QProgressBar*>("progressBar");
        auto* progress = pane->findChild<QLabel*>("progressText");
        // With 125 s left of 600, the bar's position is 475 and the share is 475/600, shown as
        // 79%.
        QVERIFY(WaitFor([&] { return progress->text() == "79% done. 0:02:05 left"; }));
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->maximum(), 600);
        QCOMPARE(bar->value(), 475);
        // A test of no whole second has no share to show.
        timing = CycleTestTiming{0, 0};
        // A zero duration gives no progress, so the pane hides both the bar and its text.
        QVERIFY(WaitFor([&] { return !bar->isVisible() && !progress->isVisible(); }));

        // Stopping the simulated board makes the connection drop without closing the application.
        board.Stop(); // unplugged
        QVERIFY(WaitFor([&] { return frame.ConnectionImage() == CONNECTION_LOST; }));
        // After the loss, the dock stays on screen, every field is empty, the Errors list is empty
        // and the lit LEDs fall back to half strength.
        QVERIFY(dock->isVisible());
        for (const QString& text : Texts(pane))
            QCOMPARE(text, QString());
        QCOMPARE(ErrorLines(pane), QStringList());
        QCOMPARE(Pixel(pane->Led(0)), QColor(0, 128, 0));
        QCOMPARE(Pixel(pane->Led(2)), QColor(128, 128, 0));
        QVERIFY(frame.close());
    }

    // Builds one relay status record and decodes it before and after the identity, so the same
    // values show the effect of identification alone.
    void StatusPaneWaitsForTheIdentityAndListsOnlyNamedErrors()
    {
        CDevice device;
        CPaneDeviceStatusRelay pane;
        pane.InitPane();
        RELAY_STATUS s{};
        s.m_temperature = 250;
        s.m_errorFlags = 0x0002;
        s.m_relayStates = 0x81;
        s.m_header.m_runState = RUN_STATE_TESTING;
        s.m_header.m_testState = 9;
        device.DecodeResponse(RSP_RELAY_STATUS, Bytes(s));
        pane.UpdateValues(device);
        // The record was decoded but the device is not yet identified, so UpdateValues writes
        // nothing.
        QCOMPARE(Text(&pane, "temperature"), QString()); // not identified: untouched

        Identify(device, DEVICE_TYPE_RELAY);
        QVERIFY(device.Identified());
        pane.UpdateValues(device);
        // 250 tenths read 25.0. The relay fields are numbered from 1, so bit 0 of 0x81 is relay1
        // and bit 7 is relay8.
        QCOMPARE(Text(&pane, "temperature"), QString::fromUtf8("25.0 °C"));
        QCOMPARE(Text(&pane, "relay1"), QString("Activated"));
        QCOMPARE(Text(&pane, "relay2"), QString("Inactive"));
        QCOMPARE(Text(&pane, "relay8"), QString("Activated"));
        QCOMPARE(Text(&pane, "stateText"), QString("Testing SDCARD"));
        QCOMPARE(ErrorLines(&pane), QStringList({"Watchdog"}));

        // Bit 0 has no text: the list empties though the word is not 0.
        s.m_errorFlags = 0x0001;
        s.m_header.m_testState = 11;
        device.DecodeResponse(RSP_RELAY_STATUS, Bytes(s));
        pane.UpdateValues(device);
        QCOMPARE(ErrorLines(&pane), QStringList());
        QCOMPARE(Text(&pane, "stateText"), QString("Testing Unknown"));

        // The status before a loss listed an error; the first one after it lists none.
        s.m_errorFlags = 0x0100;
        device.DecodeResponse(RSP_RELAY_STATUS, Bytes(s));
        pane.UpdateValues(device);
        QCOMPARE(ErrorLines(&pane), QStringList({"V24 High"}));
        // ClearValues comes between two status records here, so the empty list below shows that
        // the cleared pane keeps no error from before.
        pane.ClearValues();
        s.m_errorFlags = 0;
        device.DecodeResponse(RSP_RELAY_STATUS, Bytes(s));
        pane.UpdateValues(device);
        QCOMPARE(ErrorLines(&pane), QStringList());
    }

    void StatusPanesFillEachFieldFromItsOwnValue()
    {
        // Every value differs from every other, so a field bound to the wrong one shows it.
        MAIN_STATUS main{};
        // Charging state 1 reads Charging and power source 2 reads Battery. Vin of 12005 mV reads
        // 12.005 V and stays apart from every other voltage.
        main.m_temperature = -12;
        main.m_vddMillivolts = 3301;
        main.m_v24Millivolts = 24120;
        main.m_chargingMillivolts = 13650;
        main.m_powerSource = 2;
        main.m_chargingState = 1;
        main.m_frequency = 50000;
        main.m_vinMillivolts = 12005;
        ExpectValues<CPaneDeviceStatusMain>(DEVICE_TYPE_MAIN, RSP_MAIN_STATUS, main,
                                            {{"temperature", QString::fromUtf8("-1.2 °C")}, {"vdd", "3.301 V"},
                                             {"v24", "24.120 V"}, {"chargingVolts", "13.650 V"},
                                             {"powerSource", "Battery"}, {"chargingState", "Charging"},
                                             {"frequency", "50.000 KHz"}, {"vin", "12.005 V"}});
        RELAY_STATUS relay{};
        // 0x05 sets bits 0 and 2, so relay1 and relay3 are Activated. The loop below builds the
        // expected text for all eight relays.
        relay.m_relayStates = 0x05;
        relay.m_temperature = 250;
        relay.m_vddMillivolts = 3300;
        relay.m_v24Millivolts = 24010;
        FieldTexts relayTexts{{"temperature", QString::fromUtf8("25.0 °C")}, {"vdd", "3.300 V"}, {"v24", "24.010 V"}};
        for (int n = 1; n <= 8; ++n)
            relayTexts.append({QString("relay%1").arg(n), n == 1 || n == 3 ? "Activated" : "Inactive"});
        ExpectValues<CPaneDeviceStatusRelay>(DEVICE_TYPE_RELAY, RSP_RELAY_STATUS, relay, relayTexts);
        SENSOR_STATUS sensor{};
        sensor.m_temperature = 215;
        sensor.m_vddMillivolts = 3290;
        sensor.m_vbatMillivolts = 3600;
        // 215 tenths read 21.5 °C. The sensor pane has a battery voltage field in place of the 24
        // V one.
        ExpectValues<CPaneDeviceStatusSensor>(DEVICE_TYPE_SENSOR, RSP_SENSOR_STATUS, sensor,
                                              {{"temperature", QString::fromUtf8("21.5 °C")}, {"vdd", "3.290 V"},
                                               {"vbat", "3.600 V"}});
    }

    void LedBlinksWithItsTimings()
    {
        CLed led;
        led.resize(20, 10);
        led.SetColours(QColor(255, 0, 0), QColor(5, 0, 200));
        // Reading the checks below, each tick is 100 ms, a blink is lit for 300 ms and dark for
        // 200 ms. That makes two ticks dark, then three ticks lit.
        led.SetTimings(100, 300, 200);
        QCOMPARE(Pixel(&led), QColor(16, 0, 200)); // dark components lifted to 16
        // A blink starts in its dark half.
        led.SetState(CLed::LED_BLINK);
        QVERIFY(!led.Lit());
        led.Tick();
        QVERIFY(!led.Lit()); // 100 ms of the 200 ms dark half
        led.Tick();
        QVERIFY(led.Lit());
        QCOMPARE(Pixel(&led), QColor(255, 0, 0));
        led.Tick();
        led.Tick();
        QVERIFY(led.Lit());
        led.Tick();
        QVERIFY(!led.Lit()); // after the 300 ms lit half
        led.SetState(CLed::LED_BLINK); // the same state changes nothing
        QVERIFY(!led.Lit());
        led.SetState(7); // any other value is on
        QVERIFY(led.Lit());
        // A steady on state ignores ticks.
        led.Tick();
        QVERIFY(led.Lit());
    }

    void InputsOutputsPanesShowPinsAndCounts()
    {
        CDevice device;
        {
            // The main pane needs no identity; a count of 0 is shown like any other.
            CPaneInputsOutputsMain pane;
            pane.InitPane();
            MAIN_STATUS s{};
            // The ADC counts show as raw numbers. The battery-charge count is left at 0 and shows
            // as 0.
            s.m_adc24V = 2989;
            // 0x21 sets bits 0 and 5, so input0 and input5 read High while input1 reads Low.
            s.m_inputPins = 0x21;
            s.m_outputPins = 1u << 0 | 1u << 20;
            device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
            pane.UpdateValues(device);
            QCOMPARE(Text(&pane, "adcBatteryCharge"), QString("0"));
            QCOMPARE(Text(&pane, "adc24V"), QString("2989"));
            QCOMPARE(Text(&pane, "input0"), QString("High"));
            QCOMPARE(Text(&pane, "input5"), QString("High"));
            QCOMPARE(Text(&pane, "input1"), QString("Low"));
            QCOMPARE(Text(&pane, "output0"), QString("High"));
            QCOMPARE(Text(&pane, "output1"), QString("Low"));
            QCOMPARE(Text(&pane, "output20"), QString("High"));
            // The main pane holds 28 line edits in all.
            QCOMPARE(Texts(&pane).size(), 4 + 7 + 17);
            // Bit 14 carries no pin: nothing on screen changes.
            const QStringList before = Texts(&pane);
            s.m_outputPins |= 1u << 14;
            device.DecodeResponse(RSP_MAIN_STATUS, Bytes(s));
            pane.UpdateValues(device);
            QCOMPARE(Texts(&pane), before);
        }
        {
            CPaneInputsOutputsRelay pane;
            pane.InitPane();
            RELAY_STATUS s{};
            // 0x1FF sets bits 0 to 8, so all nine inputs read High. 0x700 sets bits 8 to 10, so
            // output8 and output10 read High while output7 reads Low.
            s.m_inputPins = 0x1FF;
            s.m_outputPins = 0x700;
            // Reset makes the same device start over unidentified, which is why input8 stays empty
            // below.
            device.Reset();
            device.DecodeResponse(RSP_RELAY_STATUS, Bytes(s));
            pane.UpdateValues(device);
            QCOMPARE(Text(&pane, "input8"), QString()); // not identified: untouched
            Identify(device, DEVICE_TYPE_RELAY);
            pane.UpdateValues(device);
            for (int bit = 0; bit <= 8; ++bit)
                QCOMPARE(Text(&pane, QString("input%1").arg(bit)), QString("High"));
            QCOMPARE(Text(&pane, "output7"), QString("Low"));
            QCOMPARE(Text(&pane, "output8"), QString("High"));
            QCOMPARE(Text(&pane, "output10"), QString("High"));
            // The relay pane holds 20 line edits.
            QCOMPARE(Texts(&pane).size(), 9 + 11);
            // After a loss of contact the same words are shown again.
            pane.ClearValues();
            for (const QString& text : Texts(&pane))
                QCOMPARE(text, QString());
            // No new record is decoded here, yet the fields fill again. UpdateValues writes the
            // stored values whether or not they have changed.
            pane.UpdateValues(device);
            QCOMPARE(Text(&pane, "input0"), QString("High"));
            QCOMPARE(Text(&pane, "output0"), QString("Low"));
        }
        {
            CPaneInputsOutputsSensor pane;
            pane.InitPane();
            device.Reset();
            Identify(device, DEVICE_TYPE_SENSOR);
            SENSOR_STATUS s{};
            // Bits 30 and 24 are set, so output30 and output24 read High. Bit 0 is clear, so
            // output0 reads Low.
            s.m_outputPins = 1u << 30 | 1u << 24;
            SENSOR_READINGS r{};
            r.m_signals[0] = 2048;
            r.m_signals[15] = 11;
            r.m_boardAdc[2] = 1489;
            device.DecodeResponse(RSP_SENSOR_STATUS, Bytes(s));
            device.DecodeResponse(RSP_SENSOR_READINGS, Bytes(r));
            pane.UpdateValues(device);
            QCOMPARE(Text(&pane, "output30"), QString("High")); // TP12
            QCOMPARE(Text(&pane, "output24"), QString("High")); // Health
            QCOMPARE(Text(&pane, "output0"), QString("Low"));
            QVERIFY(!pane.findChild<QLineEdit*>("output27")); // no pin on bit 27
            QCOMPARE(Text(&pane, "signal0"), QString("2048"));
            QCOMPARE(Text(&pane, "signal15"), QString("11"));
            QCOMPARE(Text(&pane, "boardAdc2"), QString("1489"));
            // The sensor pane holds 49 line edits. After ClearValues every one is empty.
            QCOMPARE(Texts(&pane).size(), 30 + 19);
            pane.ClearValues();
            for (const QString& text : Texts(&pane))
                QCOMPARE(text, QString());
        }
    }

    void SensorsPaneShowsTheChosenCardSlot()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        CSimulatedBoard& board = *app.Simulator()->Board(BoardKind::Main);
        board.Edit([](CBoardModel& m) {
            // Channels 8 to 11 fill one card slot. Only channel 10 goes into the PreAmp branch
            // uncalibrated.
            PutChannel(m, 8, 0, true);
            PutChannel(m, 9, 2, true);  // RWGB: the LEL fields show and are coloured
            PutChannel(m, 10, 0, false); // never fresh-air nor gas calibrated
            PutChannel(m, 11, 3, false); // a 4-20 head needs no calibration
            CBoardModel::StatusScript script;
            script.channel = [](int channel, CHANNEL_STATUS& st) {
                // The other channels keep the simulator's own status.
                if (channel < 8 || channel > 11)
                    return;
                // Alarms 5 sets bits 0 and 2. With the buzzer on, the state reads Alarm 1 3
                // buzzer.
                st.m_alarms = channel == 8 ? 5 : 0;
                st.m_buzzer = channel == 8 ? 1 : 0;
                st.m_strobe = 0;
                // A noise of 255 shows as >255, while 254 shows as the number itself.
                st.m_noise = channel == 9 ? 255 : 254;
                // The quality word packs four levels: ADC level 3 at bit 0, noise level 2 at bit
                // 3, LEL ADC level 4 at bit 8 and LEL noise level 3 at bit 11. A quality of 0
                // colours the stable ADC field green, as on channel 8.
                st.m_quality = channel == 9 ? static_cast<uint16_t>(3 | 2 << 3 | 4 << 8 | 3 << 11) : 0;
            };
            m.SetStatusScript(script);
        });
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CMainFrame& frame = *app.MainFrame();
        CPaneDock* dock = frame.Panes(DEVICE_TYPE_MAIN)[2];
        auto* pane = qobject_cast<CPaneSensors*>(dock->Pane());
        QVERIFY(pane);

        frame.SensorsCombo()->setCurrentIndex(3);
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the
        // test emits it itself. Entry 3 shows the tiles from channel 8, titled Sensor 3A to 3D.
        emit frame.SensorsCombo()->activated(3);
        QVERIFY(dock->isVisible());
        QCOMPARE(pane->FirstChannel(), 8);
        for (int k = 0; k < 4; ++k)
            QCOMPARE(pane->Tile(k)->title(), QString("Sensor 3%1").arg(QChar('A' + k)));

        // The three texts come from different channels, so the test waits until all of them have
        // arrived.
        QVERIFY(WaitFor([&] {
            return Text(pane, "tile0_state") == "Alarm 1 3 buzzer" && Text(pane, "tile1_noise") == ">255" &&
                   Text(pane, "tile2_state") == "Need Air/Gas Calibration";
        }));
        // The label joins the head's name, the gas, the range of 100000 shown as 100.0, and the
        // unit.
        QCOMPARE(Text(pane, "tile0_label"), QString("PreAmp: Methane 100.0 %LEL"));
        QCOMPARE(Text(pane, "tile0_noise"), QString("254"));
        QCOMPARE(Text(pane, "tile3_state"), QString("Online"));
        // The LEL fields stay empty for the PreAmp head on channel 8 and are filled for head 2 on
        // channel 9.
        QCOMPARE(Text(pane, "tile0_lelAdc"), QString());
        QVERIFY(!Text(pane, "tile1_lelAdc").isEmpty());

        // Quality levels as colours: ADC level 3, noise level 2, LEL ADC level 4, LEL noise level 3.
        QCOMPARE(FieldColour(pane, "tile1_stableAdc"), QColor(255, 0, 64));
        QCOMPARE(FieldColour(pane, "tile1_noise"), QColor(255, 165, 0));
        QCOMPARE(FieldColour(pane, "tile1_lelAdc"), QColor(192, 128, 0));
        QCOMPARE(FieldColour(pane, "tile1_lelNoise"), QColor(255, 0, 0));
        QCOMPARE(FieldColour(pane, "tile0_stableAdc"), QColor(0, 255, 0));
        // A PreAmp channel's LEL fields keep the pane's own colours.
        const QColor plain = FieldColour(pane, "tile0_lelAdc");
        QCOMPARE(plain, pane->palette().color(QPalette::Base));

        // After the loss, the coloured fields go back to the pane's base colour along with
        // emptying.
        board.Stop();
        QVERIFY(WaitFor([&] { return frame.ConnectionImage() == CONNECTION_LOST; }));
        QVERIFY(dock->isVisible());
        for (const QString& text : Texts(pane))
            QCOMPARE(text, QString());
        QCOMPARE(FieldColour(pane, "tile1_stableAdc"), plain);
        QVERIFY(frame.close());
    }

    void SensorsPaneOfASensorCardShowsItsFourSensorsWithoutAlarms()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        app.Simulator()->Board(BoardKind::Sensor)->Edit([](CBoardModel& m) {
            CBoardModel::StatusScript script;
            script.channel = [](int, CHANNEL_STATUS& st) {
                // Every channel reports alarms, a buzzer and a strobe, yet the checks below expect
                // none of them in a sensor card's state texts.
                st.m_alarms = 7;
                st.m_buzzer = 1;
                st.m_strobe = 1;
            };
            m.SetStatusScript(script);
        });
        QVERIFY(SelectBoard(app, "Simulated sensor card", DEVICE_TYPE_SENSOR));
        CMainFrame& frame = *app.MainFrame();
        CPaneDock* dock = frame.Panes(DEVICE_TYPE_SENSOR)[2];
        auto* pane = qobject_cast<CPaneSensors*>(dock->Pane());
        QVERIFY(pane);
        // On the sensor card, entry 1 holds the four sensors, titled Sensor 1 to 4 with no letter.
        frame.SensorsCombo()->setCurrentIndex(1);
        emit frame.SensorsCombo()->activated(1);
        QVERIFY(dock->isVisible());
        for (int k = 0; k < 4; ++k)
            QCOMPARE(pane->Tile(k)->title(), QString("Sensor %1").arg(k + 1));
        QVERIFY(WaitFor([&] { return !Text(pane, "tile0_state").isEmpty() && !Text(pane, "tile2_state").isEmpty(); }));
        for (int k = 0; k < 4; ++k) {
            const QString state = Text(pane, QString("tile%1_state").arg(k));
            QVERIFY2(!state.contains("Alarm") && !state.contains("buzzer") && !state.contains("strobe"), qPrintable(state));
        }
        QCOMPARE(Text(pane, "tile2_state"), QString("Warming Up"));
        QVERIFY(frame.close());
    }

    void DeviceInformationShowsTheIdentity()
    {
        CDevice device;
        DEVICE_IDENTITY id{};
        id.m_deviceType = DEVICE_TYPE_MAIN;
        // The version shows one byte per part, from the high byte down, so 0x01020304 reads
        // 1.2.3.4.
        id.m_firmwareVersion = 0x01020304;
        // The date words hold the year from bit 16, the month in bits 8 to 15 and the day in the
        // low byte. A month of 13 makes the manufacture date read Invalid DateTime.
        id.m_firmwareDate = 2024u << 16 | 3u << 8 | 5u;
        id.m_manufactureDate = 2024u << 16 | 13u << 8 | 1u;
        // 0x12 sets bits 1 and 4, which read Window Watchdog, Power On. Shutdown mode 3 reads
        // Reboot.
        id.m_resetCauses = 0x12;
        id.m_shutdownMode = 3;
        // A boot time of 0 leaves its field empty.
        id.m_bootTime = 0;
        id.m_shutdownTime = 1709668800000ULL; // 2024-03-05 20:00:00 UTC, noon in the Pacific zone
        // The trailing NULs are dropped, leaving AB.
        SetFixedText(id.m_serialNumber, std::string_view("AB\0\0", 4));
        // Carriage return and line feed show as their Unicode control pictures, so the line break
        // stays visible inside one field.
        SetFixedText(id.m_modelNumber, "OLV\r\n32");
        device.DecodeResponse(RSP_IDENTITY, Bytes(id));
        CDlgDeviceInformation dialog(device);
        QCOMPARE(dialog.windowTitle(), QString("Device Information"));
        QCOMPARE(Text(&dialog, "version"), QString("1.2.3.4"));
        // The version date pads a one-digit day with a space, while the shutdown time below does
        // not.
        QCOMPARE(Text(&dialog, "versionDate"), QString("Mar  5, 2024"));
        QCOMPARE(Text(&dialog, "manufactureDate"), QString("Invalid DateTime"));
        QCOMPARE(Text(&dialog, "serialNumber"), QString("AB"));
        QCOMPARE(Text(&dialog, "modelNumber"), QString::fromUtf8("OLV\u240D\u240A32"));
        QCOMPARE(Text(&dialog, "bootMode"), QString("Window Watchdog, Power On"));
        QCOMPARE(Text(&dialog, "bootTime"), QString());
        QCOMPARE(Text(&dialog, "shutdownTime"), QString("Mar 5, 2024 12:00:00"));
        QCOMPARE(Text(&dialog, "shutdownMode"), QString("Reboot"));
    }

    void DeviceInfoCommandOpensTheDialog()
    {
        TestFolders folders;
        CQelOlvaneApp app(folders.Options(true));
        QVERIFY(app.InitInstance());
        QVERIFY(SelectBoard(app, "Simulated main board", DEVICE_TYPE_MAIN));
        CMainFrame& frame = *app.MainFrame();
        // The identity the poller's device holds is the one the dialog is expected to show.
        const DEVICE_IDENTITY id = app.Poller()->Device().Read(&DeviceImage::identity);
        QString shownVersion;
        // OnCommand blocks in the modal dialog, so a zero-delay timer queued first runs inside the
        // dialog's event loop. It reads the version there and accepts the dialog.
        QTimer::singleShot(0, [&] {
            QVERIFY(WaitFor([&] { return QApplication::activeModalWidget() != nullptr; }));
            QWidget* dialog = QApplication::activeModalWidget();
            shownVersion = Text(dialog, "version");
            qobject_cast<QDialog*>(dialog)->accept();
        });
        frame.OnCommand(ID_BUTTON_DEVICE_INFO);
        QCOMPARE(shownVersion, QString::asprintf("%u.%u.%u.%u", id.m_firmwareVersion >> 24, (id.m_firmwareVersion >> 16) & 0xFF,
                                                 (id.m_firmwareVersion >> 8) & 0xFF, id.m_firmwareVersion & 0xFF));
        QVERIFY(frame.close());
    }
};

OLVANE_GUI_TEST_MAIN(PanesTest)
#include "PanesTest.moc"
